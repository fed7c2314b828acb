#include "platform/QVFileOperations.h"

#include "platform/QVDurableFileWriter.h"

#include "platform/QVPath.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QString>
#include <gtest/gtest.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::vector<std::string> entriesOf(const std::string &folder)
{
    std::vector<std::string> names;
    if (DIR *listing = ::opendir(folder.c_str())) {
        while (const dirent *entry = ::readdir(listing))
            if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..")
                names.emplace_back(entry->d_name);
        ::closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string contentsOf(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

bool writeText(const std::string &path, const std::string &text)
{
    std::ofstream file(path, std::ios::binary);
    file << text;
    return bool(file);
}

} // namespace

TEST(QVFileOperations, CreatesFoldersWithTheGivenMode)
{
    qvtest::TempTree tree;
    tree.makeFile("file", 1);
    tree.makeDir("existing");
    const struct {
        const char *relative;
        int expected;
    } cases[] = {
        {"a/b/c", 0},
        {"existing", 0},
        {"existing/new", 0},
        {"file", ENOTDIR},
        {"file/below", ENOTDIR},
    };
    const mode_t oldMask = ::umask(022);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.relative);
        const std::string path = tree.pathOf(c.relative);
        EXPECT_EQ(QVCreateDirectories(path, 0750), c.expected);
        struct stat info {};
        if (c.expected == 0) {
            ASSERT_EQ(::stat(path.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
        }
    }
    struct stat made {};
    ASSERT_EQ(::stat(tree.pathOf("a/b").c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0750u);
    ::umask(oldMask);
    EXPECT_EQ(QVCreateDirectories("", 0700), ENOENT);
}

TEST(QVFileOperations, TemporaryNamesStayBesideTheTargetUniqueAndShortEnough)
{
    qvtest::TempTree tree;
    std::string accented;
    for (int i = 0; i < 124; ++i)
        accented += "\xC3\xA9";
    const std::string names[] = {"scan.sqlite", std::string(209, 'a'), std::string(210, 'b'), std::string(255, 'c'),
                                 accented + ".sqlite",
                                 std::string(208, 'e') + "\xC3\xA9" + std::string(40, 'f')};
    for (const std::string &name : names) {
        SCOPED_TRACE(name.size());
        const std::string target = tree.pathOf(name);
        const std::string first = QVTemporaryPathBeside(target);
        const std::string second = QVTemporaryPathBeside(target);
        EXPECT_NE(first, second);
        EXPECT_EQ(QVDeletingLastPathComponent(first), tree.path());
        const std::string temporaryName = QVLastPathComponent(first);
        EXPECT_LE(temporaryName.size(), 255u);
        EXPECT_EQ(temporaryName.front(), '.');
        // A name that was valid UTF-8 is never cut inside a character.
        EXPECT_EQ(QString::fromUtf8(temporaryName.data(), qsizetype(temporaryName.size())).toUtf8().toStdString(),
                  temporaryName);
        const int fd = ::open(first.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0) << std::strerror(errno);
        ::close(fd);
        ::unlink(first.c_str());
    }
}

TEST(QVFileOperations, ReplacesAFileWholeOrNotAtAll)
{
    qvtest::TempTree tree;
    const std::string target = tree.makeFileWithContent("data", "old");
    const auto writing = [](const std::string &text) {
        return [text](const std::string &temporary, QVError *) { return writeText(temporary, text); };
    };

    QVError error;
    ASSERT_TRUE(QVReplaceFileDurably(target, writing("new"), &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(contentsOf(target), "new");
    EXPECT_EQ(entriesOf(tree.path()), std::vector<std::string>{"data"});

    // The writer fails after writing part of the file: its error is given
    // back and the target keeps what it held.
    const QVError refused = QVError::fromErrno(ENOSPC);
    EXPECT_FALSE(QVReplaceFileDurably(
        target,
        [&refused](const std::string &temporary, QVError *writeError) {
            writeText(temporary, "partial");
            QVSetError(writeError, refused);
            return false;
        },
        &error));
    EXPECT_EQ(error, refused);
    EXPECT_EQ(contentsOf(target), "new");
    EXPECT_EQ(entriesOf(tree.path()), std::vector<std::string>{"data"});

    // The rename fails: a folder with contents holds the name.
    tree.makeFile("folder/keep", 1);
    error = QVError();
    EXPECT_FALSE(QVReplaceFileDurably(tree.pathOf("folder"), writing("x"), &error));
    EXPECT_EQ(error.code, EISDIR);
    EXPECT_EQ(entriesOf(tree.path()), (std::vector<std::string>{"data", "folder"}));
    EXPECT_EQ(entriesOf(tree.pathOf("folder")), std::vector<std::string>{"keep"});
}

// A file written piece by piece replaces its target only when it is
// complete; whatever ends the writer early leaves the target as it was and
// no temporary file beside it.
TEST(QVDurableFileWriter, ReplacesTheTargetOnlyWithACompleteFile)
{
    qvtest::TempTree tree;
    const std::string target = tree.makeFileWithContent("report.csv", "old");

    {
        QVDurableFileWriter writer(target);
        QVError error;
        ASSERT_TRUE(writer.open(&error)) << error.localizedDescription.toStdString();
        EXPECT_EQ(QVDeletingLastPathComponent(writer.temporaryPath()), tree.path());
        // More than the writer buffers, in small and in large pieces.
        const std::string large((size_t(1) << 20) + 17, 'L');
        for (int i = 0; i < 40000; ++i)
            ASSERT_TRUE(writer.write("0123456789", &error));
        ASSERT_TRUE(writer.write(large, &error));
        EXPECT_EQ(contentsOf(target), "old");
        ASSERT_TRUE(writer.commit(&error)) << error.localizedDescription.toStdString();
        EXPECT_TRUE(writer.isCommitted());
        const std::string written = contentsOf(target);
        ASSERT_EQ(written.size(), 400000 + large.size());
        EXPECT_EQ(written.substr(0, 20), "01234567890123456789");
        EXPECT_EQ(written.substr(400000), large);
    }
    EXPECT_EQ(entriesOf(tree.path()), std::vector<std::string>{"report.csv"});

    // A private file stays private when replaced.
    ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
    {
        QVDurableFileWriter writer(target);
        ASSERT_TRUE(writer.open(nullptr));
        ASSERT_TRUE(writer.write("again", nullptr));
        ASSERT_TRUE(writer.commit(nullptr));
    }
    struct stat replaced {};
    ASSERT_EQ(::stat(target.c_str(), &replaced), 0);
    EXPECT_EQ(replaced.st_mode & 07777, 0600u);
    EXPECT_EQ(contentsOf(target), "again");

    // Abandoned, and destroyed without a commit.
    for (const bool explicitly : {true, false}) {
        {
            QVDurableFileWriter writer(target);
            ASSERT_TRUE(writer.open(nullptr));
            ASSERT_TRUE(writer.write("half", nullptr));
            if (explicitly)
                writer.abandon();
        }
        EXPECT_EQ(contentsOf(target), "again");
        EXPECT_EQ(entriesOf(tree.path()), std::vector<std::string>{"report.csv"});
    }
}

TEST(QVDurableFileWriter, FailuresKeepTheTargetAndLeaveNoTemporaryFile)
{
    qvtest::TempTree tree;

    // The folder is missing: nothing can be opened.
    QVDurableFileWriter missing(tree.pathOf("nowhere/report.json"));
    QVError error;
    EXPECT_FALSE(missing.open(&error));
    EXPECT_EQ(error.code, ENOENT);
    EXPECT_FALSE(missing.write("x", &error));
    EXPECT_FALSE(missing.commit(&error));
    EXPECT_EQ(error.code, ENOENT);

    // A folder with contents holds the target's name: the rename fails.
    tree.makeFile("taken/keep", 3);
    QVDurableFileWriter blocked(tree.pathOf("taken"));
    ASSERT_TRUE(blocked.open(&error));
    ASSERT_TRUE(blocked.write("content", &error));
    error = QVError();
    EXPECT_FALSE(blocked.commit(&error));
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(blocked.isCommitted());
    EXPECT_EQ(entriesOf(tree.path()), std::vector<std::string>{"taken"});
    EXPECT_EQ(entriesOf(tree.pathOf("taken")), std::vector<std::string>{"keep"});
    // Once failed, it stays failed with the same error.
    QVError again;
    EXPECT_FALSE(blocked.write("more", &again));
    EXPECT_EQ(again, error);

    // A name as long as a file name may be still gets its temporary file.
    const std::string longTarget = tree.pathOf(std::string(255, 'n'));
    QVDurableFileWriter longName(longTarget);
    ASSERT_TRUE(longName.open(&error)) << error.localizedDescription.toStdString();
    ASSERT_TRUE(longName.write("x", &error));
    ASSERT_TRUE(longName.commit(&error));
    EXPECT_EQ(contentsOf(longTarget), "x");
}

// An export killed while it writes (the process ends at once, no code of
// its own runs) leaves the target as it was and nothing beside it.
TEST(QVDurableFileWriter, AProcessKilledWhileWritingLeavesNoTemporaryFile)
{
    if (qvtest::isTestChild()) {
        const std::string target = std::string(::getenv("QV_TEST_FOLDER")) + "/report.csv";
        QVDurableFileWriter writer(target);
        if (writer.open(nullptr) && writer.write(std::string(size_t(1) << 20, 'w'), nullptr))
            ::kill(::getpid(), SIGKILL);
        return;
    }
    qvtest::TempTree tree;
    const std::string target = tree.makeFileWithContent("report.csv", "old");
    const qvtest::ChildResult child = qvtest::runCurrentTestInChild({{"QV_TEST_FOLDER", tree.path()}});
    EXPECT_NE(child.exitCode, 0) << child.output;
    EXPECT_EQ(child.output.find("[  PASSED  ]"), std::string::npos) << "the child was killed before it ended";
    EXPECT_EQ(entriesOf(tree.path()), std::vector<std::string>{"report.csv"});
    EXPECT_EQ(contentsOf(target), "old");
}

// Whether a copy in a folder can be a clone that takes no space of its own
// decides how much space a save of a scan needs: file systems that share
// extents say yes (XFS only when made with reflink, as here), others no.
class QVFileCloningOnFileSystem : public qvtest::OnFreshFileSystem<> {};

TEST_P(QVFileCloningOnFileSystem, FoldersTellWhetherCopiesCanBeClones)
{
    const bool expected = GetParam() != "ext4";
    const std::string folder = mount->path() + "/scans";
    ASSERT_EQ(QVCreateDirectories(folder, 0755), 0);
    EXPECT_EQ(QVFolderCanCloneFiles(folder), expected);
    // It leaves nothing behind.
    EXPECT_TRUE(entriesOf(folder).empty());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, QVFileCloningOnFileSystem, ::testing::Values("btrfs", "xfs", "ext4"),
                         [](const ::testing::TestParamInfo<std::string> &info) { return info.param; });
