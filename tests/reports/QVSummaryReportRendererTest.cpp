// The PDF summary's pages drawn from gathered figures, read back with Qt
// PDF: page count and size, the texts of each page, the document's title
// and author, and the donut's colours sampled from a rendered page.

#include "appearance/QVFormatByteCount.h"
#include "reports/QVSummaryReportRenderer.h"

#include <QBuffer>
#include <QImage>
#include <QLocale>
#include <QPdfDocument>
#include <QPdfSelection>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A disk's root with three file types, 60 large files, a history and
// changes.
QVSummaryReportFigures fullFigures()
{
    // Each figure below is read back as a text by the first test. For example, scannedSize
    // 4,000,000,000 shows as "4.0 GB", and minus baselineSize 3,000,000,000 it gives "Since the
    // previous scan: +1.0 GB".
    QVSummaryReportFigures f;
    f.scanName = QStringLiteral("Data Disk");
    f.generatedDate = 1734004800;
    f.location = QStringLiteral("/mnt/data");
    f.scannedSize = 4'000'000'000ULL;
    f.fileCount = 1234;
    f.folderCount = 56;
    f.cloneCount = 3;
    f.healthStatus = QStringLiteral("Watch");
    f.scanDate = 1734000000;
    f.isVolumeRoot = true;
    // Free and available space are equal, so the volume line reads "12.0 GB free now / 12.0 GB
    // including purgeable / 100.0 GB capacity".
    f.volumeFreeSpace = 12'000'000'000ULL;
    f.volumeAvailableSpace = 12'000'000'000ULL;
    f.volumeCapacity = 100'000'000'000ULL;
    f.baselineSize = 3'000'000'000ULL;
    // Videos holds 3,000,000,000 of the 4,000,000,000 scanned bytes, so page 1 shows "75.0%". Each
    // category takes categoryColor of its index, and the donut test compares pixels against the
    // first and the last of these colours.
    f.categories = {
        {QStringLiteral("Videos"), 3'000'000'000ULL, 10, QVSummaryReportRenderer::categoryColor(0)},
        {QStringLiteral("Archives & Installers"), 600'000'000ULL, 24, QVSummaryReportRenderer::categoryColor(1)},
        {QStringLiteral("Documents"), 400'000'000ULL, 1200, QVSummaryReportRenderer::categoryColor(2)},
    };
    // These two figures make up the tile "Large files: 2 files over 1 GB (2.5 GB)".
    f.largeFileCount = 2;
    f.largeFileBytes = 2'500'000'000ULL;
    // Fifty names, movie-00 to movie-49, padded to two digits. Each size is 1000 bytes smaller
    // than the one before, so the list keeps index order. Page 2 is expected to hold movie-00 to
    // movie-24 and page 3 movie-25 to movie-49.
    for (int i = 0; i < 50; ++i)
        f.topFiles.push_back({QStringLiteral("movie-%1.mkv").arg(i, 2, 10, QLatin1Char('0')),
                              QStringLiteral("Videos"), uint64_t(100'000'000 - i * 1000),
                              QStringLiteral("/mnt/data/films")});
    f.history = {{1734000000, 4'000'000'000ULL}, {1733000000, 3'000'000'000ULL}};
    // One growth and one shrink, read back on page 4 as "+1.2 GB" and "-200.0 MB".
    f.changes = {{QStringLiteral("films"), 1'200'000'000LL}, {QStringLiteral("old"), -200'000'000LL}};
    // A single group of 3 copies that saves 1,400,000,000 bytes, read back as "1.4 GB" on pages 1
    // and 4. The read limit appears as "1.0 GB" in the long-figures test.
    f.duplicateGroups = {{QStringLiteral("backup.iso"), QStringLiteral("/mnt/data/iso"), 3, 1'400'000'000ULL}};
    f.duplicateReadLimit = 1'000'000'000ULL;
    return f;
}

// Holds the PDF bytes, the QBuffer reading them and the QPdfDocument reading the buffer. Members
// are destroyed in reverse order, so pdf goes before buffer and buffer before bytes: each goes
// before what it reads. The struct lives on the heap, so the address the buffer holds stays valid
// when the pointer is returned.
struct Document {
    QByteArray bytes;
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QPdfDocument> pdf;
};

// The rendered figures, loaded by Qt PDF. Fails the test when either step does.
std::unique_ptr<Document> renderAndLoad(const QVSummaryReportFigures &figures)
{
    // An empty optional means the renderer failed.
    const std::optional<QByteArray> bytes = QVSummaryReportRenderer(figures).render();
    if (!bytes) {
        // ADD_FAILURE records the failure without returning from this non-void function. The null
        // result then makes the caller's ASSERT_TRUE stop the test.
        ADD_FAILURE() << "not rendered";
        return nullptr;
    }
    auto document = std::make_unique<Document>();
    document->bytes = *bytes;
    // The buffer is made over the Document's own bytes, not the local optional, so it still reads
    // valid memory after this function returns.
    document->buffer = std::make_unique<QBuffer>(&document->bytes);
    document->buffer->open(QIODevice::ReadOnly);
    document->pdf = std::make_unique<QPdfDocument>();
    document->pdf->load(document->buffer.get());
    // Any status other than Ready, including a load still in progress, counts as unreadable.
    if (document->pdf->status() != QPdfDocument::Status::Ready) {
        ADD_FAILURE() << "Qt PDF cannot read the report";
        return nullptr;
    }
    return document;
}

// The page's text with its lines joined by single spaces.
QString pageText(QPdfDocument &pdf, int page)
{
    // simplified() turns every whitespace run, line breaks included, into one space, so a text the
    // PDF breaks across lines still matches.
    return pdf.getAllText(page).text().simplified();
}

// A text counts as present when it is a substring of the page text. Each miss is a non-fatal
// failure naming the 1-based page and the page's whole text, so all misses on a page are reported.
void expectTexts(QPdfDocument &pdf, int page, const QStringList &texts)
{
    const QString content = pageText(pdf, page);
    for (const QString &text : texts)
        EXPECT_TRUE(content.contains(text)) << "page " << page + 1 << " lacks \"" << text.toStdString()
                                            << "\" in: " << content.toStdString();
}

// The colour of page 1 at a point given in page points, rendered at 2×.
QColor colorAt(QPdfDocument &pdf, QPointF point)
{
    // 842 × 595 points is the landscape page size the first test checks. At 2× the image is 1684 ×
    // 1190 pixels, so the point (162, 350) samples pixel (324, 700). The page is rendered again on
    // every call.
    const QImage image = pdf.render(0, QSize(2 * 842, 2 * 595));
    return image.pixelColor((point * 2).toPoint());
}

// Allows up to 3 levels of difference in each of red, green and blue and ignores alpha, so small
// shifts from rasterising still match.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3
        && std::abs(a.blue() - b.blue()) <= 3;
}

} // namespace

TEST(QVSummaryReportRenderer, FourLandscapePagesWithTheirTextsAndMetadata)
{
    const std::unique_ptr<Document> document = renderAndLoad(fullFigures());
    ASSERT_TRUE(document);
    QPdfDocument &pdf = *document->pdf;
    // Four pages: the summary, two pages of largest files and the trends page.
    ASSERT_EQ(pdf.pageCount(), 4);
    // The same header and footer texts are expected on every page, with the page number counted
    // from 1.
    for (int page = 0; page < 4; ++page) {
        EXPECT_EQ(pdf.pagePointSize(page), QSizeF(842, 595)) << page;
        expectTexts(pdf, page,
                    {QStringLiteral("QUORVANE"), QStringLiteral("Data Disk"),
                     QStringLiteral("Page %1 of 4").arg(page + 1),
                     QStringLiteral("Read-only report - review files before deleting"), QStringLiteral("Generated")});
    }
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Title).toString(), QStringLiteral("Quorvane Storage Report"));
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Author).toString(), QStringLiteral("Quorvane"));
    EXPECT_EQ(pdf.metaData(QPdfDocument::MetaDataField::Creator).toString(), QStringLiteral("Quorvane"));

    // "4.0 GB" is the scanned size, "75.0%" is the Videos share and "+1.0 GB" is the scanned size
    // minus the baseline.
    expectTexts(pdf, 0,
                {QStringLiteral("Storage Report"), QStringLiteral("/mnt/data"), QStringLiteral("SCANNED SIZE"),
                 QStringLiteral("4.0 GB"), QStringLiteral("FOLDERS"), QStringLiteral("Watch"),
                 QStringLiteral("12.0 GB free now / 12.0 GB including purgeable / 100.0 GB capacity"),
                 QStringLiteral("Since the previous scan: +1.0 GB"), QStringLiteral("FILE TYPES"),
                 QStringLiteral("Videos"), QStringLiteral("75.0%"), QStringLiteral("Documents"),
                 QStringLiteral("Verified duplicates: 1.4 GB in the top groups"),
                 QStringLiteral("Large files: 2 files over 1 GB (2.5 GB)"),
                 QStringLiteral("Archives and installers: 600.0 MB across 24 files")});
    // "showing 50 of 1" is only the start of the file count, so it matches whether 1234 is drawn
    // grouped or not.
    expectTexts(pdf, 1,
                {QStringLiteral("50 largest files"), QStringLiteral("showing 50 of 1"), QStringLiteral("movie-00.mkv"),
                 QStringLiteral("movie-24.mkv"), QStringLiteral("LOCATION"), QStringLiteral("/mnt/data/films")});
    // Page 2 ends at movie-24. No other name contains "movie-25.mkv", so this check shows that the
    // list breaks after 25 rows.
    EXPECT_FALSE(pageText(pdf, 1).contains(QStringLiteral("movie-25.mkv")));
    expectTexts(pdf, 2, {QStringLiteral("50 largest files - continued"), QStringLiteral("movie-25.mkv"),
                         QStringLiteral("movie-49.mkv")});
    expectTexts(pdf, 3,
                {QStringLiteral("Trends and duplicate review"), QStringLiteral("Scan history"),
                 QStringLiteral("What changed"), QStringLiteral("films"), QStringLiteral("+1.2 GB"),
                 QStringLiteral("-200.0 MB"), QStringLiteral("backup.iso"), QStringLiteral("1.4 GB"),
                 QStringLiteral("/mnt/data/iso"), QStringLiteral("Checksums match / clones excluded")});
}

