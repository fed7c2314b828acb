/*
 * Keeps a process-wide set of paths whose probe has not come back, under one mutex. It also holds
 * the blocking mount-root question that probeMountRoots() hands to ask().
 */
#include "platform/QVMountProbe.h"

#include "platform/QVBookmark.h"
#include "platform/QVVolumeInfo.h"

#include <set>

namespace {

std::mutex questionsMutex;
// Kept for the whole process: a question stuck on a dead mount may only
// come back while the process exits.
std::set<std::string> &pathsInQuestion()
{
    // Never deleted, so a worker still blocked at exit never reaches a destroyed set.
    static auto *paths = new std::set<std::string>;
    return *paths;
}

} // namespace

bool QVMountProbe::beginQuestion(const std::string &path)
{
    std::lock_guard lock(questionsMutex);
    // insert() reports false when the path is already present, that is, while an earlier question
    // about it is still out.
    return pathsInQuestion().insert(path).second;
}

void QVMountProbe::endQuestion(const std::string &path)
{
    std::lock_guard lock(questionsMutex);
    pathsInQuestion().erase(path);
}

QVMountRootFacts QVMountProbe::readMountRoot(const std::string &root)
{
    QVMountRootFacts facts;
    facts.accessible = QVBookmark::startAccessing(root);
    // Access is given back at once; only whether it could be started is kept.
    QVBookmark::stopAccessing(root);
    QVVolumeInfo::readSpace(root, facts.capacity, facts.availableCapacity);
    return facts;
}

void QVMountProbe::probeMountRoots(const std::vector<std::string> &roots, int timeoutMs,
                                   Completion<QVMountRootFacts> completion)
{
    ask<QVMountRootFacts>(roots, &QVMountProbe::readMountRoot, timeoutMs, std::move(completion));
}
