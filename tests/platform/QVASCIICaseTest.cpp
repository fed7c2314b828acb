#include "platform/QVASCIICase.h"

#include <gtest/gtest.h>

TEST(QVASCIICase, FoldsOnlyASCIILettersInSQLiteNocaseOrder)
{
    EXPECT_EQ(QVASCIILowercase("ReadMe.TXT \xC3\x89t\xC3\xA9"), "readme.txt \xC3\x89t\xC3\xA9");
    EXPECT_EQ(QVASCIILower(U'Q'), U'q');
    EXPECT_EQ(QVASCIILower(U'\u00C9'), U'\u00C9');

    const struct {
        const char *a;
        const char *b;
        bool equal;
        bool less; // a before b
    } cases[] = {
        {"ABC", "abc", true, false},
        {".DS_Store", ".ds_store", true, false},
        {"\xC3\x89", "\xC3\xA9", false, true}, // É and é are not ASCII letters
        {"_", "A", false, true},                // "A" folds to "a", which follows "_"
        {"Z", "\xC3\xA9", false, true},         // bytes compare as unsigned values
        {"ab", "ABC", false, true},
        {"", "a", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " | " + c.b);
        EXPECT_EQ(QVEqualIgnoringASCIICase(c.a, c.b), c.equal);
        EXPECT_EQ(QVLessIgnoringASCIICase(c.a, c.b), c.less);
        EXPECT_EQ(QVLessIgnoringASCIICase(c.b, c.a), !c.equal && !c.less);
    }
}