// The first wedge starts at twelve o'clock and runs clockwise: just right
// of twelve o'clock is the first category, just left of it the last.
TEST(QVSummaryReportRenderer, DonutStartsAtTwelveOClockClockwise)
{
    const QVSummaryReportFigures figures = fullFigures();
    const std::unique_ptr<Document> document = renderAndLoad(figures);
    ASSERT_TRUE(document);
    // Both points lie 70 points above (154, 420), 8 points either side of the vertical through it.
    // So one falls just clockwise of twelve o'clock and the other just before it.
    const QPointF rightOfTwelve(154 + 8, 420 - 70);
    const QPointF leftOfTwelve(154 - 8, 420 - 70);
    const QColor first = colorAt(*document->pdf, rightOfTwelve);
    // The first category, Videos, must own the wedge just past twelve o'clock. The last,
    // Documents, must own the wedge that closes the circle.
    EXPECT_TRUE(near(first, figures.categories.front().color)) << first.name().toStdString();
    const QColor last = colorAt(*document->pdf, leftOfTwelve);
    EXPECT_TRUE(near(last, figures.categories.back().color)) << last.name().toStdString();
    // The hole is white.
    EXPECT_TRUE(near(colorAt(*document->pdf, QPointF(154, 440)), Qt::white));
}

