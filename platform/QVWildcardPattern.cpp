#include "platform/QVWildcardPattern.h"

#include "platform/QVASCIICase.h"

#include <QChar>
#include <QList>

#include <algorithm>
#include <cstdint>

// Text in the form patterns are compared in: canonical decomposition, then
// without non-spacing marks (the diacritics), then case-folded.
QString QVFoldForMatching(const QString &text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString stripped;
    stripped.reserve(decomposed.size());
    const qsizetype length = decomposed.size();
    for (qsizetype i = 0; i < length; ++i) {
        const QChar unit = decomposed.at(i);
        if (unit.isHighSurrogate() && i + 1 < length && decomposed.at(i + 1).isLowSurrogate()) {
            const char32_t codePoint = QChar::surrogateToUcs4(unit, decomposed.at(i + 1));
            if (QChar::category(codePoint) != QChar::Mark_NonSpacing) {
                stripped.append(unit);
                stripped.append(decomposed.at(i + 1));
            }
            ++i;
            continue;
        }
        if (unit.category() != QChar::Mark_NonSpacing)
            stripped.append(unit);
    }
    return stripped.toCaseFolded();
}

static std::u32string codePointsOf(const QString &text)
{
    const QList<uint> ucs4 = text.toUcs4();
    return std::u32string(ucs4.begin(), ucs4.end());
}

static bool isAscii(std::string_view bytes)
{
    unsigned char any = 0;
    for (const char byte : bytes)
        any |= static_cast<unsigned char>(byte);
    return any < 0x80;
}


// The whole subject against the whole pattern. Greedy: on a mismatch after
// a "*", that star takes one more character and matching resumes right
// after it. Only the last star needs revisiting, so the work is bounded by
// pattern length times subject length, never exponential.
template <typename PatternChar, typename SubjectChar, typename Fold>
static bool globMatch(const PatternChar *pattern, size_t patternLength,
                      const SubjectChar *subject, size_t subjectLength, Fold fold)
{
    size_t p = 0;
    size_t s = 0;
    size_t starAt = SIZE_MAX;
    size_t resumeAt = 0;
    while (s < subjectLength) {
        if (p < patternLength && pattern[p] == PatternChar('*')) {
            starAt = p++;
            resumeAt = s;
        } else if (p < patternLength
                   && (pattern[p] == PatternChar('?') || char32_t(pattern[p]) == fold(subject[s]))) {
            ++p;
            ++s;
        } else if (starAt != SIZE_MAX) {
            p = starAt + 1;
            s = ++resumeAt;
        } else {
            return false;
        }
    }
    while (p < patternLength && pattern[p] == PatternChar('*'))
        ++p;
    return p == patternLength;
}

// The same, with the parts before the first star and after the last one
// (which must sit at the subject's two ends) checked directly first: most
// filters are a name or a "*.ext", settled by a few characters at one end.
template <typename PatternChar, typename SubjectChar, typename Fold>
static bool anchoredGlobMatch(const PatternChar *pattern, size_t patternLength, size_t firstStar, size_t lastStar,
                              size_t literalCount, const SubjectChar *subject, size_t subjectLength, Fold fold)
{
    if (subjectLength < literalCount)
        return false;
    auto same = [&](size_t p, size_t s) {
        return pattern[p] == PatternChar('?') || char32_t(pattern[p]) == fold(subject[s]);
    };
    if (firstStar == patternLength) { // no star: one character each
        if (subjectLength != patternLength)
            return false;
        for (size_t k = 0; k < patternLength; ++k)
            if (!same(k, k))
                return false;
        return true;
    }
    const size_t tailLength = patternLength - lastStar - 1;
    for (size_t k = 0; k < firstStar; ++k)
        if (!same(k, k))
            return false;
    for (size_t k = 0; k < tailLength; ++k)
        if (!same(lastStar + 1 + k, subjectLength - tailLength + k))
            return false;
    return globMatch(pattern + firstStar, lastStar - firstStar + 1, subject + firstStar,
                     subjectLength - firstStar - tailLength, fold);
}

QVWildcardPattern::QVWildcardPattern(const QString &pattern)
    : original_(pattern)
    , folded_(codePointsOf(QVFoldForMatching(pattern)))
{
    bool ascii = true;
    for (const char32_t c : folded_)
        ascii = ascii && c < 0x80;
    if (ascii)
        asciiFolded_.assign(folded_.begin(), folded_.end());
    else
        needsNonAscii_ = true;
    const size_t first = folded_.find(U'*');
    firstStar_ = first == std::u32string::npos ? folded_.size() : first;
    const size_t last = folded_.rfind(U'*');
    lastStar_ = last == std::u32string::npos ? folded_.size() : last;
    literalCount_ = folded_.size() - size_t(std::count(folded_.begin(), folded_.end(), U'*'));
}

std::optional<QVWildcardPattern> QVWildcardPattern::forNameQuery(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const bool wildcards = text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
    return QVWildcardPattern(wildcards ? text : QLatin1Char('*') + text + QLatin1Char('*'));
}

bool QVWildcardPattern::matchesFolded(const std::u32string &foldedSubject) const
{
    return anchoredGlobMatch(folded_.data(), folded_.size(), firstStar_, lastStar_, literalCount_,
                             foldedSubject.data(), foldedSubject.size(), [](char32_t c) { return c; });
}

// An ASCII subject is its own decomposition, has no marks, and folds to
// lower case, so it is folded on the fly without building a string.
bool QVWildcardPattern::matchesAscii(std::string_view asciiSubject) const
{
    if (needsNonAscii_)
        return false;
    return anchoredGlobMatch(asciiFolded_.data(), asciiFolded_.size(), firstStar_, lastStar_, literalCount_,
                             asciiSubject.data(), asciiSubject.size(),
                             [](char c) { return QVASCIILower(char32_t(static_cast<unsigned char>(c))); });
}

bool QVWildcardPattern::matches(std::string_view subject) const
{
    if (isAscii(subject))
        return matchesAscii(subject);
    const QString text = QString::fromUtf8(subject.data(), qsizetype(subject.size()));
    return matchesFolded(codePointsOf(QVFoldForMatching(text)));
}

bool QVWildcardPattern::matches(const QString &subject) const
{
    return matchesFolded(codePointsOf(QVFoldForMatching(subject)));
}
