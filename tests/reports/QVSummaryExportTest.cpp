// The streamed summary export: CSV and JSON of a folder, written from a
// tree in memory and from a real scan database, read back by Python's csv
// and json modules.

#include "engine/store/QVScanStore.h"
#include "platform/QVPath.h"
#include "reports/QVCSVExportWriter.h"
#include "reports/QVJSONExportWriter.h"
#include "reports/QVRunningExports.h"
#include "reports/QVSummaryExport.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <limits>

#include <atomic>
#include <thread>

namespace {

const std::string fffd = "\xEF\xBF\xBD";

// Python reads the file strictly as UTF-8 with its own parser and hands
// back what it read as JSON for Qt ("bytes" as strings: exact beyond what a
// double holds).
constexpr const char *csvReader = R"(
import csv, json, sys
with open(sys.argv[1], newline='', encoding='utf-8', errors='strict') as f:
    print(json.dumps(list(csv.reader(f))))
)";
constexpr const char *jsonReader = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8', errors='strict') as f:
    doc = json.load(f)
for item in doc['items']:
    assert type(item['bytes']) is int and type(item['apfsClone']) is bool
    item['bytes'] = str(item['bytes'])
print(json.dumps(doc))
)";
// The same document written compactly by Python, "/" escaped: equal to the
// file when the file has no white space between its tokens.
constexpr const char *compactJSONWriter = R"(
import json, sys
with open(sys.argv[1], encoding='utf-8') as f:
    doc = json.load(f)
print(json.dumps([json.dumps(doc, separators=(',', ':'), ensure_ascii=False).replace('/', '\\/')]))
)";

// The document Python read, or a failed test and none.
std::optional<QJsonDocument> readBack(const std::string &path, const char *reader)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 is needed to read exports back";
        return std::nullopt;
    }
    QProcess process;
    process.start(python, {QStringLiteral("-c"), QString::fromUtf8(reader), QString::fromStdString(path)});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << "python could not read " << path << ": " << process.readAllStandardError().toStdString();
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(process.readAllStandardOutput(), &parseError);
    if (document.isNull()) {
        ADD_FAILURE() << parseError.errorString().toStdString();
        return std::nullopt;
    }
    return document;
}

QVScanNodePtr addNode(const QVScanNodePtr &parent, const std::string &name, bool directory, uint64_t size)
{
    QVScanNodePtr node = qvtest::sizedNode(QVAppendPathComponent(parent->url(), name), directory, size);
    parent->addChild(node);
    return node;
}

// A folder with the names spreadsheets and JSON trip over, a name that is
// not UTF-8, clones with and without space, a group, empty items and a
// synthetic node, children in the order a scan stores them.
struct ExportFixture {
    QVScanNodePtr root = qvtest::sizedNode("/srv/export", true, 9007199254740993ULL);
    QVScanNodePtr docs;

    ExportFixture()
    {
        root->setScanDate(1734015845.75);
        docs = addNode(root, "docs", true, 1800);
        addNode(docs, "a,b \"q\".txt", false, 1000);
        addNode(docs, "line\nbreak", false, 500);
        addNode(docs, "=HYPERLINK(\"evil.example\")", false, 300);
        addNode(root, "caf\xE9", false, 2000);
        addNode(root, "clone.img", false, 1500)->setAPFSClone(true);
        addNode(root, "empty-clone", false, 0)->setAPFSClone(true);
        addNode(root, "empty", false, 0);
        QVScanNodePtr group = addNode(root, "smaller objects\u2026", false, 700);
        group->setAggregate(true);
        QVScanNodePtr hidden = addNode(root, "hidden space\u2026", false, 9999);
        hidden->setVirtualNode(true);
        // Below an item that is not listed, items still are.
        addNode(hidden, "inside", false, 5);
    }