// A folder without files, history or duplicates: no wedges, the texts that
// say so, and "Not recorded" for a folder without a scan date.
TEST(QVSummaryReportRenderer, AnEmptyFolderSaysSoOnEveryPage)
{
    // Default figures have no categories, files, history, changes or duplicates. The scan date is
    // left unset, which must read "Not recorded".
    QVSummaryReportFigures figures;
    figures.scanName = QStringLiteral("empty");
    figures.generatedDate = 1734004800;
    figures.location = QStringLiteral("/home/u/empty");
    figures.healthStatus = QStringLiteral("Scanned");
    const std::unique_ptr<Document> document = renderAndLoad(figures);
    ASSERT_TRUE(document);
    QPdfDocument &pdf = *document->pdf;
    expectTexts(pdf, 0,
                {QStringLiteral("Not recorded"), QStringLiteral("Scanned"),
                 QStringLiteral("0 represented by this folder scan"),
                 QStringLiteral("No earlier comparable scan is available yet."),
                 QStringLiteral("Duplicates: none verified in the report sample"),
                 QStringLiteral("Large files: no files over 1 GB"), QStringLiteral("Clones identified: 0")});
    // Pages 2 and 3 are still drawn with no rows, each with its empty text.
    for (const int page : {1, 2})
        expectTexts(pdf, page, {QStringLiteral("No additional files to display.")});
    expectTexts(pdf, 3,
                {QStringLiteral("No retained scans are available."),
                 QStringLiteral("Complete another scan to enable comparisons."),
                 QStringLiteral("No duplicate groups were verified for this report.")});
    // With no categories the ring sample from the donut test finds white.
    EXPECT_TRUE(near(colorAt(pdf, QPointF(154 + 8, 420 - 70)), Qt::white));
}

