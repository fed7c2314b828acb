/*
 * Tests for folder and disk grants: QVBookmark::create turns a path and a kind into grant data,
 * and QVBookmark::resolve turns that data back into a path plus a stale flag or fails with a
 * QVError. Folder grants are checked against renames, replacement, removal, damaged data and names
 * that are not UTF-8. Disk grants are checked on tmpfs mounts that stay, move, get covered or go
 * away. startAccessing is checked for the running user and, in a forked child, for an unprivileged
 * one.
 */
#include "platform/QVBookmark.h"

#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qvtest {
namespace {

TEST(QVBookmarkTest, ResolvesTheSameFolderAtItsPath)
{
    TempTree tree;
    const std::string folder = tree.makeDir("Photos");
    QVError error;
    // The trailing slash is what the path check below relies on: resolve is expected to give the
    // folder back without it.
    const QByteArray data = QVBookmark::create(folder + "/", QVBookmark::Kind::Folder, &error);
    ASSERT_FALSE(data.isEmpty()) << error.localizedDescription.toStdString();
    const auto resolution = QVBookmark::resolve(data, &error);
    ASSERT_TRUE(resolution.has_value());
    EXPECT_EQ(resolution->path, folder) << "stored standardized";
    EXPECT_FALSE(resolution->stale);
}

TEST(QVBookmarkTest, AnotherItemAtThePathIsStaleAndAMissingOneDoesNotResolve)
{
    TempTree tree;
    const std::string folder = tree.makeDir("Work");
    // A null error pointer is accepted by both create and resolve throughout these tests.
    const QByteArray data = QVBookmark::create(folder, QVBookmark::Kind::Folder, nullptr);
    // Keep the old folder so its inode cannot be handed to the new one.
    ASSERT_EQ(std::rename(folder.c_str(), (folder + ".old").c_str()), 0);
    // A folder now stands at the same path but is a different item, so resolve still succeeds and
    // only marks the grant stale.
    tree.makeDir("Work");
    const auto replaced = QVBookmark::resolve(data, nullptr);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_TRUE(replaced->stale);

    // Nothing is left at the path: resolve must fail with an error mentioning the missing file,
    // and create on that path gives empty data.
    ASSERT_EQ(::rmdir(folder.c_str()), 0);
    QVError error;
    EXPECT_FALSE(QVBookmark::resolve(data, &error).has_value());
    EXPECT_TRUE(error.localizedDescription.contains(QStringLiteral("No such file"))) << error.localizedDescription.toStdString();

    EXPECT_TRUE(QVBookmark::create(folder, QVBookmark::Kind::Folder, &error).isEmpty());
}

TEST(QVBookmarkTest, DataThatIsNoGrantIsRefused)
{
    TempTree tree;
    const std::string folder = tree.makeDir("x");
    const QByteArray good = QVBookmark::create(folder, QVBookmark::Kind::Folder, nullptr);
    // Each altered copy starts from a valid grant decoded as a CBOR map and changes one key, so
    // only that key can be the cause of the refusal.
    QCborMap wrongVersion = QCborValue::fromCbor(good).toMap();
    wrongVersion.insert(QStringLiteral("version"), 99);
    QCborMap wrongKind = QCborValue::fromCbor(good).toMap();
    wrongKind.insert(QStringLiteral("kind"), 7);
    QCborMap textPath = QCborValue::fromCbor(good).toMap();
    // The same path written as a text string is expected to be refused.
    textPath.insert(QStringLiteral("path"), QString::fromStdString(folder));
    // Empty data, non-CBOR bytes, a grant cut in half, a CBOR value that is no map, and the three
    // altered maps.
    const QByteArray cases[] = {
        QByteArray(),
        QByteArray("not cbor at all"),
        good.left(good.size() / 2),
        QCborValue(42).toCbor(),
        wrongVersion.toCborValue().toCbor(),
        wrongKind.toCborValue().toCbor(),
        textPath.toCborValue().toCbor(),
    };
    for (const QByteArray &data : cases) {
        QVError error;
        EXPECT_FALSE(QVBookmark::resolve(data, &error).has_value()) << data.toHex().toStdString();
        // Every refusal, whatever its cause, carries the volume-access error domain.
        EXPECT_EQ(error.domain, QLatin1String(QVVolumeAccessErrorDomain));
    }
}

TEST(QVBookmarkTest, NamesThatAreNotUTF8SurviveTheRoundTrip)
{
    TempTree tree;
    // The name ends in a byte that is not valid UTF-8; resolve must give back exactly the same
    // bytes.
    const std::string folder = tree.makeDir(std::string("caf\xe9", 4));
    const auto resolution = QVBookmark::resolve(QVBookmark::create(folder, QVBookmark::Kind::Folder, nullptr), nullptr);
    ASSERT_TRUE(resolution.has_value());
    EXPECT_EQ(resolution->path, folder);
    EXPECT_FALSE(resolution->stale);
}

TEST(QVBookmarkTest, DiskGrantOfTheRootResolves)
{
    const auto resolution = QVBookmark::resolve(QVBookmark::create("/", QVBookmark::Kind::Disk, nullptr), nullptr);
    ASSERT_TRUE(resolution.has_value());
    EXPECT_EQ(resolution->path, "/");
    EXPECT_FALSE(resolution->stale);
}

// A disk grant on real mounts: the same file system at its mount point
// resolves there; one mounted elsewhere resolves to its new place; another
// file system over the mount point is stale; a disk that is not mounted at
// all is no reason to give the grant up and says so.
TEST(QVBookmarkTest, DiskGrantsFollowTheirFileSystem)
{
    TempTree tree;
    std::string whyNot;
    // Four separate tmpfs mounts, one per case below, all granted before any of them is changed.
    auto same = ScopedMount::mountTmpfs(tree.pathOf("same"), "size=1m", whyNot);
    auto moved = ScopedMount::mountTmpfs(tree.pathOf("moved"), "size=1m", whyNot);
    auto covered = ScopedMount::mountTmpfs(tree.pathOf("covered"), "size=1m", whyNot);
    auto unplugged = ScopedMount::mountTmpfs(tree.pathOf("unplugged"), "size=1m", whyNot);
    if (!same || !moved || !covered || !unplugged)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
    auto grantOf = [](const std::string &path) { return QVBookmark::create(path, QVBookmark::Kind::Disk, nullptr); };
    const QByteArray sameGrant = grantOf(same->path()), movedGrant = grantOf(moved->path()),
                     coveredGrant = grantOf(covered->path()), unpluggedGrant = grantOf(unplugged->path());
    const std::string newPlace = tree.makeDir("newPlace");
    // MS_MOVE moves the same mounted file system to newPlace, so its grant should follow it there.
    ASSERT_EQ(::mount(moved->path().c_str(), newPlace.c_str(), nullptr, MS_MOVE, nullptr), 0);
    // A second tmpfs mounted over the path hides the granted one: resolving there is expected to
    // be stale.
    auto cover = ScopedMount::mountTmpfs(covered->path(), "size=1m", whyNot);
    ASSERT_TRUE(cover) << whyNot;
    // The unplugged case expects its file system to be no longer mounted once this ScopedMount is
    // released.
    unplugged.reset();

    struct Case {
        const char *name;
        // References to the grant arrays above, which outlive the loop.
        const QByteArray &grant;
        bool resolves;
        std::string path;
        bool stale;
    };
    const Case cases[] = {
        {"same", sameGrant, true, same->path(), false},
        {"moved", movedGrant, true, newPlace, false},
        {"covered", coveredGrant, true, covered->path(), true},
        {"unplugged", unpluggedGrant, false, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QVError error;
        const auto resolution = QVBookmark::resolve(c.grant, &error);
        ASSERT_EQ(resolution.has_value(), c.resolves);
        if (resolution) {
            EXPECT_EQ(resolution->path, c.path);
            EXPECT_EQ(resolution->stale, c.stale);
        } else {
            // A grant that fails only because its disk is not mounted must be told apart from
            // other failures through isNotMountedError.
            EXPECT_TRUE(QVBookmark::isNotMountedError(error)) << error.localizedDescription.toStdString();
        }
    }
    ::umount2(newPlace.c_str(), MNT_DETACH);
}

// Access is what this user may do: checked in a child that drops to nobody.
TEST(QVBookmarkTest, AccessNeedsAFolderThisUserCanListAndEnter)
{
    TempTree tree;
    const std::string open = tree.makeDir("open");
    const std::string closed = tree.makeDir("closed");
    const std::string file = tree.makeFile("file", 3);
    ::chmod(tree.path().c_str(), 0755);
    ::chmod(open.c_str(), 0755);
    ::chmod(closed.c_str(), 0700);
    // For the running user, only an existing folder gives access; a file, a missing path and an
    // empty path do not.
    EXPECT_TRUE(QVBookmark::startAccessing(open));
    EXPECT_FALSE(QVBookmark::startAccessing(file));
    EXPECT_FALSE(QVBookmark::startAccessing(tree.pathOf("missing")));
    EXPECT_FALSE(QVBookmark::startAccessing(""));
    if (::getuid() != 0)
        QV_SKIP_WITHOUT_FACILITY() << "dropping to another user needs root";
    const pid_t child = ::fork();
    if (child == 0) {
        // setgid comes first, since after setuid the process may no longer change its group; exit
        // status 2 means the drop failed.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        // closed is 0700 and belongs to the test's user, so the unprivileged child must be refused
        // there and allowed in open (0755).
        const bool ok = QVBookmark::startAccessing(open) && !QVBookmark::startAccessing(closed);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Status 0 means both answers were right; 1 means at least one was wrong.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace qvtest