    // Every listed row in walk order: name, path, type, bytes, clone.
    static std::vector<std::vector<std::string>> expectedRows()
    {
        return {
            {"export", "/srv/export", "folder", "9007199254740993", "no"},
            {"docs", "/srv/export/docs", "folder", "1800", "no"},
            {"a,b \"q\".txt", "/srv/export/docs/a,b \"q\".txt", "file", "1000", "no"},
            {"line\nbreak", "/srv/export/docs/line\nbreak", "file", "500", "no"},
            {"=HYPERLINK(\"evil.example\")", "/srv/export/docs/=HYPERLINK(\"evil.example\")", "file", "300", "no"},
            {"caf" + fffd, "/srv/export/caf" + fffd, "file", "2000", "no"},
            {"clone.img", "/srv/export/clone.img", "file", "1500", "yes"},
            {"smaller objects\u2026", "/srv/export/smaller objects\u2026", "file", "700", "no"},
            {"inside", "/srv/export/hidden space\u2026/inside", "file", "5", "no"},
        };
    }
};

QVSummaryExport::Outcome exportTo(const QVScanNodePtr &node, const std::string &target, QVExportFormat format,
                                  QVError *error = nullptr)
{
    const QVCancellationFlag running;
    const auto writer = QVExportRowWriter::forFormat(format);
    return QVSummaryExport::writeRows(node, target, *writer, running, error);
}