// Page 3 continues only past 25 files; an unchanged size and duplicates
// left unread say so.
TEST(QVSummaryReportRenderer, ShortListsChangesAndUnreadDuplicates)
{
    QVSummaryReportFigures figures = fullFigures();
    // 25 files fill page 2 exactly, so page 3 gets the empty text. A file count of 25 gives
    // "showing 25 of 25 files".
    figures.topFiles.resize(25);
    figures.fileCount = 25;
    // An equal baseline and scanned size gives the no-change text instead of a signed difference.
    figures.baselineSize = figures.scannedSize;
    figures.changes.clear();
    figures.duplicateGroups.clear();
    // No verified groups but 4 unverified candidates: page 1 gives the read-limit text, and page 4
    // counts the candidates.
    figures.unverifiedDuplicateCandidates = 4;
    const std::unique_ptr<Document> document = renderAndLoad(figures);
    ASSERT_TRUE(document);
    QPdfDocument &pdf = *document->pdf;
    expectTexts(pdf, 0,
                {QStringLiteral("No size change since the previous scan."),
                 QStringLiteral("Duplicates: some not verified (read limit)")});
    expectTexts(pdf, 1, {QStringLiteral("showing 25 of 25 files"), QStringLiteral("movie-24.mkv")});
    expectTexts(pdf, 2, {QStringLiteral("No additional files to display.")});
    expectTexts(pdf, 3,
                {QStringLiteral("No size changes were detected at this level."),
                 QStringLiteral("4 candidate files were not verified")});
}

