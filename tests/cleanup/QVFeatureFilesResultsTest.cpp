// What the file-finder sheet shows: the texts of each mode, the rows
// derived from the gathered files, the count line, name search with and
// without a scan database, and the pruning of duplicate groups.

#include "cleanup/QVFeatureFilesMode.h"
#include "cleanup/QVFeatureFilesResults.h"

#include "QVCleanupTestSupport.h"
#include "platform/QVPath.h"
#include "support/QVTestSupport.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace {

using namespace cleanup_test;
using Mode = QVFeatureFilesMode;

// Sizes fall by one per file from `firstSize`, so the list is already largest first: with 650
// files, f0 is 100000 bytes and f649 is 99351. None is empty while `count` stays below
// `firstSize`.
QVScanNodeList numberedFiles(size_t count, uint64_t firstSize = 100000)
{
    QVScanNodeList files;
    for (size_t i = 0; i < count; ++i)
        files.push_back(sized("/data/f" + std::to_string(i), firstSize - i));
    return files;
}

// Fixes the default locale so counts are grouped as "1,200". TearDown restores the system locale
// so later tests format numbers as before.
class EnglishLocale : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

// Each mode, with no category and no overrides, against its fixed texts. Only Recommendations
// shows the location column and only Duplicates shows the duplicates column.
TEST(FeatureFilesTextsTest, EachModeHasItsTitleHeadingDetailAndFirstStatus)
{
    const struct {
        Mode mode;
        const char *title;
        const char *heading;
        const char *detail;
        const char *status;
        bool location;
        bool duplicates;
    } cases[] = {
        {Mode::BigFiles, "Find Big Files", "Find Big Files", "The 500 largest files in Home and its subfolders.",
         "Finding files\u2026", false, false},
        {Mode::Search, "Search", "Search",
         "Search filenames in Home and its subfolders. Wildcards such as *.jpg are supported.", "Finding files\u2026",
         false, false},
        {Mode::Duplicates, "Duplicate Files", "Duplicate Files", "Here is a list of files that look like duplicates.",
         "Verifying duplicate contents\u2026", false, true},
        {Mode::Recommendations, "Cleanup Recommendations", "Cleanup Recommendations",
         "Here are some suggested clean-ups and space reclaims:", "Finding files\u2026", true, false},
        {Mode::Preset, "Files", "Selected", "Files categorised as this type in Home and its subfolders.",
         "Finding files\u2026", false, false},
    };
    // Every case passes "Home" as the folder name, which the detail texts of Big Files, Search and
    // Preset embed.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(QVFeatureFilesTexts::sheetTitle(c.mode), QString::fromUtf8(c.title));
        EXPECT_EQ(QVFeatureFilesTexts::heading(c.mode, std::nullopt, std::nullopt), QString::fromUtf8(c.heading));
        EXPECT_EQ(QVFeatureFilesTexts::detail(c.mode, QStringLiteral("Home"), std::nullopt, std::nullopt),
                  QString::fromUtf8(c.detail));
        EXPECT_EQ(QVFeatureFilesTexts::firstStatus(c.mode), QString::fromUtf8(c.status));
        EXPECT_EQ(QVFeatureFilesTexts::showsLocationColumn(c.mode), c.location);
        EXPECT_EQ(QVFeatureFilesTexts::showsDuplicatesColumn(c.mode), c.duplicates);
    }
    // A preset list's category, and the overrides of its openers (an empty
    // detail override does not count). A "%1" in a name stays as it is.
    EXPECT_EQ(QVFeatureFilesTexts::heading(Mode::Preset, QStringLiteral("Videos"), std::nullopt),
              QStringLiteral("Videos Files"));
    // The empty detail override falls back to the default Preset detail. "Disk %1" comes out
    // unchanged, so the folder name is not read as a placeholder once it is put into the text.
    EXPECT_EQ(QVFeatureFilesTexts::detail(Mode::Preset, QStringLiteral("Disk %1"), QStringLiteral("Videos"), QString()),
              QStringLiteral("Files categorised as Videos in Disk %1 and its subfolders."));
    // A non-empty heading override replaces the category heading ("Duplicates Files") outright.
    EXPECT_EQ(QVFeatureFilesTexts::heading(Mode::Preset, QStringLiteral("Duplicates"), QStringLiteral("Matching Duplicates")),
              QStringLiteral("Matching Duplicates"));
    // A detail override also wins outside Preset mode, and the folder name "x" is then not used at
    // all.
    EXPECT_EQ(QVFeatureFilesTexts::detail(Mode::BigFiles, QStringLiteral("x"), std::nullopt, QStringLiteral("Review.")),
              QStringLiteral("Review."));
}