std::vector<std::vector<std::string>> csvRows(const QJsonDocument &document)
{
    std::vector<std::vector<std::string>> rows;
    for (const QJsonValue &line : document.array()) {
        std::vector<std::string> row;
        for (const QJsonValue &field : line.toArray())
            row.push_back(field.toString().toStdString());
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::vector<std::string>> jsonRows(const QJsonDocument &document)
{
    std::vector<std::vector<std::string>> rows;
    for (const QJsonValue &value : document.object().value(QStringLiteral("items")).toArray()) {
        const QJsonObject item = value.toObject();
        EXPECT_EQ(item.keys().size(), 5);
        rows.push_back({item.value(QStringLiteral("name")).toString().toStdString(),
                        item.value(QStringLiteral("path")).toString().toStdString(),
                        item.value(QStringLiteral("kind")).toString().toStdString(),
                        item.value(QStringLiteral("bytes")).toString().toStdString(),
                        item.value(QStringLiteral("apfsClone")).toBool() ? "yes" : "no"});
    }
    return rows;
}

// A spreadsheet shows a leading "'" as the cell's text marker.
std::vector<std::vector<std::string>> asSpreadsheetReads(std::vector<std::vector<std::string>> rows)
{
    for (auto &row : rows)
        for (std::string &field : row)
            if (!field.empty() && std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos)
                field.insert(0, "'");
    return rows;
}

} // namespace

TEST(QVSummaryExport, CSVFieldsAreQuotedAndNeverFormulas)
{
    const struct {
        std::string text;
        std::string field;
    } cases[] = {
        {"", "\"\""},
        {"plain.txt", "\"plain.txt\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"=1+2", "\"'=1+2\""},
        {"+cmd|' /C calc'!A0", "\"'+cmd|' /C calc'!A0\""},
        {"-rf", "\"'-rf\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\t=tab", "\"'\t=tab\""},
        {"\r=cr", "\"'\r=cr\""},
        {"=\"quoted\"", "\"'=\"\"quoted\"\"\""},
        {"a=b-c", "\"a=b-c\""},
        {"'already", "\"'already\""},
        {"\xFF=x", "\"" + fffd + "=x\""},
        {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVCSVQuotedField(c.text), c.field) << c.text;
}

TEST(QVSummaryExport, JSONStringsAreEscapedAndValidUTF8)
{
    const struct {
        std::string text;
        std::string json;
    } cases[] = {
        {"", "\"\""},
        {"/srv/a b", "\"\\/srv\\/a b\""},
        {"q\"uote", "\"q\\\"uote\""},
        {"back\\slash", "\"back\\\\slash\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\x01\x1F\x7F", 3), "\"\\u0001\\u001f\x7F\""},
        {std::string("nul\0", 4), "\"nul\\u0000\""},
        {"caf\xE9", "\"caf" + fffd + "\""},
        {"\xF0\x9F\x98\x80 \xE2\x80\xA8", "\"\xF0\x9F\x98\x80 \xE2\x80\xA8\""},
    };
    for (const auto &c : cases) {
        std::string out;
        QVAppendJSONString(out, c.text);
        EXPECT_EQ(out, c.json) << c.text;
    }
    // Dates in UTC, whole seconds.
    EXPECT_EQ(QVJSONScanDateText(1734015845.75), "2024-12-12 15:04:05 +0000");
    EXPECT_EQ(QVJSONScanDateText(0), "1970-01-01 00:00:00 +0000");
    EXPECT_EQ(QVJSONScanDateText(-0.5), "1969-12-31 23:59:59 +0000");
}

// The folder itself first, then its contents in pre-order; synthetic and
// empty items left out but their contents listed; the same file from the
// tree in memory and from its scan database, read back by real parsers.
TEST(QVSummaryExport, ListsEveryItemInPreOrderFromMemoryAndDatabase)
{
    qvtest::TempTree temp;
    ExportFixture fixture;
    const std::string database = temp.pathOf("scan.sqlite");
    QVError error;
    ASSERT_TRUE(QVScanStore::writeRootNode(fixture.root, database, &error)) << error.localizedDescription.toStdString();
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, &error);
    ASSERT_NE(store, nullptr);
    const QVScanNodePtr storedRoot = store->rootNode();
    ASSERT_NE(storedRoot, nullptr);

    for (const QVExportFormat format : {QVExportFormat::CSV, QVExportFormat::JSON}) {
        const bool csv = format == QVExportFormat::CSV;
        SCOPED_TRACE(csv ? "CSV" : "JSON");
        const std::string fromMemory = temp.pathOf(csv ? "memory.csv" : "memory.json");
        const std::string fromDatabase = temp.pathOf(csv ? "database.csv" : "database.json");
        ASSERT_EQ(exportTo(fixture.root, fromMemory, format, &error), QVSummaryExport::Outcome::Written)
            << error.localizedDescription.toStdString();
        ASSERT_EQ(exportTo(storedRoot, fromDatabase, format, &error), QVSummaryExport::Outcome::Written)
            << error.localizedDescription.toStdString();
        const std::string bytes = qvtest::fileContents(fromMemory);
        EXPECT_EQ(qvtest::fileContents(fromDatabase), bytes);
        EXPECT_TRUE(QVIsValidUtf8(bytes));

        const std::optional<QJsonDocument> document = readBack(fromDatabase, csv ? csvReader : jsonReader);
        ASSERT_TRUE(document);
        if (csv) {
            EXPECT_EQ(bytes.substr(0, 32), "Name,Path,Type,Bytes,APFS Clone\n");
            EXPECT_EQ(bytes.back(), '\n');
            std::vector<std::vector<std::string>> rows = csvRows(*document);
            ASSERT_FALSE(rows.empty());
            EXPECT_EQ(rows.front(), (std::vector<std::string>{"Name", "Path", "Type", "Bytes", "APFS Clone"}));
            rows.erase(rows.begin());
            EXPECT_EQ(rows, asSpreadsheetReads(ExportFixture::expectedRows()));
        } else {
            // Compact, "/" escaped, no line break at the end.
            const std::optional<QJsonDocument> compact = readBack(fromDatabase, compactJSONWriter);
            ASSERT_TRUE(compact);
            EXPECT_EQ(compact->array().at(0).toString().toStdString(), bytes);
            const std::string start = "{\"scanDate\":\"2024-12-12 15:04:05 +0000\",\"root\":\"\\/srv\\/export\",\"items\":[";
            EXPECT_EQ(bytes.substr(0, start.size()), start);
            EXPECT_EQ(bytes.substr(bytes.size() - 2), "]}");
            const QJsonObject object = document->object();
            EXPECT_EQ(object.value(QStringLiteral("root")).toString(), QStringLiteral("/srv/export"));
            EXPECT_EQ(jsonRows(*document), ExportFixture::expectedRows());
        }
    }

    // A subfolder of the scan: only its items, and no scan date of its own.
    const QVScanNodePtr docs = store->nodeAtPath("/srv/export/docs");
    ASSERT_NE(docs, nullptr);
    const std::string subfolder = temp.pathOf("docs.json");
    ASSERT_EQ(exportTo(docs, subfolder, QVExportFormat::JSON), QVSummaryExport::Outcome::Written);
    const std::optional<QJsonDocument> document = readBack(subfolder, jsonReader);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->object().value(QStringLiteral("scanDate")).toString(), QString());
    const auto all = ExportFixture::expectedRows();
    EXPECT_EQ(jsonRows(*document), (std::vector<std::vector<std::string>>(all.begin() + 1, all.begin() + 5)));

    // Items marked deleted in the database are no longer listed.
    ASSERT_TRUE(store->setNodes({store->nodeAtPath("/srv/export/docs/line\nbreak")}, true, &error));
    ASSERT_EQ(exportTo(docs, subfolder, QVExportFormat::JSON), QVSummaryExport::Outcome::Written);
    const std::optional<QJsonDocument> afterDeletion = readBack(subfolder, jsonReader);
    ASSERT_TRUE(afterDeletion);
    const std::vector<std::vector<std::string>> rows = jsonRows(*afterDeletion);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][3], "1300");
    EXPECT_EQ(rows[2][0], all[4][0]);
}

