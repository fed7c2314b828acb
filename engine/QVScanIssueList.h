#pragma once
// The issues of one scan, in the order found: at most `capacity`, and never
// two with the same path and message. The pair itself is the key, so a
// name holding a line feed cannot make two different issues look alike.

#include "engine/QVScanIssue.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

class QVScanIssueList {
public:
    static constexpr size_t capacity = 500;

    // Records an issue unless the list is full or already holds it. An empty
    // path stands for `rootPath`; an empty message for "The item could not
    // be read.". Returns whether it was added.
    bool add(std::string path, QString message, const std::string &rootPath);

    const std::vector<QVScanIssue> &issues() const { return issues_; }
    std::vector<QVScanIssue> takeIssues();

private:
    std::vector<QVScanIssue> issues_;
    std::set<std::pair<std::string, QString>> keys_;
};
