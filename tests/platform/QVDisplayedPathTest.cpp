#include "platform/QVDisplayedPath.h"

#include "platform/QVPath.h"
#include "support/QVTestSupport.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

// A file dialog shows every byte that is not UTF-8 as U+FFFD; the chosen
// item is found again by its bytes, or not at all where the text could
// stand for several items.
TEST(QVDisplayedPathTest, FindsTheBytesOfTheItemShown)
{
    TempTree tree;
    const std::string latin1 = tree.makeDir("caf\xe9");
    const std::string nested = tree.makeDir("caf\xe9/\xff-Caches");
    const std::string utf8 = tree.makeDir("caf\xc3\xa9");
    tree.makeDir("twins/\xfe");
    tree.makeDir("twins/\xff");
    tree.makeDir("literal/\xef\xbf\xbd");
    tree.makeDir("literal/\x80");
    const struct {
        std::string displayedFrom;
        std::optional<std::string> expected;
    } cases[] = {
        {latin1, latin1},
        {nested, nested},
        {utf8, utf8},
        {tree.pathOf("not-there/\xc3\xa9t\xc3\xa9"), tree.pathOf("not-there/\xc3\xa9t\xc3\xa9")},
        {tree.pathOf("twins/\xfe"), std::nullopt},
        {tree.pathOf("literal/\x80"), std::nullopt},
        {tree.pathOf("missing-\xff"), std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.displayedFrom);
        EXPECT_EQ(QVResolveDisplayedPath(QVDisplayString(c.displayedFrom)), c.expected);
    }
}

} // namespace
} // namespace qvtest
