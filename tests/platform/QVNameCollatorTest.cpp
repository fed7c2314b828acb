#include "platform/QVNameCollator.h"

#include "platform/QVDispatch.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

namespace {

int sign(int value)
{
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

// Names built to hit what the ASCII table has to get right: digit runs with
// and without leading zeros, mixed case, punctuation, spaces, long numbers,
// and now and then a character only the collator can judge.
class NameGenerator {
public:
    explicit NameGenerator(unsigned seed) : random_(seed) {}

    std::string name()
    {
        std::string result;
        const int parts = pick(1, 5);
        for (int k = 0; k < parts; ++k)
            appendPart(result);
        return result;
    }

    // A name close to `other`, so that comparisons get past the first bytes.
    std::string neighbour(const std::string &other)
    {
        std::string result = other.substr(0, size_t(pick(0, int(other.size()))));
        switch (pick(0, 3)) {
        case 0: appendPart(result); break;
        case 1: result.append(1, flipCase(other.empty() ? 'a' : other.back())); break;
        case 2: result.append(std::string(size_t(pick(1, 3)), '0')).append(digits(pick(1, 4))); break;
        default: result.append(other.substr(result.size()));
                 if (!result.empty()) result[size_t(pick(0, int(result.size()) - 1))] = flipCase(result.back());
        }
        return result;
    }

private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

    static char flipCase(char c)
    {
        if (c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
        if (c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
        return c;
    }

    std::string digits(int count)
    {
        std::string run;
        for (int k = 0; k < count; ++k)
            run.push_back(char('0' + pick(0, 9)));
        return run;
    }

    void appendPart(std::string &out)
    {
        static const std::string letters = "abcdefxyzABCDEFXYZ";
        static const std::string punctuation = " ._-~!#$%&'()+,;=@[]^`{}";
        switch (pick(0, 9)) {
        case 0: case 1: case 2:
            for (int k = pick(1, 4); k > 0; --k) out.push_back(letters[size_t(pick(0, int(letters.size()) - 1))]);
            break;
        case 3: case 4: out.append(digits(pick(1, 3))); break;
        case 5: out.append(std::string(size_t(pick(1, 3)), '0')).append(digits(pick(0, 2))); break;
        case 6: out.push_back(punctuation[size_t(pick(0, int(punctuation.size()) - 1))]); break;
        case 7: out.push_back(char(pick(0x20, 0x7e))); break;
        case 8: out.append(pick(0, 9) == 0 ? digits(pick(250, 260)) : digits(pick(8, 30))); break;
        default: {
            static const char *const rare[] = {"é", "E\xcc\x81", "\xff", "\t", "\n", "\x7f", "\x01", "ß", "Å"};
            if (pick(0, 3) == 0)
                out.append(rare[pick(0, 8)]);
            else
                out.push_back(char(pick(0x20, 0x7e)));
        }
        }
    }

    std::mt19937 random_;
};

} // namespace

// A list of plain ASCII names, which the collator's fast path answers
// whenever the system's rules allow it, comes out in file-browser order.
TEST(QVNameCollator, SortsAsciiNamesInFileBrowserOrder)
{
    const std::vector<std::string> expected{
        "",       " space",  "_build", "-dash",   "0",        "00",        "1 file",  "2",      "007",
        "7",      "9",       "10",     "a",       "A b",      "a.txt",     "a9c",     "a10b",   "abc",
        "ABD",    "Apple",   "apple2", "apple10", "file01",   "file1",     "file01b", "File2",  "file9",
        "file10", "README",  "readme", "Zebra",   "zebra 2",
    };
    std::vector<std::string> shuffled = expected;
    std::mt19937 random(42);
    for (int round = 0; round < 5; ++round) {
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        std::vector<std::string> sorted = shuffled;
        std::sort(sorted.begin(), sorted.end(),
                  [](const std::string &a, const std::string &b) { return QVCompareNames(a, b) < 0; });
        EXPECT_EQ(sorted, expected);
    }
}

TEST(QVNameCollator, OrdersNamesAsAFileBrowserDoes)
{
    const struct {
        const char *a;
        const char *b;
        int order;
    } cases[] = {
        {"file2", "file10", -1},
        {"file10", "file9", 1},
        {"File2", "file10", -1},
        {"a10b", "a9c", 1},
        {"2024-01-02", "2024-1-3", -1},
        {"report", "REPORT", 1},   // collate equal: bytes decide, "R" < "r"
        {"abc", "ABD", -1},
        {"Zebra", "apple", 1},
        {"file01", "file1", -1},   // collate equal: bytes decide, "0" < "1"
        {"file01b", "file1a", 1},  // the number ties, then the letters decide
        {"file007", "file7", -1},
        {"00", "0", 1},             // collate equal: the shorter bytes first
        {"a b", "ab", -1},         // space before letters
        {"_a", "a", -1},           // punctuation before letters
        {"_", "0", -1},            // punctuation before digits
        {"9", "a", -1},            // digits before letters
        {"a", "a.txt", -1},
        {"readme", "readme", 0},
        {"", "a", -1},
        {"é", "f", -1},            // not ASCII: the collator answers
        {"e", "é", -1},
        {"\xff", "\xfe", 1},       // both U+FFFD: bytes decide
    };
    for (const auto &c : cases) {
        EXPECT_EQ(sign(QVCompareNames(c.a, c.b)), c.order) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(QVCompareNames(c.b, c.a)), -c.order) << c.b << " vs " << c.a;
        EXPECT_EQ(sign(QVCompareNamesByCollator(c.a, c.b)), c.order) << c.a << " vs " << c.b << " (collator)";
    }
}

TEST(QVNameCollator, AsciiTableAgreesWithTheCollator)
{
    NameGenerator generator(20240611);
    std::vector<std::string> names;
    for (int k = 0; k < 200000; ++k) {
        const std::string a = names.empty() || k % 2 == 0 ? generator.name() : generator.neighbour(names.back());
        names.push_back(a);
    }
    int disagreements = 0;
    for (size_t k = 1; k < names.size(); ++k) {
        const std::string &a = names[k - 1];
        const std::string &b = names[k];
        const int fast = sign(QVCompareNames(a, b));
        const int reference = sign(QVCompareNamesByCollator(a, b));
        if (fast != reference && ++disagreements <= 20)
            ADD_FAILURE() << "\"" << a << "\" vs \"" << b << "\": " << fast << ", collator " << reference;
        // The same answers when whether the table orders each name is
        // found beforehand, as a sort does.
        const int known = sign(QVCompareNamesGivenTable(a, QVNameOrderedByTable(a), b, QVNameOrderedByTable(b)));
        if (known != reference && ++disagreements <= 20)
            ADD_FAILURE() << "\"" << a << "\" vs \"" << b << "\": " << known << " given the table's reach, collator "
                          << reference;
    }
    EXPECT_EQ(disagreements, 0);

    // Sorting a list gives the same order either way.
    std::vector<std::string> sample(names.begin(), names.begin() + 20000);
    std::vector<std::string> byCollator = sample;
    std::sort(sample.begin(), sample.end(),
              [](const std::string &a, const std::string &b) { return QVCompareNames(a, b) < 0; });
    std::sort(byCollator.begin(), byCollator.end(),
              [](const std::string &a, const std::string &b) { return QVCompareNamesByCollator(a, b) < 0; });
    EXPECT_EQ(sample, byCollator);
}

// Every pool thread has a collator of its own and gets the same answers.
TEST(QVNameCollator, SameAnswersOnEveryThread)
{
    NameGenerator generator(7);
    std::vector<std::string> names;
    for (int k = 0; k < 4000; ++k)
        names.push_back(generator.name());
    std::vector<int> expected;
    for (size_t k = 1; k < names.size(); ++k)
        expected.push_back(sign(QVCompareNamesByCollator(names[k - 1], names[k])));
    std::atomic<int> mismatches {0};
    for (int task = 0; task < 8; ++task)
        QVDispatchUserInitiated([&] {
            for (size_t k = 1; k < names.size(); ++k)
                if (sign(QVCompareNames(names[k - 1], names[k])) != expected[k - 1])
                    ++mismatches;
        });
    QVUserInitiatedPool()->waitForDone();
    EXPECT_EQ(mismatches.load(), 0);
}

// The checks behind the table must turn it down for rules that treat some
// ASCII letters as one (Czech "ch" after "h", Danish "aa" as "å",
// Hungarian "cs"), and accept rules that order ASCII like English.
TEST(QVNameCollator, AsciiTableOnlyForRulesItFits)
{
    const struct {
        QLocale::Language language;
        QLocale::Territory territory;
        bool fits;
    } cases[] = {
        {QLocale::English, QLocale::UnitedStates, true},
        {QLocale::German, QLocale::Germany, true},
        {QLocale::French, QLocale::France, true},
        {QLocale::Czech, QLocale::CzechRepublic, false},
        {QLocale::Slovak, QLocale::Slovakia, false},
        {QLocale::Danish, QLocale::Denmark, false},
        {QLocale::Hungarian, QLocale::Hungary, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVNameCollatorAsciiTableFits(QLocale(c.language, c.territory)), c.fits)
            << QLocale(c.language, c.territory).name().toStdString();
}
