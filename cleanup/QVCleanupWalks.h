#pragma once
// Walks of a scan tree held in memory (or read from its database folder by
// folder) for the file finders and the reports, depth-first in the stored
// order of the children. They use explicit stacks: a tree may be tens of
// thousands of folders deep. A tree read from a scan database loads each
// folder's children the first time the walk enters it.
//
// Callable from any thread.

#include "cleanup/QVExcludedPaths.h"
#include "engine/QVScanNode.h"

#include <QString>

#include <string>
#include <unordered_map>

class QVCancellationFlag;

// Appends every file at or below `node` that is not synthetic, not a
// group, not empty and not excluded. Every folder is entered, excluded or
// not: an excluded folder's files are left out one by one. Stops early
// (with what it found so far) once `cancelled` is raised.
void QVCollectFilesUnderNode(const QVScanNodePtr &node, const QVExcludedPaths &excluded, QVScanNodeList &files,
                             const QVCancellationFlag *cancelled = nullptr);

// Appends every node of the subtree that has a cleanup reason and records
// the reason under its standardized path. A folder with a reason is listed
// alone: its contents are covered by it. Excluded items are skipped with
// everything below them.
void QVCollectCleanupCandidates(const QVScanNodePtr &node, const QVExcludedPaths &excluded, QVScanNodeList &nodes,
                                std::unordered_map<std::string, QString> &reasons,
                                const QVCancellationFlag *cancelled = nullptr);
