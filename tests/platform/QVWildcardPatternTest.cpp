#include "platform/QVWildcardPattern.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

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

// The textbook table of "pattern prefix i matches subject prefix j", one
// character per byte: slow, but plainly right.
static bool referenceMatch(const std::string &pattern, const std::string &subject)
{
    std::vector<std::vector<char>> match(pattern.size() + 1, std::vector<char>(subject.size() + 1, 0));
    match[0][0] = 1;
    for (size_t i = 1; i <= pattern.size(); ++i)
        for (size_t j = 0; j <= subject.size(); ++j) {
            const char p = pattern[i - 1];
            if (p == '*')
                match[i][j] = match[i - 1][j] || (j > 0 && match[i][j - 1]);
            else
                match[i][j] = j > 0 && match[i - 1][j - 1] && (p == '?' || p == subject[j - 1]);
        }
    return match[pattern.size()][subject.size()];
}

// Random short patterns and subjects over a tiny alphabet, so that stars,
// question marks and near misses meet in every arrangement; the accented
// variant takes the path for subjects that are not ASCII.
TEST(QVWildcardPattern, AgreesWithAReferenceMatcher)
{
    std::mt19937 random(42);
    auto text = [&](const char *alphabet, int maxLength) {
        std::string result;
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        const size_t letters = std::char_traits<char>::length(alphabet);
        for (int k = 0; k < length; ++k)
            result.push_back(alphabet[std::uniform_int_distribution<size_t>(0, letters - 1)(random)]);
        return result;
    };
    for (int round = 0; round < 20000; ++round) {
        const std::string pattern = text("ab*?", 7);
        const std::string subject = text("ab", 9);
        const bool expected = referenceMatch(pattern, subject);
        const QVWildcardPattern prepared(QString::fromLatin1(pattern.c_str()));
        ASSERT_EQ(prepared.matches(std::string_view(subject)), expected) << pattern << " / " << subject;
        // The same with "b" spelled as an accented capital in the subject.
        QString accented = QString::fromLatin1(subject.c_str());
        accented.replace(QLatin1Char('b'), QString::fromUtf8("B\xcc\x81"));
        ASSERT_EQ(prepared.matches(std::string_view(accented.toUtf8().toStdString())), expected)
            << pattern << " / " << accented.toStdString();
    }
}

TEST(QVWildcardPattern, FoldsToDecomposedLowerCaseWithoutMarks)
{
    EXPECT_EQ(QVFoldForMatching(QStringLiteral("Ÿ Café Å")), QStringLiteral("y cafe a"));
    EXPECT_EQ(QVFoldForMatching(QString::fromUtf8("I\xcc\x87")), QStringLiteral("i"));
}