// A scan date no scan can have (from a damaged or hand-made file) is
// written as none, as a folder without one is: never as a year of its own
// making.
TEST(QVSummaryExport, AScanDateThatCannotBeIsWrittenAsNone)
{
    qvtest::TempTree temp;
    for (const double date : {1e300, std::numeric_limits<double>::quiet_NaN(), -86400.0, 1e11}) {
        SCOPED_TRACE(date);
        QVScanNodePtr folder = qvtest::sizedNode("/srv/dated", true, 0);
        folder->setScanDate(date);
        ASSERT_EQ(exportTo(folder, temp.pathOf("d.json"), QVExportFormat::JSON), QVSummaryExport::Outcome::Written);
        EXPECT_EQ(qvtest::fileContents(temp.pathOf("d.json")), "{\"scanDate\":\"\",\"root\":\"\\/srv\\/dated\",\"items\":[]}");
    }
}

TEST(QVSummaryExport, AFolderWithNothingListedGivesOnlyTheFrame)
{
    qvtest::TempTree temp;
    QVScanNodePtr folder = qvtest::sizedNode("/srv/nothing", true, 0);
    addNode(folder, "empty", false, 0);
    addNode(folder, "hidden space\u2026", false, 4096)->setVirtualNode(true);

    ASSERT_EQ(exportTo(folder, temp.pathOf("e.csv"), QVExportFormat::CSV), QVSummaryExport::Outcome::Written);
    EXPECT_EQ(qvtest::fileContents(temp.pathOf("e.csv")), "Name,Path,Type,Bytes,APFS Clone\n");
    ASSERT_EQ(exportTo(folder, temp.pathOf("e.json"), QVExportFormat::JSON), QVSummaryExport::Outcome::Written);
    EXPECT_EQ(qvtest::fileContents(temp.pathOf("e.json")), "{\"scanDate\":\"\",\"root\":\"\\/srv\\/nothing\",\"items\":[]}");
    const std::optional<QJsonDocument> document = readBack(temp.pathOf("e.json"), jsonReader);
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->object().value(QStringLiteral("items")).toArray().isEmpty());
}

