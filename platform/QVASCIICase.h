#pragma once
// Case folding of the ASCII letters alone: every other byte (or character)
// is kept as it is. The order is SQLite's NOCASE collation, so names sorted
// here and in a query agree.

#include <string>
#include <string_view>

// 'A'..'Z' become 'a'..'z'; any other value is returned unchanged. Works on
// bytes and on code points alike.
template <typename Character>
constexpr Character QVASCIILower(Character c)
{
    return (c >= Character('A') && c <= Character('Z')) ? Character(c + ('a' - 'A')) : c;
}

// `bytes` with its ASCII letters lower-cased.
std::string QVASCIILowercase(std::string_view bytes);

// Whether the two are equal once their ASCII letters are folded.
bool QVEqualIgnoringASCIICase(std::string_view a, std::string_view b);

// Whether `a` sorts before `b` with ASCII letters folded, bytes compared as
// unsigned values (SQLite's NOCASE order).
bool QVLessIgnoringASCIICase(std::string_view a, std::string_view b);
