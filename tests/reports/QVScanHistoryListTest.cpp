// What the Scan History window lists: the change of each scan since the
// previous scan of its location, the summary, the problems met, and the
// load from a real History folder (current rows, the 200-row cap).

#include "support/QVScanFilesFixture.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDateFormat.h"
#include "reports/QVScanHistoryList.h"
#include "store/QVScanStoreTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>

namespace qvtest {
namespace {

// Decreases in expected change texts start with this minus sign, and scans with no earlier scan of
// their location show the em dash.
const QString minus = QStringLiteral("\u2212");
const QString dash = QStringLiteral("\u2014");

// Builds a metadata-only entry at schema version 3; the location's name is the last component of
// its path.
QVScanHistoryEntry entry(const std::string &url, const std::string &location, double date, int64_t size)
{
    QVScanHistoryEntry made;
    made.url = url;
    made.metadata.locationPath = location;
    made.metadata.locationName = QVLastPathComponent(location);
    made.metadata.scanDate = date;
    made.metadata.logicalSize = size;
    made.metadata.schemaVersion = 3;
    return made;
}

// Pairs the change text with its two flags so a whole column can be compared at once. PrintTo lets
// gtest show a mismatch as the quoted text followed by its flags.
struct ChangeText {
    QString change;
    bool positive;
    bool neutral;
    bool operator==(const ChangeText &) const = default;
};

void PrintTo(const ChangeText &text, std::ostream *out)
{
    *out << '"' << text.change.toStdString() << '"' << (text.positive ? " positive" : "")
         << (text.neutral ? " neutral" : "");
}

TEST(QVScanHistoryList, ComparesEachScanWithThePreviousScanOfItsLocation)
{
    const std::vector<QVScanHistoryEntry> entries = {
        entry("/h/9-a.sqlite", "/srv/a", 9000, 300),
        entry("/h/8-b.sqlite", "/srv/b", 8000, 50),
        // A second copy of the scan above (its date read back a little
        // apart): never its previous scan.
        entry("/h/7-a.sqlite", "/srv/a/", 8999.6, 999),
        entry("/h/6-a.sqlite", "/srv/a", 6000, 100),
        entry("/h/5-a.sqlite", "/srv/a", 5000, 100),
        entry("/h/4-b.sqlite", "/srv/b", 4000, 70),
        // A disk scan holding the folder is another location.
        entry("/h/3-root.sqlite", "/", 3000, 100000),
    };
    const QVScanHistoryList list = QVBuildScanHistoryList(entries, false, {});
    std::vector<ChangeText> changes;
    for (const QVScanHistoryRow &row : list.rows)
        changes.push_back({row.change, row.positive, row.neutral});
    // 9-a compares with 6-a (300 − 100 = +200), skipping 7-a, which lies only 0.4 s away. 8-b
    // compares with 4-b (50 − 70 = −20). 7-a compares with 6-a (999 − 100 = +899). 6-a against 5-a
    // is an equal 100, shown neutral as "Zero KB". 5-a, 4-b and the "/" scan have no earlier scan
    // of their location.
    EXPECT_EQ(changes, (std::vector<ChangeText>{
                           {QStringLiteral("+200 B"), true, false},
                           {minus + QStringLiteral("20 B"), false, false},
                           {QStringLiteral("+899 B"), true, false},
                           {QStringLiteral("Zero KB"), false, true},
                           {dash, false, true},
                           {dash, false, true},
                           {dash, false, true},
                       }));
    ASSERT_EQ(list.rows.size(), entries.size());
    EXPECT_EQ(list.rows[0].location, QStringLiteral("a"));
    EXPECT_EQ(list.rows[0].size, QStringLiteral("300 B"));
    EXPECT_EQ(list.rows[0].date, QVFormatMediumDateShortTime(9000));
    // 7-a was stored as "/srv/a/", yet its row holds the path without the trailing slash.
    EXPECT_EQ(list.rows[2].locationPath, "/srv/a") << "kept standardized";
    EXPECT_EQ(list.rows[6].archiveURL, "/h/3-root.sqlite");
    EXPECT_EQ(list.summaryValue, QStringLiteral("300 B"));
    // The summary takes its value and date from the first, newest row and counts every entry.
    EXPECT_EQ(list.summaryDetail, QStringLiteral("Latest of 7 retained scans \u2022 ") + QVFormatMediumDateShortTime(9000));
}

TEST(QVScanHistoryList, SummarisesNoneOneOrManyScansAndWhatCouldNotBeRead)
{
    const QVError unreadable{QString::fromLatin1(QVSQLiteErrorDomain), 26,
                             QStringLiteral("Read scan metadata: file is not a database")};
    const QVError conversion{QStringLiteral("com.tamberlow.Quorvane.Archive"), 3,
                             QStringLiteral("The archive is damaged")};
    const QString oneDate = QVFormatMediumDateShortTime(1000);
    const std::vector<QVScanHistoryEntry> one = {entry("/h/1-a.sqlite", "/srv/a", 1000, 4096)};
    struct Case {
        const char *name;
        std::vector<QVScanHistoryEntry> entries;
        bool scoped;
        QVScanHistoryProblems problems;
        QString value;
        QString detail;
    };
    // Problems are an unreadable count, that error and a conversion error. A nonzero error with a
    // count of 0 is still reported as one database. An error with empty text reads "Unknown
    // database error". Clauses follow the base text in that order, each after a bullet.
    const Case cases[] = {
        {"nothing, for all locations", {}, false, {}, QStringLiteral("No scans"),
         QStringLiteral("Completed scans will appear here automatically.")},
        {"nothing, for one location", {}, true, {}, QStringLiteral("No scans"),
         QStringLiteral("No retained scans exist for this location yet.")},
        {"one scan", one, true, {}, QStringLiteral("4.1 KB"),
         QStringLiteral("Latest of 1 retained scan \u2022 ") + oneDate},
        {"three unreadable databases", one, false, {3, unreadable, std::nullopt}, QStringLiteral("4.1 KB"),
         QStringLiteral("Latest of 1 retained scan \u2022 ") + oneDate
             + QStringLiteral(" \u2022 3 unreadable scan databases were skipped: Read scan metadata: file is not a database")},
        {"an error counted as none", {}, false, {0, unreadable, std::nullopt}, QStringLiteral("No scans"),
         QStringLiteral("Completed scans will appear here automatically. \u2022 1 unreadable scan database was "
                        "skipped: Read scan metadata: file is not a database")},
        {"an error without a text", {}, false, {1, QVError{QStringLiteral("x"), 1, QString()}, std::nullopt},
         QStringLiteral("No scans"),
         QStringLiteral("Completed scans will appear here automatically. \u2022 1 unreadable scan database was "
                        "skipped: Unknown database error")},
        // A legacy scan that failed to convert is no unreadable database.
        {"a failed conversion", one, false, {0, std::nullopt, conversion}, QStringLiteral("4.1 KB"),
         QStringLiteral("Latest of 1 retained scan \u2022 ") + oneDate
             + QStringLiteral(" \u2022 a legacy scan could not be converted: The archive is damaged")},
        {"both", {}, true, {2, unreadable, conversion}, QStringLiteral("No scans"),
         QStringLiteral("No retained scans exist for this location yet. \u2022 2 unreadable scan databases were "
                        "skipped: Read scan metadata: file is not a database \u2022 a legacy scan could not be "
                        "converted: The archive is damaged")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QVScanHistoryList list = QVBuildScanHistoryList(c.entries, c.scoped, c.problems);
        EXPECT_EQ(list.summaryValue, c.value);
        EXPECT_EQ(list.summaryDetail, c.detail);
    }
}

class ScanHistoryLoad : public ::testing::Test {
protected:
    // QVScanHistoryFiles::historyDirectory() is called once as each test's fixture is built,
    // before any scan file is written.
    ScanHistoryLoad() { QVScanHistoryFiles::historyDirectory(); }
    std::string file(const std::string &name) const { return data.history() + "/" + name; }
    QVScanHistoryList load(const std::string &scope, std::optional<std::string> currentURL = std::nullopt,
                           std::optional<double> currentDate = std::nullopt) const
    {
        // An empty scope lists every location. The optional URL and date name the scan on show,
        // against which rows are marked current.
        return QVLoadScanHistory({data.history(), scope, std::move(currentURL), currentDate});
    }
    DataFolder data;
};

// The scan on show is its own file, or any copy of it whose date lies less
// than a second from its own; opened for every location, only its file.
TEST_F(ScanHistoryLoad, MarksTheCopiesOfTheScanOnShowCurrent)
{
    // Offsets from shown: 6-a is +1.5 s and 1-a is −1.5 s, both outside the one-second window. 5-a
    // and 3-a, at ±0.5 s, fall inside it. 4-a is an hour off but is the own file. The expected
    // rows keep 4-a ahead of 3-a and 1-a despite its earlier date.
    constexpr double shown = 1700000000.5;
    writeScanFile(file("6-a.sqlite"), "/srv/a", shown + 1.5);
    writeScanFile(file("5-a.sqlite"), "/srv/a", shown + 0.5);
    const std::string own = writeScanFile(file("4-a.sqlite"), "/srv/a", shown - 3600);
    writeScanFile(file("3-a.sqlite"), "/srv/a", shown - 0.5);
    writeScanFile(file("2-b.sqlite"), "/srv/b", shown);
    writeScanFile(file("1-a.sqlite"), "/srv/a", shown - 1.5);
    struct Case {
        const char *name;
        std::string scope;
        std::optional<std::string> url;
        std::optional<double> date;
        std::vector<std::pair<std::string, bool>> rows;
    };
    const Case cases[] = {
        {"for the location, by file and by date", "/srv/a", own, shown,
         {{"6-a.sqlite", false}, {"5-a.sqlite", true}, {"4-a.sqlite", true}, {"3-a.sqlite", true}, {"1-a.sqlite", false}}},
        {"for the location, by date alone (a scan not read from History)", "/srv/a", data.cache(), shown,
         {{"6-a.sqlite", false}, {"5-a.sqlite", true}, {"4-a.sqlite", false}, {"3-a.sqlite", true}, {"1-a.sqlite", false}}},
        {"for the location, without a scan on show", "/srv/a", std::nullopt, std::nullopt,
         {{"6-a.sqlite", false}, {"5-a.sqlite", false}, {"4-a.sqlite", false}, {"3-a.sqlite", false}, {"1-a.sqlite", false}}},
        {"for every location", "", own, shown,
         {{"6-a.sqlite", false}, {"5-a.sqlite", false}, {"4-a.sqlite", true}, {"3-a.sqlite", false}, {"2-b.sqlite", false},
          {"1-a.sqlite", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<std::string, bool>> rows;
        for (const QVScanHistoryRow &row : load(c.scope, c.url, c.date).rows) {
            rows.emplace_back(QVLastPathComponent(row.archiveURL), row.current);
            // A current row can never be deleted, and every other row can.
            EXPECT_EQ(row.isDeletable(), !row.current);
        }
        EXPECT_EQ(rows, c.rows);
    }
}

TEST_F(ScanHistoryLoad, ListsAtMostTwoHundredScansAndReadsNoOlderOne)
{
    // Scan i is dated 1000 + i and holds 4096 × i bytes, so the newest change is 4096 × 250 − 4096
    // × 249 = 4096 B, shown as "+4.1 KB".
    for (int i = 1; i <= 250; ++i)
        writeScanFile(file(std::to_string(100000 + i) + "-a.sqlite"), "/srv/a", 1000.0 + i, 4096 * uint64_t(i));
    // Older than every listed scan: never read, so never counted.
    std::ofstream(file("1-broken.sqlite")) << "not a database";
    // Newer than all: read, counted and named.
    std::ofstream(file("999999-broken.sqlite")) << "not a database";
    const QVScanHistoryList list = load("/srv/a");
    ASSERT_EQ(list.rows.size(), 200u);
    EXPECT_EQ(QVLastPathComponent(list.rows.front().archiveURL), "100250-a.sqlite");
    EXPECT_EQ(QVLastPathComponent(list.rows.back().archiveURL), "100051-a.sqlite");
    EXPECT_EQ(list.rows.front().change, QStringLiteral("+4.1 KB"));
    // The last listed row, 100051, would compare with 100050, which falls outside the 200 rows.
    EXPECT_EQ(list.rows.back().change, dash) << "its previous scan is not among the rows";
    EXPECT_TRUE(list.summaryDetail.startsWith(QStringLiteral("Latest of 200 retained scans")));
    EXPECT_TRUE(list.summaryDetail.contains(QStringLiteral(" \u2022 1 unreadable scan database was skipped: ")))
        << list.summaryDetail.toStdString();
}

// A History file whose date no scan can have (beyond any year, not a
// number, before 1970, centuries ahead, or none at all) is listed with
// its date unknown, said so in its row and, as the newest, in the summary:
// never as a date of 1970 or of any other day.
TEST_F(ScanHistoryLoad, AScanWhoseDateCannotBeSaysItsDateIsNotRecorded)
{
    const struct {
        const char *name;
        const char *stored;
    } damaged[] = {
        {"6-a.sqlite", "1e300"}, {"5-a.sqlite", "9e999-9e999"}, {"4-a.sqlite", "-86400"},
        {"3-a.sqlite", "1e11"},  {"2-a.sqlite", "NULL"},
    };
    writeScanFile(file("1-a.sqlite"), "/srv/a", 1700000000, 4096);
    // Each file is written with a valid date, then its stored scan_date is overwritten with the
    // raw SQL value; 1-a keeps its date as the one readable row.
    for (const auto &d : damaged) {
        writeScanFile(file(d.name), "/srv/a", 1700000000, 4096);
        RawDatabase(file(d.name)).exec(std::string("UPDATE scan_metadata SET scan_date=") + d.stored);
    }
    const QVScanHistoryList list = load("/srv/a");
    ASSERT_EQ(list.rows.size(), 6u);
    for (size_t row = 0; row < 5; ++row)
        EXPECT_EQ(list.rows[row].date, QStringLiteral("Not recorded")) << damaged[row].stored;
    EXPECT_EQ(list.rows[5].date, QVFormatMediumDateShortTime(1700000000));
    EXPECT_EQ(list.summaryDetail, QStringLiteral("Latest of 6 retained scans \u2022 Not recorded"));
}

// A file a newer version of the program wrote is no scan of this one: it
// is not listed, and the summary says why it was skipped.
TEST_F(ScanHistoryLoad, AScanOfANewerVersionIsSkippedAndSaidSo)
{
    writeScanFile(file("1-a.sqlite"), "/srv/a", 1000, 4096);
    writeScanFile(file("2-a.sqlite"), "/srv/a", 2000, 8192);
    // Raising the file's user_version to 4 is what the loader reports as a database from a newer
    // version.
    RawDatabase(file("2-a.sqlite")).exec("PRAGMA user_version=4");
    const QVScanHistoryList list = load("/srv/a");
    ASSERT_EQ(list.rows.size(), 1u);
    EXPECT_EQ(QVLastPathComponent(list.rows.front().archiveURL), "1-a.sqlite");
    EXPECT_TRUE(list.summaryDetail.endsWith(QStringLiteral(" \u2022 1 unreadable scan database was skipped: This scan "
                                                           "database was created by a newer version of Quorvane.")))
        << list.summaryDetail.toStdString();
}

} // namespace
} // namespace qvtest
