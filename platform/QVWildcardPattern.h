#pragma once
// A wildcard pattern compared as the user expects of a file name filter:
// "*" matches any run of characters ("/" included), "?" exactly one
// character, the whole subject must match, and case and diacritics are
// ignored (both sides are decomposed, stripped of non-spacing marks and
// case-folded). Prepared once, matched many times; thread-safe to match.

#include <QString>

#include <string_view>

class QVWildcardPattern {
public:
    explicit QVWildcardPattern(const QString &pattern);
    // The subject as bytes (UTF-8; invalid sequences count as U+FFFD).
    bool matches(std::string_view subject) const;
    bool matches(const QString &subject) const;
    const QString &pattern() const { return original_; }

private:
    QString original_;
    QString folded_; // normalized pattern
};

// The normal form both sides are compared in.
QString QVFoldForMatching(const QString &text);
