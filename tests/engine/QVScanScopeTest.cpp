/*
 * Walks a temporary tree with QVDirectoryWalker and records, for each item, what a QVScanScope
 * decides: left out, kept closed, or entered. The tree holds an excluded path, name and path
 * patterns, a symlink, a tmpfs mount under the root, and two package-like folders. It is checked
 * once with skipPackages on and once with it off. The test is skipped where a tmpfs cannot be
 * mounted.
 */
#include "engine/QVScanScope.h"

#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

// The scope's three answers for one item, compared field by field by the defaulted ==.
struct Decision {
    bool leftOut = false;
    bool closed = false;
    bool entered = false;
    bool operator==(const Decision &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Decision &decision)
{
    return out << "{leftOut " << decision.leftOut << ", closed " << decision.closed << ", entered "
               << decision.entered << "}";
}

// Walks the tree, entering every folder the scope does not leave out (kept
// closed ones too), and records what the scope decides for each item.
class Recorder final : public QVDirectoryWalker::Visitor {
public:
    Recorder(const QVScanScope &scope, std::string rootPath) : scope_(scope), rootPath_(std::move(rootPath)) {}
    std::map<std::string, Decision> decisions;

    // closed is only asked when the item is not left out. The key drops the root path and its
    // separator, so "<root>/keep" becomes "keep".
    Action visit(const QVDirectoryWalker::Entry &entry) override
    {
        const bool leftOut = scope_.leavesOut(entry);
        const Decision decision{leftOut, !leftOut && scope_.staysClosed(entry), scope_.mayEnter(entry)};
        decisions[std::string(entry.path.substr(rootPath_.size() + 1))] = decision;
        // Left-out folders are not descended into, so items below them such as skipme/x never
        // appear in the map.
        return leftOut ? Action::SkipDescendants : Action::Continue;
    }
    // Read errors are ignored and the walk goes on.
    Action failed(std::string_view, size_t, int) override { return Action::Continue; }

private:
    const QVScanScope &scope_;
    std::string rootPath_;
};

} // namespace

TEST(QVScanScope, DecidesWhatAWalkLeavesOutAndEnters)
{
    qvtest::TempTree tree;
    tree.makeFile("keep/a.txt", 10);
    tree.makeFile("Tool.APP/Contents/bin", 10);
    tree.makeFile("Build.XcArchive/Info.plist", 10);
    tree.makeFile("skipme/x", 10);
    tree.makeFile("logs/b.log", 10);
    tree.makeFile("src/build/out.o", 10);
    ASSERT_EQ(::symlink("keep", tree.pathOf("link").c_str()), 0);
    std::string whyNot;
    // Mounts a separate tmpfs at keep/inner. The expected decisions have it left out while keep
    // itself is entered.
    const auto mount = qvtest::ScopedMount::mountTmpfs(tree.pathOf("keep/inner"), "size=1m", whyNot);
    if (!mount)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    tree.makeFile("keep/inner/file", 10);

    QVScanSettings settings;
    settings.excludedPaths = {tree.pathOf("skipme")};
    settings.excludedPatterns = {"*.log", "src/build"};
    QVFileFacts rootFacts;
    // The root's facts are passed to the scope, which judges every entry against them.
    ASSERT_EQ(QVReadFileFacts(AT_FDCWD, tree.path().c_str(), rootFacts), 0);

    struct Case {
        bool skipPackages;
        std::map<std::string, Decision> expected;
    };
    const Decision counted{false, false, false};
    const Decision entered{false, false, true};
    const Decision closed{false, true, false};
    const Decision leftOut{true, false, false};
    // With skipPackages on, Tool.APP is kept closed but still walked, so its contents are recorded
    // as entered and counted. With it off, Tool.APP is entered. Build.XcArchive is entered in both
    // cases, and the symlink, *.log and the relative pattern src/build are left out in both.
    const Case cases[] = {
        {true,
         {{"keep", entered}, {"keep/a.txt", counted}, {"keep/inner", leftOut},
          {"Tool.APP", closed}, {"Tool.APP/Contents", entered}, {"Tool.APP/Contents/bin", counted},
          {"Build.XcArchive", entered}, {"Build.XcArchive/Info.plist", counted}, {"skipme", leftOut},
          {"logs", entered}, {"logs/b.log", leftOut}, {"src", entered},
          {"src/build", leftOut}, {"link", leftOut}}},
        {false,
         {{"keep", entered}, {"keep/a.txt", counted}, {"keep/inner", leftOut},
          {"Tool.APP", entered}, {"Tool.APP/Contents", entered}, {"Tool.APP/Contents/bin", counted},
          {"Build.XcArchive", entered}, {"Build.XcArchive/Info.plist", counted}, {"skipme", leftOut},
          {"logs", entered}, {"logs/b.log", leftOut}, {"src", entered},
          {"src/build", leftOut}, {"link", leftOut}}},
    };
    for (const Case &test : cases) {
        settings.skipPackages = test.skipPackages;
        const QVScanScope scope(tree.path(), rootFacts, settings);
        Recorder recorder(scope, tree.path());
        QVDirectoryWalker walker(recorder);
        ASSERT_TRUE(walker.walk(tree.path()));
        EXPECT_EQ(recorder.decisions, test.expected) << "skipPackages " << test.skipPackages;
    }
}
