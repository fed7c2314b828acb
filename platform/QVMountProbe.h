#pragma once
// Questions about mounted file systems that may never be answered: on a
// dead network mount (NFS, CIFS, sshfs) even access() or statvfs() blocks
// without limit. Each question runs on the probe pool, which nothing waits
// for (not even a quit) and which no other work shares; the answers come
// back on the main thread once every question was answered or the timeout
// passed, whichever is first, so the window never waits on a disk.
//
// A question about a path whose earlier question outlived its own caller's
// timeout is not asked again: it gets no answer at once instead of tying up
// another worker on what is most likely a dead mount. An earlier question
// still within its time is only busy, so the path is asked again and every
// caller gets its answer.

#include "platform/QVDispatch.h"

#include <chrono>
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
    using QuestionDeadline = std::chrono::steady_clock::time_point;
    // Marks `path` as being asked about until `timeoutMs` from now and gives
    // that deadline; nothing when an earlier question about it is still
    // unanswered past its own deadline.
    static std::optional<QuestionDeadline> beginQuestion(const std::string &path, int timeoutMs);
    static void endQuestion(const std::string &path, QuestionDeadline deadline);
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
    std::vector<std::pair<size_t, QuestionDeadline>> asked;
    for (size_t index = 0; index < paths.size(); ++index) {
        if (const std::optional<QuestionDeadline> deadline = beginQuestion(paths[index], timeoutMs))
            asked.emplace_back(index, *deadline);
    }
    state->outstanding = asked.size();
    if (asked.empty()) {
        std::unique_lock lock(state->mutex);
        state->deliver(lock);
        return;
    }
    for (const auto &[index, deadline] : asked) {
        QVDispatchProbe([state, question, index, deadline, path = paths[index]] {
            Answer answer = question(path);
            endQuestion(path, deadline);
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