// Big Files stops at 500 rows and Preset at 1,000 only when limited. The count starts with "Top"
// exactly when the rows reach the limit: 500 of 500 gathered says "Top 500", 499 says "499 files".
TEST_F(EnglishLocale, ListsStopAtTheirLimitAndTheCountSaysTopOnlyThen)
{
    const struct {
        Mode mode;
        bool limited;
        size_t gathered;
        size_t shown;
        const char *status;
    } cases[] = {
        {Mode::BigFiles, false, 650, 500, "Top 500 files"},
        {Mode::BigFiles, false, 500, 500, "Top 500 files"},
        {Mode::BigFiles, false, 499, 499, "499 files"},
        {Mode::Recommendations, false, 12, 12, "12 recommendations"},
        {Mode::Recommendations, false, 1, 1, "1 recommendation"},
        {Mode::Preset, true, 1200, 1000, "Top 1,000 files"},
        {Mode::Preset, false, 1200, 1200, "1,200 files"},
        {Mode::BigFiles, false, 0, 0, "0 files"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        // No search text and no duplicate groups, so only the row limit and the rule on empty
        // files cut the list. resultLimit gives the cap that countStatus compares the row count
        // against.
        const QVScanNodeList rows = QVFeatureFilesResults::derive(c.mode, c.limited, numberedFiles(c.gathered), QString(), {});
        EXPECT_EQ(rows.size(), c.shown);
        EXPECT_EQ(QVFeatureFilesResults::countStatus(c.mode, rows.size(), QVFeatureFilesResults::resultLimit(c.mode, c.limited)),
                  QString::fromUtf8(c.status));
    }
    // Files of size 0 are never rows.
    QVScanNodeList withEmpty = {sized("/a", 5), sized("/b", 0), sized("/c", 3)};
    // Empty files are dropped even in Duplicates mode, and the rest keep their order.
    EXPECT_EQ(pathsOf(QVFeatureFilesResults::derive(Mode::Duplicates, false, withEmpty, QString(), {})),
              (std::vector<std::string>{"/a", "/c"}));
}

// Name search answers alike from the files in memory and from a scan
// database: both read the text the same way and fold case the same way.
TEST(FeatureFilesSearchTest, FindsTheSameNamesWithAndWithoutADatabase)
{
    // A plain word matches anywhere in the name, ignoring case, and this includes accented letters
    // ("été" finds "ÉTÉ.txt"). "*.MOV" must match the whole name, so "clip.mov.txt" is missed. "?"
    // stands for one character, so "abbc" is missed. "%" and "_" are literal. Blank text finds
    // nothing.
    const struct {
        const char *text;
        std::vector<std::string> found;
    } cases[] = {
        {"report", {"Q3 Report.pdf"}},
        {"*.MOV", {"clip.mov"}},
        {"a?c", {"abc"}},
        {"   ", {}},
        {"\xC3\xA9t\xC3\xA9", {"\xC3\x89T\xC3\x89.txt"}}, // "été" finds "ÉTÉ.txt"
        {"100%", {"100%_done"}},
        {"_done", {"100%_done"}},
    };
    // "reporter.txt.bak" would match "report" but is empty, so neither path lists it.
    const QVScanNodePtr root = buildTree("/data/search", {
        {"docs/Q3 Report.pdf", 9000},
        {"docs/reporter.txt.bak", 0}, // empty: never listed
        {"media/clip.mov", 8000},
        {"media/clip.mov.txt", 7000},
        {"abc", 6000},
        {"abbc", 5000},
        {"\xC3\x89T\xC3\x89.txt", 4000},
        {"100%_done", 3000},
    });
    // Depth-first walk: folders go back on the stack and files go to the in-memory list.
    QVScanNodeList inMemory;
    std::vector<QVScanNodePtr> stack{root};
    while (!stack.empty()) {
        QVScanNodePtr node = stack.back();
        stack.pop_back();
        // The conditional expression picks which list receives the child.
        for (QVScanNode *child : node->storedChildren())
            (child->isDirectory() ? stack : inMemory).emplace_back(child);
    }
    qvtest::TempTree temp;
    // The same tree saved to a scan database, so both paths search identical names.
    const QVScanNodePtr stored = storedTree(root, temp.pathOf("search.sqlite"));
    ASSERT_NE(stored, nullptr);

    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        std::vector<std::string> fromMemory;
        // In memory, derive itself filters the whole file list by the text.
        for (const QVScanNodePtr &node : QVFeatureFilesResults::derive(Mode::Search, false, inMemory, text, {}))
            fromMemory.push_back(node->name());
        std::sort(fromMemory.begin(), fromMemory.end());
        EXPECT_EQ(fromMemory, c.found);

        QVError error;
        // From the database, the store preselects up to 500 matches and derive filters them again.
        // Both answers are sorted before comparing because their orders may differ.
        const QVScanNodeList answer = stored->scanStore()->filesUnderNodeMatchingName(stored, text, 500, &error);
        EXPECT_TRUE(error.isNull());
        std::vector<std::string> fromDatabase;
        for (const QVScanNodePtr &node : QVFeatureFilesResults::derive(Mode::Search, false, answer, text, {}))
            fromDatabase.push_back(node->name());
        std::sort(fromDatabase.begin(), fromDatabase.end());
        EXPECT_EQ(fromDatabase, c.found);
    }
}

