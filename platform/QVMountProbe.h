#pragma once
// Questions about mounted file systems that may never be answered: on a
// dead network mount (NFS, CIFS, sshfs) even access() or statvfs() blocks
// without limit. Each question runs on the probe pool, which nothing waits
// for (not even a quit) and which no other work shares; the answers come
// back on the main thread once every question was answered or the timeout
// passed, whichever is first, so the window never waits on a disk.
//
// A question still blocked on a path from an earlier call is not asked
// again about that path: it gets no answer at once instead of tying up
// another worker.

#include "platform/QVDispatch.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What a probe of a mount root learnt.
struct QVMountRootFacts {
    // This user can list and enter the root folder.
    bool accessible = false;
    // statvfs figures (see QVVolumeInfo); 0 when statvfs failed.
    uint64_t capacity = 0;
    uint64_t availableCapacity = 0;
};

class QVMountProbe {
public:
    template <class Answer>
    using Completion = std::function<void(std::vector<std::optional<Answer>>)>;

    // Asks `question` about each path on the probe pool. `completion` runs
    // on the main thread with one entry per path, in order: the answer, or
    // nothing for a question not answered within `timeoutMs`.
    template <class Answer>
    static void ask(const std::vector<std::string> &paths, std::function<Answer(const std::string &)> question,
                    int timeoutMs, Completion<Answer> completion);

    // Probes mount roots: access and capacity.
    static void probeMountRoots(const std::vector<std::string> &roots, int timeoutMs,
                                Completion<QVMountRootFacts> completion);
    // The probe itself, on the calling thread (blocks on a dead mount).
    static QVMountRootFacts readMountRoot(const std::string &root);

private:
    // Marks `path` as being asked about; false when an earlier question
    // about it has not come back.
    static bool beginQuestion(const std::string &path);
    static void endQuestion(const std::string &path);
};

template <class Answer>
void QVMountProbe::ask(const std::vector<std::string> &paths, std::function<Answer(const std::string &)> question,
                       int timeoutMs, Completion<Answer> completion)
{
    struct State {
        std::mutex mutex;
        std::vector<std::optional<Answer>> answers;
        size_t outstanding = 0;
        bool delivered = false;
        Completion<Answer> completion;

        // Hands the answers over once; later calls do nothing.
        void deliver(std::unique_lock<std::mutex> &lock)
        {
            if (delivered)
                return;
            delivered = true;
            auto answersNow = answers;
            auto handler = std::move(completion);
            lock.unlock();
            QVDispatchMain([handler = std::move(handler), answersNow = std::move(answersNow)] { handler(answersNow); });
        }
    };
    auto state = std::make_shared<State>();
    state->answers.resize(paths.size());
    state->completion = std::move(completion);
    std::vector<size_t> asked;
    for (size_t index = 0; index < paths.size(); ++index) {
        if (beginQuestion(paths[index]))
            asked.push_back(index);
    }
    state->outstanding = asked.size();
    if (asked.empty()) {
        std::unique_lock lock(state->mutex);
        state->deliver(lock);
        return;
    }
    for (size_t index : asked) {
        QVDispatchProbe([state, question, index, path = paths[index]] {
            Answer answer = question(path);
            endQuestion(path);
            std::unique_lock lock(state->mutex);
            state->answers[index] = std::move(answer);
            if (--state->outstanding == 0)
                state->deliver(lock);
        });
    }
    QVDispatchMainAfter(timeoutMs, [state] {
        std::unique_lock lock(state->mutex);
        state->deliver(lock);
    });
}
