/*
 * Implements ASCII-only lowercasing, equality and ordering over string views, all built on
 * QVASCIILower.
 */
#include "platform/QVASCIICase.h"

#include <algorithm>

namespace {

unsigned char foldedByte(char c)
{
    // The cast to unsigned char comes first, so bytes 0x80 and above compare as large values,
    // after every ASCII byte, rather than as negative chars.
    return QVASCIILower(static_cast<unsigned char>(c));
}

} // namespace

std::string QVASCIILowercase(std::string_view bytes)
{
    std::string result(bytes);
    for (char &c : result)
        c = QVASCIILower(c);
    return result;
}

bool QVEqualIgnoringASCIICase(std::string_view a, std::string_view b)
{
    // The sizes are compared first because std::equal with three iterators reads b for as many
    // bytes as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return foldedByte(x) == foldedByte(y); });
}

bool QVLessIgnoringASCIICase(std::string_view a, std::string_view b)
{
    // A prefix sorts before its longer forms, so "ab" comes before "AbC".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return foldedByte(x) < foldedByte(y); });
}
