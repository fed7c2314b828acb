/*
 * Keeps a scan's issues in the order found, bounded by capacity and free of repeated
 * path-and-message pairs.
 */
#include "engine/QVScanIssueList.h"

bool QVScanIssueList::add(std::string path, QString message, const std::string &rootPath)
{
    if (issues_.size() >= capacity)
        return false;
    if (path.empty())
        path = rootPath;
    if (message.isEmpty())
        message = QStringLiteral("The item could not be read.");
    // The check comes after the defaults, so an empty path and the root's own path count as the
    // same issue.
    if (!keys_.emplace(path, message).second)
        return false;
    issues_.push_back(QVScanIssue{std::move(path), std::move(message)});
    return true;
}

std::vector<QVScanIssue> QVScanIssueList::takeIssues()
{
    keys_.clear();
    return std::move(issues_);
}
