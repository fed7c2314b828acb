// The Trash on real folders: the home trash in the test's own
// XDG_DATA_HOME, and the trash at the top of a tmpfs mounted in the test's
// mount namespace.

#include "platform/QVTrash.h"

#include "platform/QVDispatch.h"
#include "platform/QVMountWatch.h"
#include "platform/QVPath.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sys/mount.h>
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
        EXPECT_EQ(record, "[Trash Info]\nPath=" + QVTrash::encodePath(path) + "\nDeletionDate=" + item->deletionDate
                              + "\n# Moved to the Trash by Quorvane\n");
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

// A process killed between making a record and moving its item left a
// record with no item: an empty one (killed before filling it), or a
// complete one of ours (killed between writing it and the rename). At
// launch, and before a trash takes its first item of a run, such records
// go; a record another program may still be writing (changed lately, or
// complete but not ours: another program may write it first and move its
// item after), one whose item is in the Trash, and anything not a record
// stay.
TEST_F(TrashTest, RecordsAKilledMoveLeftGoBeforeTheTrashIsUsed)
{
    const std::string trash = QVTrash::homeTrashPath();
    const std::string ours = QVTrash::infoText("/x/ours.txt", "2020-01-02T03:04:05");
    const std::string theirs = "[Trash Info]\nPath=/x/theirs.txt\nDeletionDate=2020-01-02T03:04:05\n";
    const struct {
        const char *name;
        std::string content;
        double age; // seconds since it last changed
        bool itemInTrash;
        bool goes;
    } records[] = {
        {"lost.txt", "", 3600, false, true},
        {"kept.txt", "", 3600, true, false},
        {"fresh.txt", "", 10, false, false},
        {"ours.txt", ours, 3600, false, true},
        {"ours-kept.txt", ours, 3600, true, false},
        {"ours-lately.txt", ours, 90, false, false},
        {"theirs.txt", theirs, 3600, false, false},
        {"not-a-record.txt", "# " + ours, 3600, false, false},
    };
    for (const bool atLaunch : {true, false}) {
        SCOPED_TRACE(atLaunch ? "at launch" : "before the first item goes in");
        std::filesystem::remove_all(trash);
        ASSERT_TRUE(std::filesystem::create_directories(trash + "/info"));
        ASSERT_TRUE(std::filesystem::create_directories(trash + "/files"));
        for (const auto &record : records) {
            const std::string path = trash + "/info/" + record.name + ".trashinfo";
            std::ofstream(path) << record.content;
            const time_t changed = ::time(nullptr) - time_t(record.age);
            struct timespec times[2] = {{changed, 0}, {changed, 0}};
            ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
            if (record.itemInTrash)
                std::ofstream(trash + "/files/" + record.name) << "item";
        }

        if (atLaunch) {
            EXPECT_EQ(QVTrash::removeLeftoverRecords(trash), 2u);
        } else {
            QVError error;
            const auto item = QVTrash::moveToTrash(tree.makeFileWithContent("next.txt", "next"), &error);
            ASSERT_TRUE(item) << error.localizedDescription.toStdString();
            EXPECT_TRUE(exists(item->infoPath));
        }
        for (const auto &record : records)
            EXPECT_EQ(exists(trash + "/info/" + record.name + ".trashinfo"), !record.goes) << record.name;
    }
}

