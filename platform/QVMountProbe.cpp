#include "platform/QVMountProbe.h"

#include "platform/QVBookmark.h"
#include "platform/QVVolumeInfo.h"

#include <algorithm>
#include <map>
#include <vector>

namespace {

std::mutex questionsMutex;
// The start of every question under way, by path. Kept for the whole
// process: a question stuck on a dead mount may only come back while the
// process exits.
std::map<std::string, std::vector<std::chrono::steady_clock::time_point>> &questionsUnderWay()
{
    static auto *questions = new std::map<std::string, std::vector<std::chrono::steady_clock::time_point>>;
    return *questions;
}

} // namespace

std::optional<QVMountProbe::QuestionStart> QVMountProbe::beginQuestion(const std::string &path)
{
    const QuestionStart now = std::chrono::steady_clock::now();
    std::lock_guard lock(questionsMutex);
    std::vector<QuestionStart> &starts = questionsUnderWay()[path];
    const bool stuck = std::any_of(starts.begin(), starts.end(), [&](QuestionStart start) {
        return now - start >= std::chrono::milliseconds(stuckAfterMs);
    });
    if (stuck)
        return std::nullopt;
    starts.push_back(now);
    return now;
}

void QVMountProbe::endQuestion(const std::string &path, QuestionStart start)
{
    std::lock_guard lock(questionsMutex);
    const auto found = questionsUnderWay().find(path);
    if (found == questionsUnderWay().end())
        return;
    std::vector<QuestionStart> &starts = found->second;
    const auto mine = std::find(starts.begin(), starts.end(), start);
    if (mine != starts.end())
        starts.erase(mine);
    if (starts.empty())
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
