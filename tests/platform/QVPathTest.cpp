/*
 * Checks the byte-level path helpers: lexical standardizing with tilde expansion from $HOME,
 * splitting into components and extensions, ASCII-only lowercasing, the equal-or-below test, and
 * rewriting ill-formed UTF-8 with U+FFFD. Each case table is run through the function under test,
 * and the input is printed when an expectation fails.
 */
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>

// No case touches the filesystem: .. is folded against the text, /.. stops at /, and a relative
// path with .. is left as it is.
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
    // HOME is changed inside the loop and set back after it. A failed EXPECT does not stop the
    // test, so the restore still runs.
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

    // An extension is what follows the last dot of the last component, with its case kept. A
    // single leading dot marks a hidden name, not an extension. A trailing dot gives an empty
    // extension that still counts.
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
    // /ab is not below /a because the match ends at a component boundary, and an empty base holds
    // nothing.
    EXPECT_FALSE(QVPathIsEqualOrBelow("/ab", "/a"));
    EXPECT_TRUE(QVPathIsEqualOrBelow("/x", "/"));
    EXPECT_FALSE(QVPathIsEqualOrBelow("/x", ""));
}

// Exports write names as well-formed UTF-8: each byte outside a
// well-formed sequence becomes U+FFFD, exactly as Qt decodes it for display.
TEST(QVPath, AppendValidUtf8ReplacesEachInvalidByte)
{
    // The three bytes that U+FFFD takes in UTF-8.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\xFF" "b", "a" + fffd + "b"},
        {"latin1-caf\xE9", "latin1-caf" + fffd},
        {"\xE2\x82", fffd + fffd},                    // cut short at the end
        {"\xE2\x82x", fffd + fffd + "x"},             // cut short before ASCII
        {"\xC0\xAF", fffd + fffd},                    // overlong "/"
        {"\xE0\x80\xAF", fffd + fffd + fffd},         // overlong three-byte form
        {"\xED\xA0\x80", fffd + fffd + fffd},         // a surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd}, // above U+10FFFF
        {"\x80\xBF", fffd + fffd},                    // lone continuation bytes
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    for (const auto &c : cases) {
        // Starting from a prefix checks that the call appends rather than replaces.
        std::string out = "prefix:";
        QVAppendValidUtf8(out, c.in);
        EXPECT_EQ(out, "prefix:" + c.out) << c.in;
        EXPECT_TRUE(QVIsValidUtf8(out)) << c.in;
        // Qt's own decode and re-encode must give the same bytes as each expected output.
        const QByteArray viaQt = QString::fromUtf8(c.in.data(), qsizetype(c.in.size())).toUtf8();
        EXPECT_EQ(c.out, QVFromByteArray(viaQt)) << c.in;
    }
}
