#include "platform/QVNameCollator.h"

#include <QCollator>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

static QCollator makeCollator(const QLocale &locale)
{
    QCollator collator {locale};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

static QCollator &threadCollator()
{
    thread_local QCollator collator = [] {
        // The C locale has no collation rules (and no numeric mode): fall
        // back to English ones then.
        QLocale locale = QLocale::system();
        if (locale.language() == QLocale::C)
            locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return makeCollator(locale);
    }();
    return collator;
}

static int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

static int compareBytes(std::string_view a, std::string_view b)
{
    return sign(a.compare(b));
}

static int collate(const QCollator &collator, std::string_view a, std::string_view b)
{
    return sign(collator.compare(QString::fromUtf8(a.data(), qsizetype(a.size())),
                                         QString::fromUtf8(b.data(), qsizetype(b.size()))));
}

// ---------------------------------------------------------------------------
// ASCII names without the collator.
//
// With numeric mode and case-insensitive strength, the collator orders ASCII
// text by one weight per character (letters of either case share one), and
// treats each run of digits as one number: its leading zeros do not count,
// and numbers compare by value. Runs longer than the collator's numeric
// segment (254 digits) are split by it in ways not modelled here; those names
// go to the collator. The table is learnt from the collator itself and then
// checked against it on every string of up to two characters, so a locale
// whose rules do not fit this model (contractions such as "ch", characters
// told apart only by accents) keeps using the collator for everything.

namespace {

constexpr int kUndecided = 2;            // the table cannot answer this pair
constexpr size_t kMaxNumericDigits = 254; // longest digit run compared as one number

struct AsciiTable {
    bool usable = false;
    bool leadingZerosIgnored = false;
    bool knowsAllPrintable = false; // every byte from " " to "~" has a weight
    std::array<uint8_t, 256> weight {}; // by byte; 0: a byte the table cannot decide
};

bool isDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

// Compares the digit runs starting at a[i] and b[j] and moves past them.
int compareNumbers(const AsciiTable &table, std::string_view a, size_t &i, std::string_view b, size_t &j)
{
    size_t endA = i;
    while (endA < a.size() && isDigit(static_cast<unsigned char>(a[endA])))
        ++endA;
    size_t endB = j;
    while (endB < b.size() && isDigit(static_cast<unsigned char>(b[endB])))
        ++endB;
    if (endA - i > kMaxNumericDigits || endB - j > kMaxNumericDigits)
        return kUndecided;
    size_t startA = i;
    while (startA + 1 < endA && a[startA] == '0')
        ++startA;
    size_t startB = j;
    while (startB + 1 < endB && b[startB] == '0')
        ++startB;
    if (!table.leadingZerosIgnored && (startA != i || startB != j))
        return kUndecided;
    i = endA;
    j = endB;
    const size_t lengthA = endA - startA;
    const size_t lengthB = endB - startB;
    if (lengthA != lengthB)
        return lengthA < lengthB ? -1 : 1;
    return sign(std::memcmp(a.data() + startA, b.data() + startB, lengthA));
}

constexpr uint64_t kEveryByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t loadWord(const char *bytes)
{
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Non-zero when one of the eight bytes lies outside " " to "~".
uint64_t hasNonPrintableByte(uint64_t word)
{
    const uint64_t belowSpace = (word - kEveryByte * 0x20) & ~word & kHighBits;
    const uint64_t aboveTilde = ((word + kEveryByte * (0x7f - 0x7e)) | word) & kHighBits;
    return belowSpace | aboveTilde;
}

// Whether every byte is printable ASCII, eight bytes per step; the last
// step overlaps the one before instead of going byte by byte.
bool allPrintable(std::string_view text)
{
    const char *bytes = text.data();
    const size_t size = text.size();
    if (size < 8) {
        uint64_t word = kEveryByte * 'a';
        std::memcpy(&word, bytes, size);
        return !hasNonPrintableByte(word);
    }
    uint64_t outside = 0;
    for (size_t k = 0; k + 8 < size; k += 8)
        outside |= hasNonPrintableByte(loadWord(bytes + k));
    return !(outside | hasNonPrintableByte(loadWord(bytes + size - 8)));
}

bool allDecided(const AsciiTable &table, std::string_view text)
{
    if (table.knowsAllPrintable && allPrintable(text))
        return true;
    bool decided = true;
    for (const char c : text)
        decided &= table.weight[static_cast<unsigned char>(c)] != 0;
    return decided;
}

// Where the two first differ, moved back to the start of a digit run that
// reaches that place: the run is compared as one number.
size_t firstDifference(std::string_view a, std::string_view b)
{
    const size_t common = std::min(a.size(), b.size());
    size_t k = 0;
    while (k + 8 <= common) {
        const uint64_t difference = loadWord(a.data() + k) ^ loadWord(b.data() + k);
        if (difference != 0) {
            const int bit = std::endian::native == std::endian::little ? std::countr_zero(difference)
                                                                       : std::countl_zero(difference);
            k += size_t(bit) / 8;
            break;
        }
        k += 8;
    }
    while (k < common && a[k] == b[k])
        ++k;
    while (k > 0 && isDigit(static_cast<unsigned char>(a[k - 1])))
        --k;
    return k;
}

// The collator puts the empty string first, whatever the other holds.
int compareEmpty(std::string_view a, std::string_view b)
{
    return a.empty() == b.empty() ? 0 : (a.empty() ? -1 : 1);
}

// compareByTable() for two non-empty names made wholly of characters the
// table decides.
int compareDecidedByTable(const AsciiTable &table, std::string_view a, std::string_view b)
{
    // Equal bytes have equal weights, so the shared start can be skipped.
    size_t i = firstDifference(a, b);
    size_t j = i;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = static_cast<unsigned char>(a[i]);
        const unsigned char cb = static_cast<unsigned char>(b[j]);
        if (isDigit(ca) && isDigit(cb)) {
            const int numbers = compareNumbers(table, a, i, b, j);
            if (numbers != 0)
                return numbers;
            continue;
        }
        const uint8_t wa = table.weight[ca];
        const uint8_t wb = table.weight[cb];
        if (wa != wb)
            return wa < wb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}

// -1, 0 or 1 as the collator would answer, or kUndecided. `aDecided` and
// `bDecided` tell whether allDecided() holds for each name.
int compareByTable(const AsciiTable &table, std::string_view a, bool aDecided, std::string_view b, bool bDecided)
{
    if (a.empty() || b.empty())
        return compareEmpty(a, b);
    // Only names made wholly of characters the table knows: anything else
    // could combine with its neighbours in the collator's rules.
    if (!aDecided || !bDecided)
        return kUndecided;
    return compareDecidedByTable(table, a, b);
}

int compareByTable(const AsciiTable &table, std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        return compareEmpty(a, b);
    const bool decided = allDecided(table, a) && allDecided(table, b);
    return compareByTable(table, a, decided, b, decided);
}

// Characters the collator skips entirely cannot be told from their absence
// by one weight each; they stay undecided.
bool isIgnorable(const QCollator &collator, char c)
{
    return collate(collator, std::string("a") + c, "a") == 0;
}

// Every digit run must sit at the same place relative to `c`, whatever its
// value, for one weight to stand for all numbers.
bool numbersSortAlikeAgainst(const QCollator &collator, char c)
{
    static const std::string probes[] = {"0", "9", "10", "73", "74", "99999999",
                                         std::string(kMaxNumericDigits, '9'),
                                         "1" + std::string(kMaxNumericDigits - 1, '0')};
    const std::string other(1, c);
    const int expected = collate(collator, probes[0], other);
    if (expected == 0)
        return false;
    for (const std::string &probe : probes)
        if (collate(collator, probe, other) != expected)
            return false;
    return true;
}

// Ranks the characters (and "a number", standing for every digit run) in
// collator order; characters the collator calls equal share a rank.
void assignWeights(const QCollator &collator, AsciiTable &table)
{
    std::vector<std::string> tokens {"0"};
    for (int c = 1; c < 0x80; ++c)
        if (!isDigit(static_cast<unsigned char>(c)) && !isIgnorable(collator, char(c))
            && numbersSortAlikeAgainst(collator, char(c)))
            tokens.emplace_back(1, char(c));
    std::stable_sort(tokens.begin(), tokens.end(),
                     [&](const std::string &x, const std::string &y) { return collate(collator, x, y) < 0; });
    uint8_t rank = 0;
    for (size_t k = 0; k < tokens.size(); ++k) {
        if (k == 0 || collate(collator, tokens[k - 1], tokens[k]) != 0)
            ++rank;
        const unsigned char c = static_cast<unsigned char>(tokens[k][0]);
        if (isDigit(c))
            for (unsigned char digit = '0'; digit <= '9'; ++digit)
                table.weight[digit] = rank;
        else
            table.weight[c] = rank;
    }
    // A character equal to a number would make the two compare as one
    // character each, which is not how the collator reads a digit run.
    const uint8_t numberRank = table.weight['0'];
    for (int c = 1; c < 0x80; ++c)
        if (!isDigit(static_cast<unsigned char>(c)) && table.weight[c] == numberRank)
            table.weight[c] = 0;
}

// Orders every string of at most two known characters by the table, then
// asks the collator about each neighbouring pair. Agreement on all of them
// means the collator orders the whole set exactly as the table does.
bool agreesWithCollatorOnShortStrings(const QCollator &collator, const AsciiTable &table)
{
    std::vector<char> known;
    for (int c = 1; c < 0x80; ++c)
        if (table.weight[c] != 0)
            known.push_back(char(c));
    std::vector<std::string> strings {""};
    for (const char x : known) {
        strings.emplace_back(1, x);
        for (const char y : known)
            strings.push_back(std::string {x, y});
    }
    for (const std::string &s : strings)
        if (compareByTable(table, s, s) == kUndecided)
            return false;
    std::sort(strings.begin(), strings.end(),
              [&](const std::string &x, const std::string &y) { return compareByTable(table, x, y) < 0; });
    for (size_t k = 1; k < strings.size(); ++k)
        if (compareByTable(table, strings[k - 1], strings[k]) != collate(collator, strings[k - 1], strings[k]))
            return false;
    return true;
}

AsciiTable buildAsciiTable(const QCollator &collator)
{
    AsciiTable table;
    table.leadingZerosIgnored = collate(collator, "01", "1") == 0 && collate(collator, "a007b", "a7b") == 0;
    assignWeights(collator, table);
    table.knowsAllPrintable = true;
    for (int c = 0x20; c <= 0x7e; ++c)
        table.knowsAllPrintable = table.knowsAllPrintable && table.weight[c] != 0;
    table.usable = agreesWithCollatorOnShortStrings(collator, table);
    return table;
}

const AsciiTable &asciiTable()
{
    static const AsciiTable table = buildAsciiTable(threadCollator());
    return table;
}

} // namespace

int QVCompareNamesByCollator(std::string_view a, std::string_view b)
{
    if (a == b)
        return 0;
    const int collated = collate(threadCollator(), a, b);
    return collated != 0 ? collated : compareBytes(a, b);
}

// The answer of the table where it has one (names that weigh the same
// then go by their bytes), else the collator's.
static int settleNames(int byTable, std::string_view a, std::string_view b)
{
    if (byTable != kUndecided)
        return byTable != 0 ? byTable : compareBytes(a, b);
    return QVCompareNamesByCollator(a, b);
}

int QVCompareNames(std::string_view a, std::string_view b)
{
    const AsciiTable &table = asciiTable();
    return settleNames(table.usable ? compareByTable(table, a, b) : kUndecided, a, b);
}

bool QVNameOrderedByTable(std::string_view name)
{
    const AsciiTable &table = asciiTable();
    return table.usable && allDecided(table, name);
}

int QVCompareNamesGivenTable(std::string_view a, bool aByTable, std::string_view b, bool bByTable)
{
    const AsciiTable &table = asciiTable();
    return settleNames(table.usable ? compareByTable(table, a, aByTable, b, bByTable) : kUndecided, a, b);
}

bool QVNameCollatorHasAsciiTable()
{
    return asciiTable().usable;
}

bool QVNameCollatorAsciiTableFits(const QLocale &locale)
{
    return buildAsciiTable(makeCollator(locale)).usable;
}
