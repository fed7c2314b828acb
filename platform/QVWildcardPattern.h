#pragma once
// A wildcard pattern compared as the user expects of a file name filter:
// "*" matches any run of characters ("/" included), "?" exactly one
// character, the whole subject must match, and case and diacritics are
// ignored (both sides are decomposed, stripped of non-spacing marks and
// case-folded). Prepared once, matched many times; thread-safe to match.

#include <QString>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class QVWildcardPattern {
public:
    explicit QVWildcardPattern(const QString &pattern);
    // The pattern of a name search as the user typed it: white space
    // trimmed; text holding "*" or "?" must match the whole name, other
    // text may match anywhere in it ("report" finds "Q3 Report.pdf"). None
    // for text that is blank once trimmed.
    static std::optional<QVWildcardPattern> forNameQuery(const QString &typed);
    // The subject as bytes (UTF-8; invalid sequences count as U+FFFD).
    bool matches(std::string_view subject) const;
    bool matches(const QString &subject) const;
    const QString &pattern() const { return original_; }

private:
    bool matchesFolded(const std::u32string &foldedSubject) const;
    bool matchesAscii(std::string_view asciiSubject) const;

    QString original_;
    std::u32string folded_;  // normalized pattern, one element per code point
    std::string asciiFolded_; // the same when every code point is ASCII
    // Whether the pattern needs a non-ASCII character in the subject, so no
    // ASCII subject can match it.
    bool needsNonAscii_ = false;
    // Where the first and last "*" are (the length when there is none), and
    // how many characters a subject needs at least.
    size_t firstStar_ = 0;
    size_t lastStar_ = 0;
    size_t literalCount_ = 0;
};

// The normal form both sides are compared in.
QString QVFoldForMatching(const QString &text);
