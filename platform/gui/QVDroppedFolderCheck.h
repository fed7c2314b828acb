#pragma once
// Whether a drag brings one local folder, decided once per drag and never
// on the main thread: a look at a dead network mount would otherwise freeze
// the window for as long as the drag lasts. The question runs on the probe
// pool with a timeout (see QVMountProbe); until its answer is in, and when
// none comes in time, the drag is not taken.
//
// A drop target begins a check when a drag enters, answers the enter and
// every move with answerDrag() and the drop from folder(), and ends the
// check when the drag leaves or drops.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QDragMoveEvent;
class QMimeData;

class QVDroppedFolderCheck {
public:
    enum class Answer {
        None,    // no drag, or it does not name one local item
        Pending, // the file system has not answered yet
        Folder,  // the item is a folder
        Refused, // not a folder, gone, or no answer in time
    };

    // How long the file system has to answer before the drag is refused.
    static constexpr int timeoutMilliseconds = 1500;

    QVDroppedFolderCheck();

    // Starts deciding about the drag that carries `data`. Unless the answer
    // is None at once, `answered` runs on the main thread when it comes in,
    // but not after end() or a later begin().
    void begin(const QMimeData *data, std::function<void()> answered);
    void end();

    Answer answer() const { return state_->answer; }
    // The dragged folder's path while answer() is Folder, else empty.
    std::string folder() const;

    // Answers a drag event from answer(): a folder is taken as a copy,
    // anything else refused. An entering drag whose answer is still out is
    // kept (so that its moves keep coming) without being taken.
    void answerDrag(QDragMoveEvent *event) const;

private:
    struct State {
        uint64_t drag = 0;
        Answer answer = Answer::None;
        std::string path;
    };
    // Shared with the question under way, which finds it gone once the
    // drop target is.
    std::shared_ptr<State> state_;
};
