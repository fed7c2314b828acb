#include "platform/QVWildcardPattern.h"

#include <gtest/gtest.h>

#include <string>

TEST(QVWildcardPattern, MatchesLikeAFileNameFilter)
{
    const struct {
        const char *pattern;
        std::string subject;
        bool matches;
    } cases[] = {
        // Whole string, "*" any run (also empty, also "/"), "?" one character.
        {"*.log", "a.LOG", true},
        {"*.LOG", "a.log", true},
        {"*.log", "a.log.gz", false},
        {"*.log", "log", false},
        {"a?c", "abc", true},
        {"a?c", "ac", false},
        {"a?c", "abbc", false},
        {"*", "", true},
        {"", "", true},
        {"", "a", false},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYYcd", false},
        {"a*b", "a/x/y/b", true},
        {"Projects/*/build", "Projects/app/build", true},
        {"Projects/*/build", "Projects/app/src/build", true},
        {"Projects/*/build", "Projects/build", false},
        {"*a", "aaaa", true},
        {"**x**", "abxcd", true},
        {"ab*", "a", false},
        // Wildcard characters in the subject are ordinary characters.
        {"a*", "a*", true},
        {"?", "*", true},
        // Case and diacritics are ignored on both sides, in either form.
        {"café", "CAFE", true},
        {"CAFE", "café", true},
        {"cafe", "Cafe\xcc\x81", true}, // decomposed é
        {"caf\xc3\xa9*", "cafeteria", true},
        {"ΣΟΦΙΑ", "σοφια", true},
        // "?" is one character, also where that character takes several bytes.
        {"?", "é", true},
        {"??", "é", false},
        {"a?", "ae\xcc\x81", true},
        {"?", "\xf0\x9f\x98\x80", true}, // one emoji, four bytes
        // A letter without a decomposition is not its base letter.
        {"ø*", "o", false},
        {"ø*", "Øre", true},
        // Bytes that are not UTF-8 count as one U+FFFD each.
        {"*.txt", "\xff\xfe.txt", true},
        {"?.txt", "\xff.txt", true},
        {"a?b", "a\xff" "b", true},
        {"ab", "a\xff" "b", false},
        {"*", "\xff", true},
    };
    for (const auto &c : cases) {
        const QVWildcardPattern pattern(QString::fromUtf8(c.pattern));
        EXPECT_EQ(pattern.matches(std::string_view(c.subject)), c.matches)
            << "pattern " << c.pattern << " subject " << c.subject;
        EXPECT_EQ(pattern.matches(QString::fromUtf8(c.subject.data(), qsizetype(c.subject.size()))), c.matches)
            << "pattern " << c.pattern << " subject " << c.subject << " (as text)";
    }
}

// Patterns with many stars against long subjects that almost match must not
// take exponential time: a backtracking matcher would never finish these.
TEST(QVWildcardPattern, ManyStarsStayLinear)
{
    const std::string as(20000, 'a');
    const QVWildcardPattern stars(QStringLiteral("*a*a*a*a*a*a*a*a*a*a*a*a*b"));
    EXPECT_FALSE(stars.matches(std::string_view(as)));
    EXPECT_TRUE(stars.matches(std::string_view(as + "b")));
    const std::string accented = "é" + as;
    EXPECT_FALSE(stars.matches(std::string_view(accented)));
    EXPECT_TRUE(stars.matches(std::string_view(accented + "B")));
}

TEST(QVWildcardPattern, FoldsToDecomposedLowerCaseWithoutMarks)
{
    EXPECT_EQ(QVFoldForMatching(QStringLiteral("Ÿ Café Å")), QStringLiteral("y cafe a"));
    EXPECT_EQ(QVFoldForMatching(QString::fromUtf8("I\xcc\x87")), QStringLiteral("i"));
}