// The disk fills up half way: the export fails with the system's reason,
// the file that was there keeps its content, and nothing is left beside it.
TEST(QVSummaryExport, AFullDiskLeavesTheOldFileIntact)
{
    qvtest::TempTree temp;
    std::string whyNot;
    const auto disk = qvtest::ScopedMount::mountTmpfs(temp.pathOf("disk"), "size=256k", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << "no tmpfs: " << whyNot;
    const std::string target = QVAppendPathComponent(disk->path(), "report.csv");
    {
        std::FILE *old = std::fopen(target.c_str(), "w");
        ASSERT_NE(old, nullptr);
        std::fputs("earlier report\n", old);
        std::fclose(old);
    }
    // About 2 MB of rows.
    QVScanNodePtr folder = qvtest::sizedNode("/srv/big", true, 1 << 30);
    for (int i = 0; i < 20000; ++i)
        addNode(folder, "file-" + std::to_string(i) + std::string(80, 'x'), false, 4096);

    QVError error;
    EXPECT_EQ(exportTo(folder, target, QVExportFormat::CSV, &error), QVSummaryExport::Outcome::Failed);
    EXPECT_EQ(error.code, ENOSPC);
    EXPECT_EQ(error.localizedDescription, QVErrnoDescription(ENOSPC));
    EXPECT_EQ(qvtest::fileContents(target), "earlier report\n");
    EXPECT_EQ(qvtest::folderEntries(disk->path()), std::vector<std::string>{"report.csv"});
}

// The database cannot be read (its parent links form a loop): the store's
// error comes back, the old file stays and no temporary file is left.
TEST(QVSummaryExport, ADatabaseReadFailureLeavesTheOldFileIntact)
{
    qvtest::TempTree temp;
    ExportFixture fixture;
    const std::string database = temp.pathOf("scan.sqlite");
    ASSERT_TRUE(QVScanStore::writeRootNode(fixture.root, database, nullptr));
    {
        qvtest::RawDatabase raw(database);
        raw.exec("UPDATE items SET parent_id=(SELECT id FROM items WHERE name='a,b \"q\".txt') WHERE name='docs'");
    }
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(database, nullptr);
    ASSERT_NE(store, nullptr);
    const QVScanNodePtr docs = store->nodeAtPath("/srv/export/docs");
    ASSERT_NE(docs, nullptr);
    const std::string folder = temp.makeDir("out");
    const std::string target = temp.makeFileWithContent("out/report.json", "{}");

    QVError error;
    EXPECT_EQ(exportTo(docs, target, QVExportFormat::JSON, &error), QVSummaryExport::Outcome::Failed);
    EXPECT_EQ(error.domain, QString::fromLatin1(QVSQLiteErrorDomain));
    EXPECT_FALSE(error.localizedDescription.isEmpty());
    EXPECT_EQ(qvtest::fileContents(target), "{}");
    EXPECT_EQ(qvtest::folderEntries(folder), std::vector<std::string>{"report.json"});
}

// Quitting while an export writes stops it: its temporary file (which has
// no name while it is written) goes, the file that was there stays.
TEST(QVSummaryExport, QuittingCancelsARunningExport)
{
    qvtest::TempTree temp;
    const std::string folder = temp.makeDir("out");
    const std::string target = temp.makeFileWithContent("out/report.csv", "before");
    // The export stops at a folder whose contents take until the test lets
    // them come, as a folder of a slow disk would.
    auto gate = std::make_shared<qvtest::Gate>();
    QVScanNodePtr root = qvtest::sizedNode("/srv/slow", true, 8192);
    addNode(root, "first", false, 4096);
    QVScanNodePtr slow = addNode(root, "slow", true, 4096);
    slow->setLazyChildrenLoader([gate, slow = slow.get()] {
        gate->wait();
        return QVScanNodeList{qvtest::sizedNode(slow->url() + "/late", false, 4096)};
    });

    const std::shared_ptr<QVRunningExports::Ticket> ticket = QVRunningExports::begin();
    EXPECT_EQ(QVRunningExports::runningCount(), 1u);
    std::atomic<int> outcome{-1};
    std::thread exporter([&] {
        const auto writer = QVExportRowWriter::forFormat(QVExportFormat::CSV);
        outcome = int(QVSummaryExport::writeRows(root, target, *writer, ticket->cancelled(), nullptr));
    });
    ASSERT_TRUE(qvtest::spinUntil([&] { return gate->arrived() == 1; }));
    EXPECT_EQ(qvtest::folderEntries(folder), std::vector<std::string>{"report.csv"}) << "nothing named beside it";

    // The application's quit signal, as QCoreApplication::quit() sends it.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    gate->open();
    exporter.join();
    EXPECT_EQ(outcome, int(QVSummaryExport::Outcome::Cancelled));
    EXPECT_EQ(qvtest::fileContents(target), "before");
    EXPECT_EQ(qvtest::folderEntries(folder), std::vector<std::string>{"report.csv"});
}