// Long figures: every cleanup tile's text is drawn whole inside its tile
// (smaller where it must be), as are the lines with counts, and counts
// are grouped as the locale groups them.
TEST(QVSummaryReportRenderer, LongFiguresFitWholeWithGroupedCounts)
{
    // Sets US English as the default so counts group with commas. The default is reset right after
    // rendering, before any ASSERT can leave the test early with it still set.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QVSummaryReportFigures figures = fullFigures();
    // Each value is large enough to lengthen its text, such as 2,185,000 files in the archives
    // tile.
    figures.categories[1].bytes = 912'300'000'000ULL;
    figures.categories[1].count = 2'185'000;
    figures.largeFileCount = 12'345;
    figures.largeFileBytes = 987'600'000'000'000ULL;
    figures.fileCount = 12'345'678;
    figures.duplicateGroups[0].copies = 1'234;
    figures.duplicateGroups[0].saving = 999'900'000'000ULL;
    figures.unverifiedDuplicateCandidates = 45'678;
    const std::unique_ptr<Document> document = renderAndLoad(figures);
    QLocale::setDefault(QLocale::system());
    ASSERT_TRUE(document);
    QPdfDocument &pdf = *document->pdf;

    // Each text, on a 0-based page, must be drawn wholly inside its rectangle in page points.
    const struct {
        int page;
        QString text;
        QRectF room;
    } texts[] = {
        {0, QStringLiteral("Verified duplicates: 999.9 GB in the top groups"), QRectF(42, 535, 246, 27)},
        {0, QStringLiteral("Large files: 12,345 files over 1 GB (987.6 TB)"), QRectF(298, 535, 246, 27)},
        {0, QStringLiteral("Archives and installers: 912.3 GB across 2,185,000 files"), QRectF(554, 535, 246, 27)},
        {0, QStringLiteral("12,345,678"), QRectF(57 + 140, 164, 95, 20)},
        {1, QStringLiteral("Ranked by scanned size / showing 50 of 12,345,678 files"), QRectF(500, 72, 300, 17)},
        {3, QStringLiteral("1,234"), QRectF(290, 386, 70, 14)},
        {3, QStringLiteral("45,678 candidate files were not verified: the report reads at most 1.0 GB of file contents."),
         QRectF(42, 548, 758, 14)},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.text.toStdString());
        const QString all = pdf.getAllText(t.page).text();
        // Lines the PDF breaks are read back with a line break between them.
        QString flat = all;
        // "\r\n" becomes two spaces and "\n" one, which keeps every character at its index. That
        // matters because the index found in flat is passed to getSelectionAtIndex on the
        // unchanged page text.
        flat.replace(QStringLiteral("\r\n"), QStringLiteral("  ")).replace(QLatin1Char('\n'), QLatin1Char(' '));
        const qsizetype at = flat.indexOf(t.text);
        ASSERT_GE(at, 0) << "page " << t.page + 1 << " reads: " << all.simplified().toStdString();
        // The selection covers the text's characters from that index, and its bounding rectangle
        // is where they were drawn.
        const QRectF drawn = pdf.getSelectionAtIndex(t.page, int(at), int(t.text.size())).boundingRectangle();
        // Half a point of slack on each side absorbs rounding in the glyph boxes.
        EXPECT_TRUE(t.room.adjusted(-0.5, -0.5, 0.5, 0.5).contains(drawn))
            << "drawn at " << drawn.x() << "," << drawn.y() << " " << drawn.width() << "x" << drawn.height();
    }
}

// Names with symbols: a symbol a font has is drawn and read back as
// itself; an emoji beyond the Basic Multilingual Plane, which a PDF drawn
// by Qt cannot give back, and a character no font has, are drawn and read
// back as U+FFFD. None is left out.
TEST(QVSummaryReportRenderer, SymbolsInNamesAreDrawnOrReplacedNeverLeftOut)
{
    QVSummaryReportFigures figures = fullFigures();
    const struct {
        QString name;
        QString readBack;
    } names[] = {
        {QString::fromUtf8("\xF0\x9F\x8E\x82 cake.jpg"), QString::fromUtf8("\xEF\xBF\xBD cake.jpg")},
        {QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F love.txt"), QString::fromUtf8("\xE2\x9D\xA4 love.txt")},
        {QString::fromUtf8("\xE2\x9B\x84 snow.png"), QString::fromUtf8("\xE2\x9B\x84 snow.png")},
        {QString::fromUtf8("x\xCD\xB8y.bin"), QString::fromUtf8("x\xEF\xBF\xBDy.bin")},
    };
    // Only the first four top files are renamed. They head the list, so they are drawn on page 2
    // (index 1).
    for (size_t i = 0; i < std::size(names); ++i)
        figures.topFiles[i].name = names[i].name;
    const std::unique_ptr<Document> document = renderAndLoad(figures);
    ASSERT_TRUE(document);
    QStringList readBack;
    for (const auto &name : names)
        readBack << name.readBack;
    // Each name is expected in its read-back form, all on page 2.
    expectTexts(*document->pdf, 1, readBack);
}
