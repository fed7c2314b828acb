#pragma once
// A fresh application data folder for each test (XDG_DATA_HOME points at a
// temporary folder while the test runs) and real scan databases in it.

#include "engine/store/QVScanHistoryFiles.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "settings/QVSettingsFile.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>

namespace qvtest {

// Points XDG_DATA_HOME at a temporary folder for its lifetime and clears the
// user's forgotten scan dates.
class DataFolder {
public:
    DataFolder() : saved_(qgetenv("XDG_DATA_HOME"))
    {
        ::setenv("XDG_DATA_HOME", tree_.path().c_str(), 1);
        QVSettingsFile::standard().removeObjectForKey(QStringLiteral("QVForgottenScanDatesByPath"));
    }
    ~DataFolder()
    {
        ::setenv("XDG_DATA_HOME", saved_.constData(), 1);
        QVSettingsFile::standard().removeObjectForKey(QStringLiteral("QVForgottenScanDatesByPath"));
    }
    DataFolder(const DataFolder &) = delete;
    DataFolder &operator=(const DataFolder &) = delete;

    // The application data folder inside it.
    std::string data() const { return tree_.path() + "/Quorvane"; }
    std::string history() const { return data() + "/History"; }
    std::string cache() const { return data() + "/LastScan.sqlite"; }
    TempTree &tree() { return tree_; }

private:
    TempTree tree_;
    QByteArray saved_;
};

inline bool pathExists(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// A small scan tree of `location` (one file below the root) with a scan date.
inline QVScanNodePtr scanTree(const std::string &location, std::optional<double> scanDate, uint64_t fileSize = 4096)
{
    QVScanNodePtr root = QVScanNode::create(location, true);
    QVScanNodePtr file = QVScanNode::create(QVAppendPathComponent(location, "file.bin"), false);
    file->setSize(fileSize);
    root->addChild(file);
    root->setSize(fileSize);
    root->setScanDate(scanDate);
    return root;
}

// Writes a scan database of `location` at `path`; fails the test otherwise.
inline std::string writeScanFile(const std::string &path, const std::string &location, std::optional<double> scanDate,
                                 uint64_t fileSize = 4096)
{
    QVError error;
    EXPECT_TRUE(QVScanStore::writeRootNode(scanTree(location, scanDate, fileSize), path, &error))
        << path << ": " << error.localizedDescription.toStdString();
    return path;
}

// A History file's name as the program writes one: "MILLISECONDS-UUID.sqlite",
// the UUID made from `serial` so that a test can name the same file twice.
inline std::string historyFileName(long long milliseconds, unsigned serial = 0)
{
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "00000000-0000-4000-8000-%012X", serial);
    return std::to_string(milliseconds) + "-" + uuid + ".sqlite";
}

// Names of the History databases.
inline std::set<std::string> historyNames()
{
    std::set<std::string> names;
    for (const std::string &path : QVScanHistoryFiles::historyDatabases())
        names.insert(QVLastPathComponent(path));
    return names;
}

inline std::optional<QVScanMetadata> metadataOf(const std::string &path)
{
    return QVScanStore::metadataAtURL(path, nullptr);
}

} // namespace qvtest
