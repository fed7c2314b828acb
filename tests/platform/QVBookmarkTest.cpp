#include "platform/QVBookmark.h"

#include "support/QVTestSupport.h"

#include <QCborMap>
#include <QCborValue>
#include <gtest/gtest.h>

#include <cstdio>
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
    const QByteArray data = QVBookmark::create(folder, QVBookmark::Kind::Folder, nullptr);
    // Keep the old folder so its inode cannot be handed to the new one.
    ASSERT_EQ(std::rename(folder.c_str(), (folder + ".old").c_str()), 0);
    tree.makeDir("Work");
    const auto replaced = QVBookmark::resolve(data, nullptr);
    ASSERT_TRUE(replaced.has_value());
    EXPECT_TRUE(replaced->stale);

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
    QCborMap wrongVersion = QCborValue::fromCbor(good).toMap();
    wrongVersion.insert(QStringLiteral("version"), 99);
    QCborMap wrongKind = QCborValue::fromCbor(good).toMap();
    wrongKind.insert(QStringLiteral("kind"), 7);
    QCborMap textPath = QCborValue::fromCbor(good).toMap();
    textPath.insert(QStringLiteral("path"), QString::fromStdString(folder));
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
        EXPECT_EQ(error.domain, QLatin1String(QVVolumeAccessErrorDomain));
    }
}

TEST(QVBookmarkTest, NamesThatAreNotUTF8SurviveTheRoundTrip)
{
    TempTree tree;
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
    EXPECT_TRUE(QVBookmark::startAccessing(open));
    EXPECT_FALSE(QVBookmark::startAccessing(file));
    EXPECT_FALSE(QVBookmark::startAccessing(tree.pathOf("missing")));
    EXPECT_FALSE(QVBookmark::startAccessing(""));
    if (::getuid() != 0)
        GTEST_SKIP() << "dropping to another user needs root";
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const bool ok = QVBookmark::startAccessing(open) && !QVBookmark::startAccessing(closed);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace qvtest
