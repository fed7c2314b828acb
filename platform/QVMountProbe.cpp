#include "platform/QVMountProbe.h"

#include "platform/QVBookmark.h"
#include "platform/QVVolumeInfo.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

std::mutex questionsMutex;
// The deadline of every question under way, by path. Kept for the whole
// process: a question stuck on a dead mount may only come back while the
// process exits.
std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> &questionsUnderWay()
{
    static auto *questions = new std::map<std::string, std::vector<std::chrono::steady_clock::time_point>>;
    return *questions;
}

} // namespace

std::optional<QVMountProbe::QuestionDeadline> QVMountProbe::beginQuestion(const std::string &path, int timeoutMs)
{
    const QuestionDeadline now = std::chrono::steady_clock::now();
    std::lock_guard lock(questionsMutex);
    std::vector<QuestionDeadline> &deadlines = questionsUnderWay()[path];
    const bool stuck = std::any_of(deadlines.begin(), deadlines.end(),
                                   [&](QuestionDeadline deadline) { return now >= deadline; });
    if (stuck)
        return std::nullopt;
    const QuestionDeadline deadline = now + std::chrono::milliseconds(std::max(timeoutMs, 0));
    deadlines.push_back(deadline);
    return deadline;
}

void QVMountProbe::endQuestion(const std::string &path, QuestionDeadline deadline)
{
    std::lock_guard lock(questionsMutex);
    const auto found = questionsUnderWay().find(path);
    if (found == questionsUnderWay().end())
        return;
    std::vector<QuestionDeadline> &deadlines = found->second;
    const auto mine = std::find(deadlines.begin(), deadlines.end(), deadline);
    if (mine != deadlines.end())
        deadlines.erase(mine);
    if (deadlines.empty())
        questionsUnderWay().erase(found);
}

QVMountRootFacts QVMountProbe::readMountRoot(const std::string &root)
{
    QVMountRootFacts facts;
    facts.accessible = QVBookmark::startAccessing(root);
    QVBookmark::stopAccessing(root);
    QVVolumeInfo::readSpace(root, facts.capacity, facts.availableCapacity);
    return facts;
}

void QVMountProbe::probeMountRoots(const std::vector<std::string> &roots, int timeoutMs,
                                   Completion<QVMountRootFacts> completion)
{
    ask<QVMountRootFacts>(roots, &QVMountProbe::readMountRoot, timeoutMs, std::move(completion));
}
