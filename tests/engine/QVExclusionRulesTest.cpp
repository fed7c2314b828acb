#include "engine/QVExclusionRules.h"

#include "platform/QVStandardPaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ExclusionCase {
    std::string item;
    std::string root;
    std::vector<std::string> excludedPaths;
    std::vector<std::string> patterns;
    bool excluded;
};

void expectCases(const std::vector<ExclusionCase> &cases)
{
    for (const ExclusionCase &c : cases) {
        EXPECT_EQ(QVPathIsExcluded(c.item, c.root, c.excludedPaths, c.patterns), c.excluded)
            << "item " << c.item << " root " << c.root;
        // The prepared rules answer the same, item after item.
        const QVExclusionRules rules(c.excludedPaths, c.patterns);
        EXPECT_EQ(rules.isExcluded(c.item, c.root), c.excluded) << "item " << c.item << " (prepared)";
        EXPECT_EQ(rules.isExcluded(c.item, c.root), c.excluded) << "item " << c.item << " (again)";
    }
}

} // namespace

TEST(QVExclusionRules, ExcludedPathsCoverThemselvesAndWhatIsBelow)
{
    const std::string home = QVHomeDirectory().toStdString();
    const std::vector<std::string> caches {"~/Library/Caches"};
    expectCases({
        {home + "/Library/Caches", home, caches, {}, true},
        {home + "/Library/Caches/com.app/data.bin", home, caches, {}, true},
        {home + "/Library/CachesOld", home, caches, {}, false},
        {home + "/Library/CachesOld/x", home, caches, {}, false},
        {home + "/Library", home, caches, {}, false},
        // "/" is only the root itself: no standard path starts with "//".
        {"/", "/", {"/"}, {}, true},
        {"/usr", "/", {"/"}, {}, false},
        {"/home/user/file", "/home", {"/"}, {}, false},
        // Both sides are standardized before they are compared.
        {"/data//photos/./2020/", "/data", {"/data/photos"}, {}, true},
        {"/data/photos/2020", "/data", {"/data//photos/"}, {}, true},
        {"/data/a/../photos/x", "/data", {"/data/photos"}, {}, true},
        // Empty entries exclude nothing; later entries still count.
        {"/data/x", "/data", {"", "/data/x"}, {}, true},
        {"/data/x", "/data", {""}, {}, false},
        // Names that are not UTF-8 are compared by their bytes.
        {"/data/\xff/x", "/data", {"/data/\xff"}, {}, true},
        {"/data/\xfe/x", "/data", {"/data/\xff"}, {}, false},
    });
}

TEST(QVExclusionRules, PatternsMatchTheNameOrTheRootRelativePath)
{
    const std::vector<std::string> log {"*.LOG"};
    const std::vector<std::string> build {"Projects/*/build"};
    expectCases({
        // A name pattern applies at any depth.
        {"/r/a.log", "/r", log, {}, false}, // given as an excluded path, not a pattern
        {"/r/a.log", "/r", {}, log, true},
        {"/r/x/y/z/a.log", "/r", {}, log, true},
        {"/r/a.log.gz", "/r", {}, log, false},
        {"/r/x.log/inside", "/r", {}, log, false},
        // A path pattern is matched against the path below the root, and
        // its "*" crosses "/".
        {"/r/Projects/app/build", "/r", {}, build, true},
        {"/r/Projects/app/src/build", "/r", {}, build, true},
        {"/r/Projects/build", "/r", {}, build, false},
        {"/r/Other/Projects/app/build", "/r", {}, build, false},
        {"/Projects/app/build", "/", {}, build, true},
        // Without a root (or outside it) the whole path is the subject.
        {"/r/x/a", "", {}, {"/r/*/a"}, true},
        {"/elsewhere/x/a", "/r", {}, {"/elsewhere/*"}, true},
        {"/r/x/a", "/r", {}, {"r/x/a"}, false},
        {"/r/x/a", "/r", {}, {"x/a"}, true},
        // Blanks and line breaks around a pattern do not count; a pattern
        // of blanks is no pattern.
        {"/r/a.tmp", "/r", {}, {" \t*.tmp \n"}, true},
        {"/r/a.tmp", "/r", {}, {"   ", "\t\r\n", ""}, false},
        {"/r/ a.tmp", "/r", {}, {"   ", "\t\r\n", ""}, false},
        // Case and diacritics are ignored.
        {"/r/CAFE", "/r", {}, {"café"}, true},
        {"/r/café", "/r", {}, {"CAFE"}, true},
        {"/r/Cafe\xcc\x81/menu", "/r", {}, {"cafe/M*"}, true},
        // "?" stands for exactly one character.
        {"/r/ab", "/r", {}, {"a?"}, true},
        {"/r/aé", "/r", {}, {"a?"}, true},
        {"/r/abc", "/r", {}, {"a?"}, false},
        {"/r/a", "/r", {}, {"a?"}, false},
        // Names that are not UTF-8 still match, each bad byte one character.
        {"/r/\xff\xfe.log", "/r", {}, log, true},
        {"/r/\xff.txt", "/r", {}, {"?.txt"}, true},
        {"/r/\xff\xfe.txt", "/r", {}, {"?.txt"}, false},
    });
}

TEST(QVExclusionRules, EmptyRulesExcludeNothing)
{
    const QVExclusionRules none({""}, {" ", "\n"});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.isExcluded("/", "/"));
    EXPECT_FALSE(QVExclusionRules({}, {"*"}).isEmpty());
    EXPECT_FALSE(QVExclusionRules({"/x"}, {}).isEmpty());
}
