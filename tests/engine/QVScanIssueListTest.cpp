/*
 * Checks that QVScanIssueList keeps each distinct (path, message) pair once, in the order added,
 * and stops at 500 issues. add returns false for a pair it already holds and for any issue past
 * the limit.
 */
#include "engine/QVScanIssueList.h"

#include <gtest/gtest.h>

TEST(QVScanIssueList, KeepsDistinctPathMessagePairsInOrder)
{
    QVScanIssueList list;
    EXPECT_TRUE(list.add("/r/a", QStringLiteral("Permission denied"), "/r"));
    EXPECT_FALSE(list.add("/r/a", QStringLiteral("Permission denied"), "/r"));
    EXPECT_TRUE(list.add("/r/a", QStringLiteral("Input/output error"), "/r"));
    // Names may hold line feeds: joining path and message with one would
    // make these two the same issue.
    EXPECT_TRUE(list.add("/r/x\ny", QStringLiteral("z"), "/r"));
    EXPECT_TRUE(list.add("/r/x", QStringLiteral("y\nz"), "/r"));
    // An empty path and a null message are kept under the given root path with a default message,
    // as issue 4 shows.
    EXPECT_TRUE(list.add("", QString(), "/r"));
    ASSERT_EQ(list.issues().size(), 5u);
    EXPECT_EQ(list.issues()[0], (QVScanIssue{"/r/a", QStringLiteral("Permission denied")}));
    EXPECT_EQ(list.issues()[4], (QVScanIssue{"/r", QStringLiteral("The item could not be read.")}));
}

TEST(QVScanIssueList, HoldsAtMostFiveHundred)
{
    QVScanIssueList list;
    // Of 520 adds, only /r/0 to /r/499 are kept, and later ones are refused.
    for (int i = 0; i < 520; ++i)
        list.add("/r/" + std::to_string(i), QStringLiteral("m"), "/r");
    ASSERT_EQ(list.issues().size(), 500u);
    EXPECT_EQ(list.issues().back().path, "/r/499");
    EXPECT_FALSE(list.add("/r/new", QStringLiteral("m"), "/r"));
    EXPECT_EQ(list.takeIssues().size(), 500u);
}
