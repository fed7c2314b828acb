#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(QVPath, StandardizeIsLexical)
{
    const std::string home = QVHomeDirectory().toStdString();
    const struct {
        const char *in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"/a//b/./c/", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/..", "/"},
        {"a/../b", "a/../b"},
        {"~", home},
        {"~/x", home + "/x"},
        {"/private/tmp", "/private/tmp"},
        {"/a/\xff\xfe/", "/a/\xff\xfe"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVStandardizePath(c.in), c.out) << c.in;
}

// "~" stands for $HOME's own bytes, whatever their encoding.
TEST(QVPath, TildeExpandsToTheHomeBytes)
{
    const std::string saved = QVHomePath();
    for (const std::string home : {"/home/caf\xc3\xa9", "/home/latin1-caf\xe9", "/home/\xff\xfe"}) {
        ::setenv("HOME", home.c_str(), 1);
        EXPECT_EQ(QVHomePath(), home);
        EXPECT_EQ(QVStandardizePath("~"), home);
        EXPECT_EQ(QVStandardizePath("~/Downloads/"), home + "/Downloads");
    }
    ::setenv("HOME", saved.c_str(), 1);
}

TEST(QVPath, ComponentsAndExtensions)
{
    EXPECT_EQ(QVLastPathComponent("/a/b/c"), "c");
    EXPECT_EQ(QVLastPathComponent("/"), "/");
    EXPECT_EQ(QVDeletingLastPathComponent("/a/b/c"), "/a/b");
    EXPECT_EQ(QVDeletingLastPathComponent("/a"), "/");
    EXPECT_EQ(QVAppendPathComponent("/", "x"), "/x");
    EXPECT_EQ(QVAppendPathComponent("/a", "x"), "/a/x");

    const struct {
        const char *name;
        const char *extension;
        bool has;
    } cases[] = {
        {"a.tar.gz", "gz", true},
        {".bashrc", "", false},
        {".config.old", "old", true},
        {"a.", "", true},
        {"README", "", false},
        {"/x.d/README", "", false},
        {"/x/Build.XCARCHIVE", "XCARCHIVE", true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(QVPathExtension(c.name), c.extension) << c.name;
        EXPECT_EQ(QVHasPathExtension(c.name), c.has) << c.name;
    }
}

TEST(QVPath, LowercaseBytes)
{
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"/Users/A/Library/Caches/X.ZIP", "/users/a/library/caches/x.zip"},
        {"\xC3\x89" "T\xC3\x89.JPG", "\xC3\xA9" "t\xC3\xA9.jpg"},// valid UTF-8: É becomes é
        {"A\xFF\xC3" "B.TXT", "a\xFF\xC3" "b.txt"},// invalid UTF-8: bytes kept, ASCII folded
        {"@AZ[`az{\x7F", "@az[`az{\x7F"},// only A to Z change
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVLowercaseBytes(c.in), c.out) << c.in;
}

TEST(QVPath, EqualOrBelow)
{
    EXPECT_TRUE(QVPathIsEqualOrBelow("/a/b", "/a"));
    EXPECT_TRUE(QVPathIsEqualOrBelow("/a", "/a"));
    EXPECT_FALSE(QVPathIsEqualOrBelow("/ab", "/a"));
    EXPECT_TRUE(QVPathIsEqualOrBelow("/x", "/"));
    EXPECT_FALSE(QVPathIsEqualOrBelow("/x", ""));
}
