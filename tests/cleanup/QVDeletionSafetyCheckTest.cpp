// The safety check against a real tree: a home folder reached through a
// symbolic link, the application's data folder and the home trash inside
// it, a tmpfs mounted inside the scanned folder.

#include "cleanup/QVDeletionSafetyCheck.h"

#include "platform/QVFileFacts.h"
#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/QVWellKnownNames.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <unistd.h>

namespace {

using Refusal = QVDeletionSafetyCheck::Refusal;

TEST(QVDeletionSafetyCheck, RefusesWhatMustNeverGoToTheTrash)
{
    qvtest::TempTree tree;
    const std::string base = tree.path();
    // /T/real/users/ann is the home folder; /T/users leads to /T/real/users,
    // and HOME names it through the link.
    tree.makeFile("real/users/ann/docs/letter.txt", 100);
    tree.makeFile("real/users/ann/.local/share/Quorvane/History/1-A.sqlite", 100);
    tree.makeFile("real/users/ann/.local/share/Trash/files/old.txt", 100);
    tree.makeFile("real/users/bob/notes.txt", 100);
    tree.makeFile("real/outside/x", 100);
    tree.makeFile("real/users/ann/.Trash-1000/files/y", 100);
    ASSERT_EQ(::symlink((base + "/real/users").c_str(), (base + "/users").c_str()), 0);
    ASSERT_EQ(::symlink((base + "/real/outside").c_str(), (base + "/real/users/ann/docs/shortcut").c_str()), 0);
    ASSERT_EQ(::symlink((base + "/real/users/ann/docs").c_str(), (base + "/real/users/ann/docs-link").c_str()), 0);

    QVDeletionSafetyCheck::Places places;
    places.scanRoot = base + "/users"; // the scan went through the link
    places.homes = {base + "/users/ann"};
    places.applicationData = {base + "/users/ann/.local/share/Quorvane"};
    places.trashes = {base + "/users/ann/.local/share/Trash"};
    places.mountPoints = {"/", base + "/real/users/bob/disk"};
    ASSERT_EQ(tree.makeDir("real/users/bob/disk"), base + "/real/users/bob/disk");
    const QVDeletionSafetyCheck check(places);

    const struct {
        std::string path;
        Refusal expected;
    } cases[] = {
        {base + "/users/ann/docs/letter.txt", Refusal::None},
        {base + "/real/users/ann/docs/letter.txt", Refusal::None},
        {base + "/users/ann/docs", Refusal::None},
        {base + "/users/bob/notes.txt", Refusal::None},
        {base + "/users/ann/docs-link", Refusal::None}, // the folder it leads to is inside the scan
        {base + "/users", Refusal::ScanRoot},
        {base + "/real/users", Refusal::ScanRoot},
        {base + "/users/ann", Refusal::Home},
        {base + "/real/users/ann", Refusal::Home},
        {base + "/users/ann/", Refusal::Home},
        {base + "/real", Refusal::Home}, // above the home folder
        {base + "/real/outside/x", Refusal::OutsideTheScan},
        {base + "/users/ann/docs/shortcut", Refusal::OutsideTheScan}, // judged where it leads
        {base + "/users/ann/.local/share/Quorvane", Refusal::ApplicationData},
        {base + "/users/ann/.local/share/Quorvane/History/1-A.sqlite", Refusal::ApplicationData},
        {base + "/users/ann/.local/share", Refusal::ApplicationData},
        {base + "/users/ann/.local/share/Trash/files/old.txt", Refusal::Trash},
        {base + "/users/ann/.Trash-1000/files/y", Refusal::Trash},
        {base + "/users/bob/disk", Refusal::MountPoint},
        {base + "/users/bob", Refusal::MountPoint}, // holds a mount point
        {base + "/users/ann/docs/gone.txt", Refusal::Missing},
        {"/", Refusal::TopOfTheDisk},
        {"", Refusal::Missing},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check.check(c.path), c.expected) << c.path;
}

// A scan of the whole disk: anything may go but the protected system
// folders and the home folder with the folders above it.
TEST(QVDeletionSafetyCheck, AScanOfTheWholeDiskKeepsTheSystemFoldersAndHome)
{
    qvtest::TempTree tree;
    const std::string file = tree.makeFile("f", 10);
    QVDeletionSafetyCheck::Places places;
    places.scanRoot = "/";
    places.homes = {tree.pathOf("home")};
    tree.makeDir("home");
    const QVDeletionSafetyCheck check(places);
    EXPECT_EQ(check.check(file), Refusal::None);
    EXPECT_EQ(check.check("/"), Refusal::TopOfTheDisk);
    EXPECT_EQ(check.check(tree.path()), Refusal::Home);
    for (const char *system : {"/etc", "/usr/bin", "/proc/self", "/var/lib"})
        EXPECT_EQ(check.check(system), Refusal::ProtectedFolder) << system;

    const struct {
        const char *path;
        bool inside;
    } lookAlikes[] = {{"/usr/x", true}, {"/usr", true}, {"/usrx", false}, {"/var/library", false},
                      {"/var", false},  {"/lib64/a", true}, {"/snapshots", false}};
    for (const auto &c : lookAlikes)
        EXPECT_EQ(QVIsInProtectedSystemFolder(c.path), c.inside) << c.path;
}

// A folder that holds a protected folder would take it along to the Trash:
// it is refused like the folder it holds.
TEST(QVDeletionSafetyCheck, AFolderHoldingAProtectedOneIsRefusedLikeIt)
{
    qvtest::TempTree tree;
    tree.makeDir("home/ann");
    tree.makeDir("elsewhere/share/Trash/files");
    tree.makeDir("data/Quorvane");
    tree.makeDir("mounts/disk");
    tree.makeFile("plain/f", 10);
    QVDeletionSafetyCheck::Places places;
    places.scanRoot = "/";
    places.homes = {tree.pathOf("home/ann")};
    places.applicationData = {tree.pathOf("data/Quorvane")};
    places.trashes = {tree.pathOf("elsewhere/share/Trash")};
    places.mountPoints = {"/", tree.pathOf("mounts/disk")};
    const QVDeletionSafetyCheck check(places);
    const struct {
        std::string path;
        Refusal expected;
    } cases[] = {
        {tree.pathOf("home"), Refusal::Home},
        {tree.pathOf("data"), Refusal::ApplicationData},
        {tree.pathOf("elsewhere"), Refusal::Trash},
        {tree.pathOf("mounts"), Refusal::MountPoint},
        {tree.pathOf("plain"), Refusal::None},
    };
    for (const auto &c : cases)
        EXPECT_EQ(check.check(c.path), c.expected) << c.path;

    // /var is not protected itself but holds /var/lib. It is checked against
    // no home of the tree's: with TMPDIR below /var, the tree's home would
    // lie inside /var and be what refuses it.
    QVDeletionSafetyCheck::Places system;
    system.scanRoot = "/";
    system.mountPoints = {"/"};
    EXPECT_EQ(QVDeletionSafetyCheck(system).check("/var"), Refusal::ProtectedFolder);
}

// The folders every system keeps for its own files are refused themselves,
// though what they hold may go (as the test's own tree, made in the
// temporary folder, does).
TEST(QVDeletionSafetyCheck, TheSystemsOwnFoldersStayThoughWhatTheyHoldMayGo)
{
    QVDeletionSafetyCheck::Places system;
    system.scanRoot = "/";
    system.mountPoints = {"/"};
    const QVDeletionSafetyCheck check(system);
    size_t present = 0;
    for (const char *folder : {"/root", "/opt", "/srv", "/tmp", "/var/tmp", "/var/log", "/var/cache"}) {
        if (!QVResolveSymlinks(folder).empty()) {
            ++present;
            EXPECT_EQ(check.check(folder), Refusal::ProtectedFolder) << folder;
        }
    }
    EXPECT_GE(present, 4u) << "/tmp, /var/tmp, /var/log and /var/cache are on every system";
    qvtest::TempTree tree;
    EXPECT_EQ(check.check(tree.makeFile("f", 10)), Refusal::None);
    EXPECT_EQ(check.check(tree.path()), Refusal::None);
}

// The places read from the running system: the test's own home, data
// folder and mounts.
TEST(QVDeletionSafetyCheck, CurrentPlacesRefuseTheRealMountsAndTheTestsHome)
{
    qvtest::TempTree tree;
    std::string whyNot;
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("disk"), "size=1m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string file = tree.makeFile("f", 10);
    const QVDeletionSafetyCheck check(QVDeletionSafetyCheck::currentPlaces(tree.path()));
    EXPECT_EQ(check.check(file), Refusal::None);
    EXPECT_EQ(check.check(tree.pathOf("disk")), Refusal::MountPoint);
    const QVDeletionSafetyCheck whole(QVDeletionSafetyCheck::currentPlaces("/"));
    EXPECT_EQ(whole.check(getenv("HOME")), Refusal::Home);
    EXPECT_EQ(whole.check(QVResolveSymlinks(getenv("XDG_DATA_HOME"))), Refusal::ApplicationData);
}

// Every account's home folder is kept like this user's (the test's HOME is
// a folder of its own): root's "/root" first, each other one that exists,
// and so every folder above one ("/home" where homes lie there).
TEST(QVDeletionSafetyCheck, CurrentPlacesKeepTheHomeOfEveryAccount)
{
    const QVDeletionSafetyCheck whole(QVDeletionSafetyCheck::currentPlaces("/"));
    const passwd *root = ::getpwuid(0);
    ASSERT_TRUE(root && root->pw_dir);
    if (QVResolveSymlinks(root->pw_dir).empty() || std::string(root->pw_dir) == "/")
        GTEST_SKIP() << "root's home " << root->pw_dir << " is not a folder of its own here";
    EXPECT_EQ(whole.check(root->pw_dir), Refusal::Home);
    // The accounts read here from the password database, not through the
    // program's own list of homes.
    std::vector<std::string> homes;
    ::setpwent();
    while (const passwd *account = ::getpwent()) {
        if (account->pw_dir && account->pw_dir[0] == '/')
            homes.emplace_back(account->pw_dir);
    }
    ::endpwent();
    ASSERT_FALSE(homes.empty());
    for (const std::string &home : homes) {
        if (QVResolveSymlinks(home).empty() || home == "/")
            continue;
        EXPECT_EQ(whole.check(home), Refusal::Home) << home;
        const std::string above = QVDeletingLastPathComponent(home);
        if (above != "/") {
            EXPECT_EQ(whole.check(above), Refusal::Home) << above;
        }
    }
}

// A path longer than a path given by name may be (twenty folders of
// 250-byte names): the item is reached through its folders from the
// scanned folder, each compared with what the scan saw where known, and
// judged where they lead; the scanned folder may be named through a link.
TEST(QVDeletionSafetyCheck, AnItemTooDeepForItsPathIsReachedThroughItsFolders)
{
    qvtest::TempTree tree;
    const std::string name(250, 'd');
    const std::string scan = tree.makeDir("scan");
    const int bottom = qvtest::makeFolderChain(scan, 20, name.c_str());
    ASSERT_GE(bottom, 0);
    const int file = ::openat(bottom, "deep.bin", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ASSERT_EQ(::mkdirat(bottom, ".Trash-0", 0755), 0);
    ASSERT_EQ(::symlinkat(tree.makeDir("elsewhere").c_str(), bottom, "link"), 0);
    ::close(bottom);
    tree.makeFile("elsewhere/x", 10);
    ASSERT_EQ(::symlink(scan.c_str(), tree.pathOf("scan-link").c_str()), 0);
    std::string chain;
    for (int level = 0; level < 20; ++level)
        chain += "/" + name;
    ASSERT_GE(chain.size(), size_t(4096));
    QVFileFacts scanned;
    QVFileFacts other;
    ASSERT_EQ(QVReadFileFacts(AT_FDCWD, scan.c_str(), scanned), 0);
    ASSERT_EQ(QVReadFileFacts(AT_FDCWD, tree.pathOf("elsewhere").c_str(), other), 0);

    const struct {
        std::string root;
        std::string path;
        std::vector<std::optional<QVFileIdentity>> seen;
        Refusal expected;
    } cases[] = {
        {scan, scan + chain + "/deep.bin", {}, Refusal::None},
        {scan, scan + chain + "/deep.bin", {scanned.identity()}, Refusal::None},
        {tree.pathOf("scan-link"), tree.pathOf("scan-link") + chain + "/deep.bin", {}, Refusal::None},
        {scan, scan + chain + "/deep.bin", {other.identity()}, Refusal::Unreachable}, // not the folder seen
        {scan, scan + chain + "/link/x", {}, Refusal::Unreachable}, // a link on the way
        {scan, scan + chain + "/gone.bin", {}, Refusal::Missing},
        {scan, scan + chain + "/gone/deep.bin", {}, Refusal::Missing},
        {scan, scan + chain + "/.Trash-0", {}, Refusal::Trash},
    };
    for (const auto &c : cases) {
        QVDeletionSafetyCheck::Places places;
        places.scanRoot = c.root;
        places.mountPoints = {"/"};
        EXPECT_EQ(QVDeletionSafetyCheck(places).check(c.path, c.seen), c.expected)
            << c.path.substr(0, 80) << "..." << c.path.substr(c.path.size() - 20);
    }
}

} // namespace
