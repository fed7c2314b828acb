// The qv-scan developer tool run as a process: what it prints and how it
// ends.

#include "engine/store/QVScanStore.h"
#include "engine/store/QVScanStoreSQLite.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <set>
#include <sys/resource.h>

namespace {

struct ToolRun {
    int exitCode = -1;
    QString output;
    QString errors;
};

// Runs qv-scan; `beforeStart`, when given, runs in its process before the
// tool's code does.
ToolRun runScanTool(const QStringList &arguments, std::function<void()> beforeStart = {})
{
    QProcess process;
    if (beforeStart)
        process.setChildProcessModifier(beforeStart);
    process.start(QStringLiteral(QV_SCAN_TOOL_BINARY), arguments);
    ToolRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The value of the "key: value" line of `key` in the tool's output.
QString figure(const ToolRun &run, const QString &key)
{
    for (const QString &line : run.output.split(QLatin1Char('\n')))
        if (line.startsWith(key + QStringLiteral(": ")))
            return line.mid(key.size() + 2);
    return QString();
}

} // namespace

// A shell may leave the soft limit on open files far below what a deep
// walk keeps open at once (`ulimit -n 24`): qv-scan raises it to the hard
// limit, as the application does, and counts the whole tree without an
// issue, as it does with no such limit.
TEST(QVScanTool, ADeepTreeScansInFullUnderALowOpenFileLimit)
{
    qvtest::TempTree tree;
    tree.makeDir("deep");
    ::close(qvtest::makeFolderChain(tree.pathOf("deep"), 150, "level"));
    std::string folder = "deep";
    for (int level = 0; level <= 150; ++level, folder += "/level")
        for (const char *name : {"f0", "f1", "f2"})
            tree.makeFile(folder + "/" + name, 8192);
    const QStringList arguments{QString::fromStdString(tree.pathOf("deep"))};
    const ToolRun unlimited = runScanTool(arguments);
    ASSERT_EQ(unlimited.exitCode, 0) << unlimited.errors.toStdString();
    ASSERT_EQ(figure(unlimited, QStringLiteral("items")), QStringLiteral("603"));

    const ToolRun limited = runScanTool(arguments, [] {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        files.rlim_cur = 24;
        ::setrlimit(RLIMIT_NOFILE, &files);
    });
    ASSERT_EQ(limited.exitCode, 0) << limited.errors.toStdString();
    for (const QString &key : {QStringLiteral("items"), QStringLiteral("root_size"), QStringLiteral("issues")})
        EXPECT_EQ(figure(limited, key), figure(unlimited, key)) << key.toStdString();
}

// A saved scan whose parent links form a loop away from the root: every
// task on it ends with the damage named, none reports figures.
TEST(QVScanTool, SavedScanTasksEndOnALoopOfParents)
{
    qvtest::TempTree tree;
    tree.makeFile("data/keep/a.bin", 64 * 1024, 'a');
    tree.makeFile("data/keep/b.bin", 64 * 1024, 'a');
    tree.makeFile("data/lost/inner/c.bin", 128 * 1024, 'c');
    const std::string database = tree.pathOf("scan.sqlite");
    const ToolRun saved = runScanTool({QString::fromStdString(tree.pathOf("data")), QStringLiteral("--db"),
                                       QString::fromStdString(database)});
    ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();

    const QStringList tasks = {QStringLiteral("--load"), QStringLiteral("--largest"), QStringLiteral("--duplicates")};
    for (const QString &task : tasks) {
        SCOPED_TRACE(task.toStdString());
        const ToolRun sound = runScanTool({task, QString::fromStdString(database)});
        EXPECT_EQ(sound.exitCode, 0) << sound.errors.toStdString();
        EXPECT_TRUE(sound.errors.isEmpty()) << sound.errors.toStdString();
    }

    // "lost" and "inner" become each other's parent.
    const std::string lost = tree.pathOf("data/lost");
    qvtest::RawDatabase(database).exec("UPDATE items SET parent_id=(SELECT id FROM items WHERE path='" + lost
                                       + "/inner') WHERE path='" + lost + "'");
    for (const QString &task : tasks) {
        SCOPED_TRACE(task.toStdString());
        const ToolRun damaged = runScanTool({task, QString::fromStdString(database)});
        EXPECT_EQ(damaged.exitCode, 1);
        EXPECT_TRUE(damaged.errors.contains(QString::fromUtf8(QVScanStoreLoopMessage))) << damaged.errors.toStdString();
        EXPECT_TRUE(damaged.output.isEmpty()) << damaged.output.toStdString();
    }
}

// On a folder of pairs (equal blocks, blocks allocated ahead, sparse and
// dense, equal size with another middle block), --duplicates finds the
// groups of identical files: as many as jdupes, where it is installed.
TEST(QVScanTool, DuplicatesAreTheGroupsOfIdenticalFiles)
{
    qvtest::TempTree tree;
    const std::string folder = tree.makeDir("pairs");
    const qvtest::FileGroups expected = qvtest::makeDuplicatePairs(folder);
    const std::string database = tree.pathOf("pairs.sqlite");
    const ToolRun saved = runScanTool({QString::fromStdString(folder), QStringLiteral("--db"),
                                       QString::fromStdString(database)});
    ASSERT_EQ(saved.exitCode, 0) << saved.errors.toStdString();

    size_t files = 0;
    for (const std::set<std::string> &group : expected)
        files += group.size();
    if (const std::optional<qvtest::FileGroups> jdupes = qvtest::jdupesGroups(folder))
        EXPECT_EQ(*jdupes, expected);
    else
        std::cout << "[          ] jdupes is not installed: compared with the known groups only\n";
    const ToolRun found = runScanTool({QStringLiteral("--duplicates"), QString::fromStdString(database)});
    EXPECT_EQ(found.exitCode, 0) << found.errors.toStdString();
    EXPECT_TRUE(found.output.contains(QStringLiteral("duplicate_groups: %1\n").arg(expected.size())))
        << found.output.toStdString();
    EXPECT_TRUE(found.output.contains(QStringLiteral("duplicate_files: %1\n").arg(files))) << found.output.toStdString();
}
