/*
 * Checks whether a dragged item is a droppable local folder off the main thread, and keeps the
 * answer in shared state that drag events read. Every begin and end advances a drag counter, and
 * answers that arrive for an older drag are dropped. The callback holds only a weak reference, so
 * a late answer after this object is gone changes nothing.
 */
#include "platform/gui/QVDroppedFolderCheck.h"

#include "platform/QVMountProbe.h"
#include "platform/gui/QVDroppedPath.h"

#include <QDragEnterEvent>

QVDroppedFolderCheck::QVDroppedFolderCheck() : state_(std::make_shared<State>()) {}

void QVDroppedFolderCheck::begin(const QMimeData *data, std::function<void()> answered)
{
    // Stamps this drag, so a slower answer for an earlier drag can be recognised.
    const uint64_t drag = ++state_->drag;
    const std::string path = QVDroppedLocalPath(data).value_or(std::string());
    state_->path = path;
    // Without a local path there is no probe and answered is never called.
    if (path.empty()) {
        state_->answer = Answer::None;
        return;
    }
    state_->answer = Answer::Pending;
    std::weak_ptr<State> weakState = state_;
    QVMountProbe::ask<bool>({path}, QVIsDroppableFolder, timeoutMilliseconds,
                            [weakState, drag, answered = std::move(answered)](std::vector<std::optional<bool>> answers) {
                                const std::shared_ptr<State> state = weakState.lock();
                                // The check is gone, or end or a newer begin has happened since.
                                if (!state || state->drag != drag)
                                    return;
                                // A timeout or an empty answer counts as refused.
                                state->answer = answers.front().value_or(false) ? Answer::Folder : Answer::Refused;
                                if (answered)
                                    answered();
                            });
}

void QVDroppedFolderCheck::end()
{
    // Bumping the counter makes any pending answer stale.
    ++state_->drag;
    state_->answer = Answer::None;
    state_->path.clear();
}

std::string QVDroppedFolderCheck::folder() const
{
    return state_->answer == Answer::Folder ? state_->path : std::string();
}

void QVDroppedFolderCheck::answerDrag(QDragMoveEvent *event) const
{
    if (state_->answer == Answer::Folder) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else if (state_->answer == Answer::Pending && event->type() == QEvent::DragEnter) {
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
    } else {
        event->ignore();
    }
}