// A disk mounted inside a folder goes wherever the folder goes: moved to
// the Trash, emptying the Trash would delete that disk's files. A folder
// with a disk mounted inside it as the move comes stays where it is; one
// that took a disk along (mounted between the last look and the move)
// goes back at once. Either way its record goes and the error names it.
TEST_F(TrashTest, AFolderWithADiskMountedInsideNeverStaysInTheTrash)
{
    const struct {
        const char *label;
        bool mountedBeforeTheLook; // else between the look and the move
    } cases[] = {{"mounted before the move", true}, {"mounted between the last look and the move", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string folder = tree.makeDir("box");
        tree.makeFileWithContent("box/own.txt", "own");
        tree.makeFileWithContent("disk/other.txt", "the other disk's");
        std::unique_ptr<qvtest::ScopedMount> mounted;
        std::string whyNot;
        const auto mountInside = [&] {
            mounted = qvtest::ScopedMount::mountBind(tree.pathOf("disk"), folder + "/sub", whyNot);
        };
        QVMountWatch mounts;
        if (c.mountedBeforeTheLook)
            mountInside();
        else
            mounts.setAfterLook([&] {
                if (!mounted)
                    mountInside();
            });

        QVTrashRequest request;
        request.anchorPath = tree.path();
        request.path = folder;
        QVError error;
        const std::optional<QVTrashedItem> item = QVTrash::moveToTrash(request, mounts, &error);
        if (!mounted)
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
        EXPECT_FALSE(item);
        EXPECT_TRUE(error.localizedDescription.startsWith(QStringLiteral("\u201Cbox\u201D")))
            << error.localizedDescription.toStdString();
        EXPECT_EQ(contentOf(folder + "/own.txt"), "own");
        EXPECT_EQ(contentOf(folder + "/sub/other.txt"), "the other disk's") << "the disk is still mounted there";
        EXPECT_FALSE(exists(QVTrash::homeTrashPath() + "/files/box"));
        EXPECT_FALSE(exists(QVTrash::homeTrashPath() + "/info/box.trashinfo"));
        mounted.reset();
        std::filesystem::remove_all(folder);
    }
}

// The look at what a run moved, at its end: an item with a disk mounted
// inside it since it moved goes back to its place with the disk; one with
// a disk mounted over it cannot be renamed back (the kernel refuses to
// move a mount point) and stays in the Trash, said so; one with nothing
// mounted stays moved. Each put back or stuck leaves the list of moved
// items and is named.
TEST_F(TrashTest, TheRunsLastLookPutsBackWhatTookADiskAlong)
{
    const struct {
        const char *label;
        bool folder;
        const char *mountedAt; // below the item in the Trash; null: nothing
        bool back;
        const char *said;
    } cases[] = {
        {"a disk mounted inside a moved folder", true, "/sub", true,
         "\u201Citem\u201D stays where it is: a disk is mounted inside it."},
        {"a disk mounted over a moved file", false, "", false,
         "\u201Citem\u201D went to the Trash with a disk mounted inside it and could not be put back: unmount that "
         "disk before emptying the Trash."},
        {"nothing mounted", true, nullptr, false, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const std::string item = tree.pathOf("item");
        if (c.folder)
            tree.makeFileWithContent("item/sub/own.txt", "own");
        else
            tree.makeFileWithContent("item", "own");
        tree.makeFileWithContent("disk", "the disk's");
        tree.makeDir("diskdir");
        tree.makeFileWithContent("diskdir/other.txt", "the disk's");
        QVError error;
        std::optional<QVTrashedItem> trashed = QVTrash::moveToTrash(item, &error);
        ASSERT_TRUE(trashed) << error.localizedDescription.toStdString();
        std::unique_ptr<qvtest::ScopedMount> mounted;
        std::string whyNot;
        if (c.mountedAt) {
            const std::string target = trashed->trashedPath + c.mountedAt;
            mounted = qvtest::ScopedMount::mountBind(tree.pathOf(c.folder ? "diskdir" : "disk"), target, whyNot);
            if (!mounted)
                QV_SKIP_WITHOUT_FACILITY() << whyNot;
        }

        std::vector<QVTrashedItem> moved{*trashed};
        QVMountWatch mounts;
        const std::vector<QVError> left = QVTrash::putBackItemsHoldingMounts(moved, mounts);
        EXPECT_EQ(moved.empty(), c.said != nullptr);
        ASSERT_EQ(left.size(), c.said ? 1u : 0u);
        if (c.said)
            EXPECT_EQ(left.front().localizedDescription.toStdString(), c.said);
        EXPECT_EQ(exists(item), c.back);
        EXPECT_EQ(exists(trashed->trashedPath), !c.back);
        EXPECT_EQ(exists(trashed->infoPath), !c.back) << "the record goes with the item";
        if (c.back)
            EXPECT_EQ(contentOf(item + c.mountedAt + "/other.txt"), "the disk's") << "the disk came along";
        // The disk is unmounted wherever it ended.
        ::umount2((item + (c.mountedAt ? c.mountedAt : "")).c_str(), MNT_DETACH);
        mounted.reset();
        std::filesystem::remove_all(item);
        std::filesystem::remove_all(QVTrash::homeTrashPath());
    }
}

// Runs `call` on a worker of the utility pool, as the cleanup does, and
// answers whether it returned within a generous bound.
bool returnsOnAWorker(std::function<void()> call)
{
    const auto returned = std::make_shared<std::atomic<bool>>(false);
    QVDispatchUtility([call = std::move(call), returned] {
        call();
        *returned = true;
    });
    return qvtest::spinUntil([&] { return returned->load(); }, std::chrono::seconds(60));
}

// Lets a reader stuck opening the pipe at `path` go on (it reads the end
// at once), so that a failed test leaves no worker stuck behind it.
void releaseReadersOf(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

bool isPipe(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

// A pipe put in place of a record (by another user's program, or a trick)
// is never waited on: opening it to read would block until something
// writes, holding the cleanup's worker for good. The sweep of leftovers
// and a restore of the item whose record it took both return, and leave
// it where it is.
TEST_F(TrashTest, APipeInPlaceOfARecordNeverHoldsTheTrashUp)
{
    const std::string trash = QVTrash::homeTrashPath();
    QVError error;
    const auto item = QVTrash::moveToTrash(tree.makeFileWithContent("x", "x"), &error);
    ASSERT_TRUE(item) << error.localizedDescription.toStdString();
    ASSERT_EQ(::unlink(item->infoPath.c_str()), 0);
    ASSERT_EQ(::mkfifo(item->infoPath.c_str(), 0600), 0);
    // One with no item, long unchanged: the shape of a leftover.
    const std::string lost = trash + "/info/lost.trashinfo";
    ASSERT_EQ(::mkfifo(lost.c_str(), 0600), 0);
    const time_t hourAgo = ::time(nullptr) - 3600;
    struct timespec times[2] = {{hourAgo, 0}, {hourAgo, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, lost.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);

    const auto removed = std::make_shared<std::atomic<size_t>>(99);
    EXPECT_TRUE(returnsOnAWorker([trash, removed] { *removed = QVTrash::removeLeftoverRecords(trash); }))
        << "the sweep waits on a pipe";
    releaseReadersOf(item->infoPath);
    releaseReadersOf(lost);
    EXPECT_EQ(removed->load(), 0u);

    const auto restored = std::make_shared<std::atomic<bool>>(true);
    EXPECT_TRUE(returnsOnAWorker([item = *item, restored] {
        QVError restoreError;
        *restored = QVTrash::restore(item, &restoreError);
    })) << "the restore waits on a pipe";
    releaseReadersOf(item->infoPath);
    EXPECT_FALSE(restored->load()) << "a pipe is not the record written";

    EXPECT_TRUE(isPipe(item->infoPath));
    EXPECT_TRUE(isPipe(lost));
    EXPECT_TRUE(exists(item->trashedPath)) << "the item stays in the Trash";
    EXPECT_FALSE(exists(item->originalPath));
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
              "[Trash Info]\nPath=dir/clip.mov\nDeletionDate=" + item->deletionDate
                  + "\n# Moved to the Trash by Quorvane\n")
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

// The shared ".Trash" of a disk is used only when it is a sticky folder of
// root or of this user, and this user's folder in it only when it is a
// real folder of this user's that no one else may write in; anywhere else
// another user could take what is moved there, so ".Trash-$uid" is used.
TEST_F(VolumeTrashTest, ASharedTrashIsUsedOnlyWhereNoOtherUserCanReachIntoIt)
{
    const std::string top = volume->path();
    const std::string shared = top + "/.Trash";
    const std::string own = top + "/.Trash-" + uid();
    constexpr uid_t stranger = 4242;
    const struct {
        const char *label;
        uid_t sharedOwner; // of ".Trash" (mode 1777)
        std::optional<std::pair<uid_t, mode_t>> userFolder; // ".Trash/$uid" made beforehand: owner, mode
        const char *expected;
    } cases[] = {
        {"root's", 0, std::nullopt, "/.Trash/"},
        {"another user's", stranger, std::nullopt, "/.Trash-"},
        {"root's, with this user's folder made by another user", 0, std::pair{stranger, mode_t(0700)}, "/.Trash-"},
        {"root's, with this user's folder open to everyone", 0, std::pair{::getuid(), mode_t(0777)}, "/.Trash-"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove_all(shared);
        std::filesystem::remove_all(own);
        ASSERT_EQ(::mkdir(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        ASSERT_EQ(::chown(shared.c_str(), c.sharedOwner, c.sharedOwner), 0);
        if (c.userFolder) {
            const std::string folder = shared + "/" + uid();
            ASSERT_EQ(::mkdir(folder.c_str(), c.userFolder->second), 0);
            ASSERT_EQ(::chmod(folder.c_str(), c.userFolder->second), 0);
            ASSERT_EQ(::chown(folder.c_str(), c.userFolder->first, c.userFolder->first), 0);
        }
        const std::string path = tree.makeFileWithContent("volume/data/report.txt", "report");
        QVError error;
        const auto item = QVTrash::moveToTrash(path, &error);
        ASSERT_TRUE(item) << error.localizedDescription.toStdString();
        const std::string trash = top + c.expected + uid();
        EXPECT_EQ(item->trashedPath, trash + "/files/report.txt");
        EXPECT_EQ(item->infoPath, trash + "/info/report.txt.trashinfo");
        EXPECT_EQ(contentOf(item->trashedPath), "report");
        if (c.userFolder) {
            EXPECT_TRUE(std::filesystem::is_empty(shared + "/" + uid())) << "nothing goes into it";
        }
        ASSERT_TRUE(QVTrash::restore(*item, &error)) << error.localizedDescription.toStdString();
        EXPECT_EQ(contentOf(path), "report");
    }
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
