// The Trash on real folders: the home trash in the test's own
// XDG_DATA_HOME, and the trash at the top of a tmpfs mounted in the test's
// mount namespace.

#include "platform/QVTrash.h"

#include "platform/QVPath.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using qvtest::contentOf;

bool exists(const std::string &path)
{
    return qvtest::itemExists(path);
}

std::string uid()
{
    return std::to_string(::getuid());
}

class TrashTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Each test empties the home trash it filled.
        std::error_code ignored;
        std::filesystem::remove_all(QVTrash::homeTrashPath(), ignored);
    }

    qvtest::TempTree tree;
};

TEST_F(TrashTest, MovesToTheHomeTrashWithItsRecordAndBackAgain)
{
    const std::string odd = "caf\xE9 100% \n.txt"; // not UTF-8, with a space, a "%" and a line feed
    const std::string file = tree.makeFileWithContent("docs/" + odd, "the content");
    tree.makeFileWithContent("folder/inner/a", "aaa");
    const std::string folder = tree.pathOf("folder");
    const std::string before = QVTrash::deletionDateNow();

    for (const std::string &path : {file, folder}) {
        SCOPED_TRACE(path);
        QVError error;
        const std::optional<QVTrashedItem> item = QVTrash::moveToTrash(path, &error);
        ASSERT_TRUE(item) << error.localizedDescription.toStdString();
        EXPECT_FALSE(exists(path));
        const std::string name = QVLastPathComponent(path);
        EXPECT_EQ(item->trashedPath, QVTrash::homeTrashPath() + "/files/" + name);
        EXPECT_EQ(item->infoPath, QVTrash::homeTrashPath() + "/info/" + name + ".trashinfo");
        EXPECT_TRUE(exists(item->trashedPath));

        const std::string record = contentOf(item->infoPath);
        EXPECT_EQ(record, "[Trash Info]\nPath=" + QVTrash::encodePath(path) + "\nDeletionDate=" + item->deletionDate + "\n");
        EXPECT_EQ(item->recordedPath, QVTrash::encodePath(path));
        EXPECT_GE(item->deletionDate, before);
        EXPECT_LE(item->deletionDate, QVTrash::deletionDateNow());
        struct stat info {};
        ASSERT_EQ(::stat(item->infoPath.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);

        ASSERT_TRUE(QVTrash::restore(*item, &error)) << error.localizedDescription.toStdString();
        EXPECT_TRUE(exists(path));
        EXPECT_FALSE(exists(item->trashedPath));
        EXPECT_FALSE(exists(item->infoPath)) << "the record goes with the item";
    }
    EXPECT_EQ(contentOf(file), "the content");
    EXPECT_EQ(contentOf(folder + "/inner/a"), "aaa");
}

TEST_F(TrashTest, RecordsWriteTheirPathsAndDatesInTheStandardForm)
{
    EXPECT_EQ(QVTrash::encodePath("/home/a b/c%d/\xC3\xA9\xFF~._-"), "/home/a%20b/c%25d/%C3%A9%FF~._-");
    const std::string date = QVTrash::deletionDateNow();
    struct tm parsed {};
    ASSERT_NE(::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &parsed), nullptr) << date;
    EXPECT_EQ(date.size(), 19u);

    const struct {
        const char *text;
        const char *path; // null: not a record
    } cases[] = {
        {"[Trash Info]\nPath=/a\nDeletionDate=2024-01-02T03:04:05\n", "/a"},
        {"# note\r\n[Trash Info]\r\nDeletionDate=2024-01-02T03:04:05\r\nPath=b%20c\r\n", "b%20c"},
        {"[Other]\nPath=/x\n[Trash Info]\nPath=/a\nDeletionDate=d\n", "/a"},
        {"[Trash Info]\nPath=/a\n", nullptr},
        {"Path=/a\nDeletionDate=d\n", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QVTrash::Record> record = QVTrash::parseInfo(c.text);
        ASSERT_EQ(record.has_value(), c.path != nullptr) << c.text;
        if (record) {
            EXPECT_EQ(record->path, c.path);
        }
    }
}

TEST_F(TrashTest, ANameTakenInTheTrashGetsANumberAndEachComesBackToItsPlace)
{
    const std::string first = tree.makeFileWithContent("one/report.pdf", "first");
    const std::string second = tree.makeFileWithContent("two/report.pdf", "second");
    const std::string third = tree.makeFileWithContent("three/report.pdf", "third");
    QVError error;
    const auto a = QVTrash::moveToTrash(first, &error);
    const auto b = QVTrash::moveToTrash(second, &error);
    // A file left in "files" without a record takes a name too.
    ::unlink(QVTrash::homeTrashPath().append("/info/report.2.pdf.trashinfo").c_str());
    const auto c = QVTrash::moveToTrash(third, &error);
    ASSERT_TRUE(a && b && c) << error.localizedDescription.toStdString();
    EXPECT_EQ(QVLastPathComponent(a->trashedPath), "report.pdf");
    EXPECT_EQ(QVLastPathComponent(b->trashedPath), "report.2.pdf");
    EXPECT_EQ(QVLastPathComponent(c->trashedPath), "report.3.pdf");
    EXPECT_FALSE(exists(QVTrash::homeTrashPath() + "/info/report.2.pdf.trashinfo")) << "no record for a name not won";

    EXPECT_TRUE(QVTrash::restore(*c, &error));
    EXPECT_TRUE(QVTrash::restore(*a, &error));
    EXPECT_EQ(contentOf(first), "first");
    EXPECT_EQ(contentOf(third), "third");
    EXPECT_EQ(contentOf(b->trashedPath), "second");
}

// Whatever took the old place stays: a file, a folder, a symbolic link that
// leads nowhere. The item stays in the Trash, its record too.
TEST_F(TrashTest, RestoreNeverReplacesWhatIsAtTheOldPlace)
{
    const std::string path = tree.makeFileWithContent("f", "original");
    QVError error;
    const auto item = QVTrash::moveToTrash(path, &error);
    ASSERT_TRUE(item);

    const std::vector<std::pair<const char *, std::function<void()>>> occupants = {
        {"a new file", [&] { tree.makeFileWithContent("f", "newer"); }},
        {"a folder", [&] { ::mkdir(path.c_str(), 0700); }},
        {"a dangling symbolic link", [&] { ASSERT_EQ(::symlink("/nowhere/at/all", path.c_str()), 0); }},
    };
    for (const auto &[what, occupy] : occupants) {
        SCOPED_TRACE(what);
        occupy();
        error = {};
        EXPECT_FALSE(QVTrash::restore(*item, &error));
        EXPECT_FALSE(error.localizedDescription.isEmpty());
        EXPECT_TRUE(exists(item->trashedPath));
        EXPECT_TRUE(exists(item->infoPath));
        std::filesystem::remove(path);
    }
    EXPECT_EQ(contentOf(item->trashedPath), "original");

    // A folder that is gone cannot take the item back.
    const std::string nested = tree.makeFileWithContent("gone/g", "g");
    const auto inGone = QVTrash::moveToTrash(nested, &error);
    ASSERT_TRUE(inGone);
    std::filesystem::remove(tree.pathOf("gone"));
    EXPECT_FALSE(QVTrash::restore(*inGone, &error));
    EXPECT_TRUE(exists(inGone->trashedPath));

    EXPECT_TRUE(QVTrash::restore(*item, &error)) << error.localizedDescription.toStdString();
    EXPECT_EQ(contentOf(path), "original");
}

// The Trash may have been emptied and another item trashed under the same
// name, or the item swapped: what is there now is not the item moved, and
// it is never put in the user's folder.
TEST_F(TrashTest, RestoreRefusesAnItemInTheTrashThatIsNoLongerTheOneMoved)
{
    const std::string path = tree.makeFileWithContent("a/notes.txt", "mine");
    QVError error;
    const auto item = QVTrash::moveToTrash(path, &error);
    ASSERT_TRUE(item);

    // Emptied, then another "notes.txt" trashed from elsewhere.
    std::filesystem::remove(item->trashedPath);
    std::filesystem::remove(item->infoPath);
    const std::string other = tree.makeFileWithContent("b/notes.txt", "someone else's");
    const auto otherItem = QVTrash::moveToTrash(other, &error);
    ASSERT_TRUE(otherItem);
    ASSERT_EQ(otherItem->trashedPath, item->trashedPath) << "the name is used again";
    EXPECT_FALSE(QVTrash::restore(*item, &error));
    EXPECT_FALSE(exists(path));

    // The same record, but another file in its place.
    const std::string third = tree.makeFileWithContent("c/log", "third");
    const auto thirdItem = QVTrash::moveToTrash(third, &error);
    ASSERT_TRUE(thirdItem);
    const std::string swapped = tree.makeFileWithContent("swapped", "swapped");
    ASSERT_EQ(::rename(swapped.c_str(), thirdItem->trashedPath.c_str()), 0);
    EXPECT_FALSE(QVTrash::restore(*thirdItem, &error));
    EXPECT_FALSE(exists(third));

    // A record that lost its date is not the record written.
    const std::string fourth = tree.makeFileWithContent("d/x", "x");
    const auto fourthItem = QVTrash::moveToTrash(fourth, &error);
    ASSERT_TRUE(fourthItem);
    {
        std::ofstream record(fourthItem->infoPath, std::ios::trunc);
        record << "[Trash Info]\nPath=" << fourthItem->recordedPath << "\n";
    }
    EXPECT_FALSE(QVTrash::restore(*fourthItem, &error));
    EXPECT_FALSE(exists(fourth));
}

// A process killed between making a record and filling it left an empty
// record, its item still where it was. Before a trash takes its first item
// of a run, such records go; a record another program may still be
// writing, one whose item is in the Trash and a filled one stay.
TEST_F(TrashTest, EmptyRecordsAKilledMoveLeftGoBeforeTheTrashIsUsed)
{
    const std::string trash = QVTrash::homeTrashPath();
    ASSERT_TRUE(std::filesystem::create_directories(trash + "/info"));
    ASSERT_TRUE(std::filesystem::create_directories(trash + "/files"));
    const struct {
        const char *name;
        const char *content;
        bool settled; // unchanged for an hour
        bool itemInTrash;
        bool goes;
    } records[] = {
        {"lost.txt", "", true, false, true},
        {"kept.txt", "", true, true, false},
        {"filled.txt", "[Trash Info]\nPath=/x/filled.txt\nDeletionDate=2020-01-02T03:04:05\n", true, false, false},
        {"fresh.txt", "", false, false, false},
    };
    for (const auto &record : records) {
        const std::string path = trash + "/info/" + record.name + ".trashinfo";
        std::ofstream(path) << record.content;
        if (record.settled) {
            struct timespec times[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        }
        if (record.itemInTrash)
            std::ofstream(trash + "/files/" + record.name) << "item";
    }

    QVError error;
    const auto item = QVTrash::moveToTrash(tree.makeFileWithContent("next.txt", "next"), &error);
    ASSERT_TRUE(item) << error.localizedDescription.toStdString();
    for (const auto &record : records)
        EXPECT_EQ(exists(trash + "/info/" + record.name + ".trashinfo"), !record.goes) << record.name;
    EXPECT_TRUE(exists(item->infoPath));
}

class VolumeTrashTest : public TrashTest {
protected:
    void SetUp() override
    {
        std::string whyNot;
        volume = qvtest::ScopedMount::mountTmpfs(tree.pathOf("volume"), "size=16m", whyNot);
        if (!volume)
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
    }

    std::unique_ptr<qvtest::ScopedMount> volume;
};

TEST_F(VolumeTrashTest, AnItemOnAnotherDiskGoesToThatDisksOwnTrash)
{
    const std::string top = volume->path();
    const std::string path = tree.makeFileWithContent("volume/dir/clip.mov", "movie");
    QVError error;
    const auto item = QVTrash::moveToTrash(path, &error);
    ASSERT_TRUE(item) << error.localizedDescription.toStdString();
    const std::string trash = top + "/.Trash-" + uid();
    EXPECT_EQ(item->trashedPath, trash + "/files/clip.mov");
    EXPECT_EQ(contentOf(item->infoPath),
              "[Trash Info]\nPath=dir/clip.mov\nDeletionDate=" + item->deletionDate + "\n")
        << "a disk's own trash records the path from the disk's top";
    struct stat info {};
    ASSERT_EQ(::lstat(trash.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(exists(QVTrash::homeTrashPath() + "/files/clip.mov"));
    ASSERT_TRUE(QVTrash::restore(*item, &error));
    EXPECT_EQ(contentOf(path), "movie");

    // A shared ".Trash" with the sticky bit holds a folder per user.
    ASSERT_EQ(::mkdir((top + "/.Trash").c_str(), 01777), 0);
    ASSERT_EQ(::chmod((top + "/.Trash").c_str(), 01777), 0);
    const auto shared = QVTrash::moveToTrash(path, &error);
    ASSERT_TRUE(shared) << error.localizedDescription.toStdString();
    EXPECT_EQ(shared->trashedPath, top + "/.Trash/" + uid() + "/files/clip.mov");
    ASSERT_TRUE(QVTrash::restore(*shared, &error));
    EXPECT_EQ(contentOf(path), "movie");
}

// A disk whose trash folders are not this user's own (a symbolic link to
// a folder elsewhere, a shared ".Trash" without the sticky bit) has no
// Trash to use: the item stays, never copied anywhere.
TEST_F(VolumeTrashTest, AnItemWhoseDiskHasNoUsableTrashStaysWhereItIs)
{
    const std::string top = volume->path();
    const std::string path = tree.makeFileWithContent("volume/keep.bin", "stay");
    const std::string elsewhere = tree.makeDir("elsewhere");
    ASSERT_EQ(::mkdir((top + "/.Trash").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((top + "/.Trash").c_str(), 0777), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), (top + "/.Trash-" + uid()).c_str()), 0);

    QVError error;
    EXPECT_FALSE(QVTrash::moveToTrash(path, &error));
    EXPECT_FALSE(error.localizedDescription.isEmpty());
    EXPECT_EQ(contentOf(path), "stay");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_FALSE(exists(QVTrash::homeTrashPath() + "/files/keep.bin"));
}

} // namespace