// A group of three loses members one by one from its own sheet: two stay a
// group in both lists; then the last one is no duplicate any more.
TEST(FeatureFilesDuplicatesTest, PruningAGroupKeepsTwoOrMoreAndDropsALoneMember)
{
    // Two groups: three equal photos and a pair of x.bin twins in different folders. Each member's
    // path maps to its group's shared list.
    const QVScanNodePtr a = sized("/d/a.jpg", 10), b = sized("/d/b.jpg", 10), c = sized("/d/c.jpg", 10);
    const QVScanNodePtr other = sized("/d/x.bin", 5), twin = sized("/e/x.bin", 5);
    const QVScanNodeList group = {a, b, c};
    QVDuplicateGroups groups;
    const QVDuplicateGroup shared = std::make_shared<const QVScanNodeList>(group);
    for (const QVScanNodePtr &n : group)
        groups[n->url()] = shared;
    const QVDuplicateGroup otherGroup = std::make_shared<const QVScanNodeList>(QVScanNodeList{other, twin});
    groups[other->url()] = otherGroup;
    groups[twin->url()] = otherGroup;
    QVScanNodeList results = {a, b, c, other, twin};
    // `all` starts as a copy of `results`, and pruning must keep the two equal.
    QVScanNodeList all = results;

    // Removing a leaves b and c as a two-member group, shared by both of their keys, and a's key
    // is erased.
    QVFeatureFilesResults::pruneDuplicateGroup({a}, group, results, all, groups);
    EXPECT_EQ(results, (QVScanNodeList{b, c, other, twin}));
    EXPECT_EQ(all, results);
    ASSERT_TRUE(groups.count("/d/b.jpg") && groups.count("/d/c.jpg"));
    EXPECT_EQ(*groups["/d/b.jpg"], (QVScanNodeList{b, c}));
    EXPECT_EQ(groups["/d/b.jpg"], groups["/d/c.jpg"]);
    EXPECT_FALSE(groups.count("/d/a.jpg"));

    // Copied so the list passed in does not depend on the map entries that pruning rewrites or
    // removes.
    const QVScanNodeList remaining = *groups["/d/b.jpg"];
    // Removing b leaves c alone. It then leaves the results, `all` and the map, and only the x.bin
    // pair remains.
    QVFeatureFilesResults::pruneDuplicateGroup({b}, remaining, results, all, groups);
    EXPECT_EQ(results, (QVScanNodeList{other, twin}));
    EXPECT_EQ(all, results);
    EXPECT_FALSE(groups.count("/d/c.jpg"));
    EXPECT_EQ(groups["/d/x.bin"], otherGroup); // other groups untouched

    // Nothing removed, nothing changes.
    QVFeatureFilesResults::pruneDuplicateGroup({}, group, results, all, groups);
    // An empty removal set leaves both x.bin rows in place.
    EXPECT_EQ(results.size(), 2u);
}

// The limit of 500 rows never shows a group cut down to one file.
TEST(FeatureFilesDuplicatesTest, AGroupTheLimitCutsToOneFileIsNotShown)
{
    // Pairs of twins, larger first; `extra` joins the group of pair 249.
    const auto make = [](bool leadingSingle, bool thirdTwin, QVDuplicateGroups &groups) {
        // Builds 251 twin pairs with sizes 100000 down to 99750, one optional ungrouped
        // 200000-byte file that sorts first, and an optional third member for pair 249.
        QVScanNodeList files;
        if (leadingSingle)
            files.push_back(sized("/p/single", 200000));
        for (size_t pair = 0; pair < 251; ++pair) {
            const uint64_t size = 100000 - pair;
            QVScanNodeList members = {sized("/p/" + std::to_string(pair) + "a", size),
                                      sized("/p/" + std::to_string(pair) + "b", size)};
            if (pair == 249 && thirdTwin)
                members.push_back(sized("/p/249c", size));
            const QVDuplicateGroup group = std::make_shared<const QVScanNodeList>(members);
            for (const QVScanNodePtr &member : members) {
                groups[member->url()] = group;
                files.push_back(member);
            }
        }
        return files;
    };
    // The 500th row is 249a; its twin 249b is cut off, so 249a goes too.
    QVDuplicateGroups groups;
    // The single file plus pairs 0–248 fill 499 rows, so 249a would be row 500 without its twin.
    // It is dropped, and the list ends at 248b.
    QVScanNodeList rows = QVFeatureFilesResults::derive(Mode::Duplicates, false, make(true, false, groups), QString(), groups);
    ASSERT_EQ(rows.size(), 499u);
    EXPECT_EQ(rows.back()->url(), "/p/248b");
    // Two members of a group of three are shown and stay: they are a group.
    QVDuplicateGroups threes;
    // Without the single file, pairs 0–248 fill 498 rows and 249a and 249b fill rows 499 and 500.
    // 249c is cut, but the two shown still form a group.
    rows = QVFeatureFilesResults::derive(Mode::Duplicates, false, make(false, true, threes), QString(), threes);
    ASSERT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows.back()->url(), "/p/249b");
}

} // namespace
