/*
 * Renders a finished `QVSummaryReportFigures` into PDF bytes in memory, with no I/O or gathering
 * of its own. `render` opens a `QPdfWriter` on a buffer at 72 dpi, so every coordinate below is in
 * points. It then calls `drawPage` for each page and finally stamps the document author into the
 * finished bytes. `drawPage` clears the page and draws the header, the body for that page number
 * and the footer. Every body helper lays out fixed rectangles and routes text through `text`,
 * which applies the chosen font, colour, alignment and overflow fit.
 */
#include "reports/QVSummaryReportRenderer.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "appearance/QVLocalizedCount.h"
#include "platform/QVDateFormat.h"
#include "platform/QVScanDate.h"
#include "reports/QVPDFDocumentInfo.h"
#include "reports/QVReportText.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>

#include <array>

namespace {

using Weight = QVReportFontWeight;
using Fit = QVReportTextFit;

// The report's own colours: it is printed, so it does not follow the
// screen's dark palette.
QColor rgb(double red, double green, double blue)
{
    // `fromRgbF` takes floats, hence the narrowing of each channel.
    return QColor::fromRgbF(float(red), float(green), float(blue));
}
const QColor inkColor = rgb(0.10, 0.12, 0.16);
const QColor secondaryColor = rgb(0.38, 0.41, 0.47);
const QColor accentColor = rgb(0.10, 0.48, 0.90);
const QColor headerBarColor = rgb(0.12, 0.16, 0.23);
const QColor rowRuleColor = rgb(0.82, 0.84, 0.87);
const QColor stripeColor = rgb(0.96, 0.97, 0.98);
const QColor panelColor = rgb(0.94, 0.96, 0.99);
const QColor white = Qt::white;

// Seven colours, one for each legend row. Categories past the seventh reuse them through
// `categoryColor`.
constexpr std::array<std::array<double, 3>, 7> categoryPalette = {{
    {0.18, 0.52, 0.93},
    {0.24, 0.75, 0.50},
    {0.96, 0.45, 0.31},
    {0.62, 0.36, 0.86},
    {0.96, 0.72, 0.20},
    {0.13, 0.72, 0.75},
    {0.56, 0.60, 0.67},
}};

// Two table pages of 25 rows each hold the 50 top files.
constexpr size_t filesPerPage = 25;
constexpr size_t legendRows = 7;

// The rectangle is given as x, y, width and height in points. `fit` decides how text too long for
// it is cut, elided or shrunk.
void text(QPainter &painter, const QString &content, Weight weight, qreal points, const QColor &color,
          Qt::Alignment alignment, Fit fit, double x, double y, double width, double height)
{
    QVDrawReportText(painter, content, QVReportFont(weight, points), color, alignment, fit,
                     QRectF(x, y, width, height));
}

void fillRoundedRect(QPainter &painter, const QRectF &rect, qreal radius, const QColor &color)
{
    // Saves and restores the painter so that the pen and brush changes do not leak into later
    // drawing.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

// A signed byte count: "+1.2 GB", "-340.0 KB".
QString signedByteCount(int64_t delta)
{
    // The magnitude is taken unsigned to avoid overflow on the most negative value. Any
    // non-positive delta gets "-"; the gatherer never passes zero.
    const uint64_t magnitude = delta < 0 ? uint64_t(0) - uint64_t(delta) : uint64_t(delta);
    return (delta > 0 ? QStringLiteral("+") : QStringLiteral("-")) + QVFormatByteCount(magnitude);
}

// A header bar of a table with its column labels.
struct ColumnLabel {
    const char *title;
    double x;
    double width;
    Qt::Alignment alignment;
};

void drawHeaderBar(QPainter &painter, double y, std::initializer_list<ColumnLabel> labels)
{
    // The bar spans x 42 to 800, the same width as every table. Labels sit 5 points below its top.
    fillRoundedRect(painter, QRectF(42, y, 758, 23), 5, headerBarColor);
    for (const ColumnLabel &label : labels)
        text(painter, QString::fromLatin1(label.title), Weight::Bold, 8, white, label.alignment, Fit::Clip, label.x,
             y + 5, label.width, 13);
}

} // namespace

std::optional<QByteArray> QVSummaryReportRenderer::render() const
{
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // At 72 dpi one device unit is one point, matching the page size given in points and the
        // layout constants.
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle(QStringLiteral("Quorvane Storage Report"));
        writer.setCreator(QStringLiteral("Quorvane"));
        QPainter painter;
        // Any failure to begin, add a page or end yields no bytes at all rather than a truncated
        // PDF.
        if (!painter.begin(&writer))
            return std::nullopt;
        for (int page = 1; page <= pageCount; ++page) {
            // The writer starts with one page, so only pages after the first need `newPage`.
            if (page > 1 && !writer.newPage())
                return std::nullopt;
            drawPage(painter, page);
        }
        if (!painter.end())
            return std::nullopt;
    }
    // The author is written into the finished bytes by `QVSetPDFDocumentAuthor`. If that fails,
    // the whole render fails.
    if (!QVSetPDFDocumentAuthor(bytes, QStringLiteral("Quorvane")))
        return std::nullopt;
    return bytes;
}

QColor QVSummaryReportRenderer::categoryColor(size_t place)
{
    // Wraps around the palette. For example, place 8 gets palette entry 1, the same colour as
    // place 1.
    const auto &[red, green, blue] = categoryPalette[place % categoryPalette.size()];
    return rgb(red, green, blue);
}

void QVSummaryReportRenderer::drawPage(QPainter &painter, int page) const
{
    // Each page is filled white, so the printed result does not depend on the viewer's background.
    painter.fillRect(QRectF(0, 0, pageWidth, pageHeight), white);
    painter.setRenderHint(QPainter::Antialiasing);
    drawHeader(painter, page);
    switch (page) {
    case 1:
        drawOverview(painter);
        break;
    case 2:
        drawLargestFiles(painter, 0, false);
        break;
    case 3:
        drawLargestFiles(painter, filesPerPage, true);
        break;
    // Page 4, and any page number past 3, gets the trends page.
    default:
        drawTrends(painter);
        break;
    }
    drawFooter(painter);
}

void QVSummaryReportRenderer::drawHeader(QPainter &painter, int page) const
{
    text(painter, QStringLiteral("QUORVANE"), Weight::Bold, 11, accentColor, Qt::AlignLeft, Fit::Clip, 42, 25, 120,
         18);
    // The scan name is elided in the middle so that both its start and its end stay visible.
    text(painter, figures_.scanName, Weight::Medium, 10, secondaryColor, Qt::AlignLeft, Fit::Middle, 170, 25, 475,
         18);
    text(painter, QStringLiteral("Page %1 of %2").arg(page).arg(pageCount), Weight::Medium, 9, secondaryColor,
         Qt::AlignRight, Fit::Clip, 680, 25, 120, 18);
    // A 2-point accent rule under the header, across the content width.
    painter.fillRect(QRectF(42, 48, 758, 2), accentColor);
}

void QVSummaryReportRenderer::drawFooter(QPainter &painter) const
{
    text(painter, QStringLiteral("Generated ") + QVFormatMediumDateShortTime(figures_.generatedDate), Weight::Regular,
         8, secondaryColor, Qt::AlignLeft, Fit::Clip, 42, 568, 300, 14);
    text(painter, QStringLiteral("Read-only report - review files before deleting"), Weight::Regular, 8,
         secondaryColor, Qt::AlignRight, Fit::Clip, 430, 568, 370, 14);
}

QString QVSummaryReportRenderer::healthLineText() const
{
    // For a disk root, the line shows three volume figures: free, available including purgeable,
    // and capacity. Otherwise it shows only the folder's scanned size.
    if (figures_.isVolumeRoot)
        return QStringLiteral("%1 free now / %2 including purgeable / %3 capacity")
            .arg(QVFormatByteCount(figures_.volumeFreeSpace), QVFormatByteCount(figures_.volumeAvailableSpace),
                 QVFormatByteCount(figures_.volumeCapacity));
    return QStringLiteral("%1 represented by this folder scan").arg(QVFormatByteCount(figures_.scannedSize));
}

QString QVSummaryReportRenderer::changeLineText() const
{
    if (!figures_.baselineSize)
        return QStringLiteral("No earlier comparable scan is available yet.");
    // Comparison is against the baseline's size at this location. For example, a baseline of 10 GB
    // and 12 GB now gives "Since the previous scan: +" followed by the formatted 2 GB.
    if (*figures_.baselineSize == figures_.scannedSize)
        return QStringLiteral("No size change since the previous scan.");
    const bool larger = figures_.scannedSize > *figures_.baselineSize;
    // The smaller value is subtracted from the larger so the unsigned difference never wraps.
    const uint64_t difference = larger ? figures_.scannedSize - *figures_.baselineSize
                                       : *figures_.baselineSize - figures_.scannedSize;
    return QStringLiteral("Since the previous scan: ") + (larger ? QStringLiteral("+") : QStringLiteral("-"))
        + QVFormatByteCount(difference);
}

void QVSummaryReportRenderer::drawOverview(QPainter &painter) const
{
    text(painter, QStringLiteral("Storage Report"), Weight::Bold, 27, inkColor, Qt::AlignLeft, Fit::Clip, 42, 66, 500,
         36);
    text(painter, figures_.location, Weight::Regular, 10, secondaryColor, Qt::AlignLeft, Fit::Middle, 42, 102, 758,
         18);
    // The panel behind the figure cards, drawn before them so the cards sit on top.
    fillRoundedRect(painter, QRectF(42, 132, 758, 65), 8, panelColor);
    drawFigureCards(painter);

    text(painter, QStringLiteral("Storage health"), Weight::Semibold, 14, inkColor, Qt::AlignLeft, Fit::Clip, 42, 215,
         220, 20);
    fillRoundedRect(painter, QRectF(42, 240, 758, 48), 7, stripeColor);
    text(painter, healthLineText(), Weight::Medium, 10, inkColor, Qt::AlignLeft, Fit::Tail, 58, 250, 725, 15);
    text(painter, changeLineText(), Weight::Regular, 9, secondaryColor, Qt::AlignLeft, Fit::Tail, 58, 268, 725, 13);

    text(painter, QStringLiteral("File-type breakdown"), Weight::Semibold, 14, inkColor, Qt::AlignLeft, Fit::Clip,
         42, 306, 280, 20);
    drawDonut(painter);
    drawLegend(painter);

    text(painter, QStringLiteral("Cleanup opportunities"), Weight::Semibold, 14, inkColor, Qt::AlignLeft, Fit::Clip,
         42, 510, 280, 20);
    drawCleanupTiles(painter);
}

void QVSummaryReportRenderer::drawFigureCards(QPainter &painter) const
{
    // A missing scan date is left to `QVFormatScanDate` to render.
    const QString scanDate = QVFormatScanDate(figures_.scanDate);
    const struct {
        const char *label;
        QString value;
        double width;
        qreal valuePoints;
    } cards[] = {
        {"SCANNED SIZE", QVFormatByteCount(figures_.scannedSize), 140, 14},
        {"FILES", QVLocalizedCount(figures_.fileCount), 105, 14},
        {"FOLDERS", QVLocalizedCount(figures_.folderCount), 105, 14},
        {"STORAGE HEALTH", figures_.healthStatus, 145, 14},
        {"SCAN DATE", scanDate, 215, 10},
    };
    // The card widths sum to 710 points from x 57, ending at 767 inside the panel. Each text box
    // is 10 points narrower than its slot to leave a gap, and values shrink to fit.
    double x = 57;
    for (const auto &card : cards) {
        text(painter, QString::fromLatin1(card.label), Weight::Bold, 8, secondaryColor, Qt::AlignLeft, Fit::Clip, x,
             145, card.width - 10, 13);
        text(painter, card.value, Weight::Semibold, card.valuePoints, inkColor, Qt::AlignLeft, Fit::Shrink, x, 164,
             card.width - 10, 20);
        x += card.width;
    }
}

// Wedges from twelve o'clock, clockwise, each its category's share of all
// the categories' bytes.
void QVSummaryReportRenderer::drawDonut(QPainter &painter) const
{
    const QPointF centre(154, 420);
    const qreal radius = 82;
    // The wedges divide the categories' total, not `scannedSize`, so the ring is always full. With
    // no bytes at all only the centre labels are drawn.
    uint64_t total = 0;
    for (const auto &category : figures_.categories)
        total += category.bytes;
    if (total > 0) {
        const QRectF circle(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
        double start = 90; // Qt counts angles counter-clockwise from three o'clock
        painter.save();
        painter.setPen(Qt::NoPen);
        for (const auto &category : figures_.categories) {
            // For example, 3 GB out of a 4 GB total sweeps 270 degrees. The negative sweep passed
            // to `arcTo` draws clockwise, and `start` moves back by the same amount so the next
            // wedge begins where this one ended.
            const double sweep = double(category.bytes) * 360.0 / double(total);
            // Zero-byte categories get no wedge, so they leave no hairline.
            if (sweep <= 0)
                continue;
            QPainterPath wedge(centre);
            wedge.arcTo(circle, start, -sweep);
            wedge.closeSubpath();
            painter.setBrush(category.color);
            painter.drawPath(wedge);
            start -= sweep;
        }
        painter.setBrush(white);
        // A white disc of diameter 92 centred at (154, 420) punches out the middle, turning the
        // pie into a ring that holds the labels.
        painter.drawEllipse(QRectF(108, 374, 92, 92));
        painter.restore();
    }
    text(painter, QStringLiteral("FILE TYPES"), Weight::Bold, 9, secondaryColor, Qt::AlignHCenter, Fit::Clip, 105,
         407, 98, 13);
    text(painter, QVFormatByteCount(figures_.scannedSize), Weight::Semibold, 12, inkColor, Qt::AlignHCenter,
         Fit::Clip, 101, 425, 106, 16);
}

void QVSummaryReportRenderer::drawLegend(QPainter &painter) const
{
    // At most seven rows, 23 points apart from y 329, in the categories' rank order so the dots
    // match the wedge colours.
    for (size_t i = 0; i < std::min(legendRows, figures_.categories.size()); ++i) {
        const auto &category = figures_.categories[i];
        const double y = 329 + 23.0 * double(i);
        painter.save();
        painter.setPen(Qt::NoPen);
        painter.setBrush(category.color);
        painter.drawEllipse(QRectF(282, y + 5, 9, 9));
        painter.restore();
        // The share is of `scannedSize`, guarded against a zero size. For example, 2.5 GB of 10 GB
        // shows "25.0%".
        const double share = figures_.scannedSize == 0
            ? 0.0
            : double(category.bytes) * 100.0 / double(figures_.scannedSize);
        text(painter, category.name, Weight::Medium, 9, inkColor, Qt::AlignLeft, Fit::Tail, 299, y + 2, 182, 16);
        text(painter, QVLocalizedCount(category.count), Weight::Regular, 8.5, secondaryColor, Qt::AlignRight,
             Fit::Shrink, 487, y + 2, 65, 16);
        text(painter, QVFormatByteCount(category.bytes), Weight::Medium, 8.5, inkColor, Qt::AlignRight, Fit::Clip,
             565, y + 2, 102, 16);
        text(painter, QVFormatOneDecimal(share) + QLatin1Char('%'), Weight::Regular, 8.5, secondaryColor,
             Qt::AlignRight, Fit::Clip, 685, y + 2, 70, 16);
    }
}

QString QVSummaryReportRenderer::duplicatesTileText() const
{
    // Sums the savings of the listed groups only, which are the top groups the gatherer kept.
    if (!figures_.duplicateGroups.empty()) {
        uint64_t saving = 0;
        for (const auto &group : figures_.duplicateGroups)
            saving += group.saving;
        return QStringLiteral("Verified duplicates: %1 in the top groups").arg(QVFormatByteCount(saving));
    }
    // With no verified group, the text depends on whether the read limit left candidates
    // unchecked.
    if (figures_.unverifiedDuplicateCandidates > 0)
        return QStringLiteral("Duplicates: some not verified (read limit)");
    return QStringLiteral("Duplicates: none verified in the report sample");
}

QString QVSummaryReportRenderer::largeFilesTileText() const
{
    // Uses the 1 GiB threshold counted by the gatherer.
    if (figures_.largeFileCount == 0)
        return QStringLiteral("Large files: no files over 1 GB");
    return QStringLiteral("Large files: %1 %2 over 1 GB (%3)")
        .arg(QVLocalizedCount(figures_.largeFileCount))
        .arg(QVNounForCount(figures_.largeFileCount, "file", "files"), QVFormatByteCount(figures_.largeFileBytes));
}

QString QVSummaryReportRenderer::thirdTileText() const
{
    // The third tile shows the "Archives & Installers" category when the breakdown has one;
    // otherwise it falls back to the clone count.
    for (const auto &category : figures_.categories) {
        if (category.name == QLatin1String("Archives & Installers"))
            return QStringLiteral("Archives and installers: %1 across %2 %3")
                .arg(QVFormatByteCount(category.bytes), QVLocalizedCount(category.count))
                .arg(QVNounForCount(category.count, "file", "files"));
    }
    return QStringLiteral("Clones identified: %1").arg(QVLocalizedCount(figures_.cloneCount));
}

void QVSummaryReportRenderer::drawCleanupTiles(QPainter &painter) const
{
    const QString tiles[] = {duplicatesTileText(), largeFilesTileText(), thirdTileText()};
    // Three tiles 246 points wide on a 256-point pitch, starting at x 42, 298 and 554.
    for (int i = 0; i < 3; ++i) {
        fillRoundedRect(painter, QRectF(42 + 256.0 * i, 535, 246, 27), 6, panelColor);
        text(painter, tiles[i], Weight::Medium, 8.5, inkColor, Qt::AlignLeft, Fit::Shrink, 51 + 256.0 * i, 542, 228,
             14);
    }
}

void QVSummaryReportRenderer::drawLargestFiles(QPainter &painter, size_t firstIndex, bool continued) const
{
    // Page 2 passes index 0 and page 3 passes 25. Page 3 shows rows 26 to 50, numbered from `index
    // + 1`.
    text(painter, continued ? QStringLiteral("50 largest files - continued") : QStringLiteral("50 largest files"),
         Weight::Semibold, 18, inkColor, Qt::AlignLeft, Fit::Clip, 42, 68, 500, 24);
    // "Of" counts all categorised files, not only those in the file list.
    text(painter,
         QStringLiteral("Ranked by scanned size / showing %1 of %2 %3")
             .arg(QVLocalizedCount(figures_.topFiles.size()), QVLocalizedCount(figures_.fileCount))
             .arg(QVNounForCount(figures_.fileCount, "file", "files")),
         Weight::Regular, 9, secondaryColor, Qt::AlignRight, Fit::Shrink, 500, 72, 300, 17);
    drawHeaderBar(painter, 104,
                  {{"#", 51, 26, Qt::AlignLeft},
                   {"FILE", 80, 222, Qt::AlignLeft},
                   {"TYPE", 310, 97, Qt::AlignLeft},
                   {"SIZE", 415, 78, Qt::AlignRight},
                   {"LOCATION", 515, 277, Qt::AlignLeft}});
    // With 25 or fewer top files, page 3 still prints and shows this message instead of rows.
    if (firstIndex >= figures_.topFiles.size()) {
        text(painter, QStringLiteral("No additional files to display."), Weight::Regular, 11, secondaryColor,
             Qt::AlignHCenter, Fit::Clip, 42, 145, 758, 18);
        return;
    }
    const size_t end = std::min(figures_.topFiles.size(), firstIndex + filesPerPage);
    for (size_t index = firstIndex; index < end; ++index) {
        const size_t place = index - firstIndex;
        // Rows are 17.2 points apart. Odd rows are striped and each row gets a half-point rule
        // just above the next one.
        const double y = 127 + 17.2 * double(place);
        if (place % 2 == 1)
            painter.fillRect(QRectF(42, y, 758, 17.2), stripeColor);
        painter.fillRect(QRectF(42, y + 16.7, 758, 0.5), rowRuleColor);
        const auto &file = figures_.topFiles[index];
        text(painter, QString::number(index + 1), Weight::Regular, 8, secondaryColor, Qt::AlignLeft, Fit::Clip, 51,
             y + 3, 26, 12);
        // Names and locations are elided in the middle; the type is cut at its tail.
        text(painter, file.name, Weight::Medium, 8.5, inkColor, Qt::AlignLeft, Fit::Middle, 80, y + 3, 222, 12);
        text(painter, file.type, Weight::Regular, 8, secondaryColor, Qt::AlignLeft, Fit::Tail, 310, y + 3, 97, 12);
        text(painter, QVFormatByteCount(file.size), Weight::Medium, 8, inkColor, Qt::AlignRight, Fit::Clip, 415,
             y + 3, 78, 12);
        text(painter, file.location, Weight::Regular, 8, secondaryColor, Qt::AlignLeft, Fit::Middle, 515, y + 3, 277,
             12);
    }
}

void QVSummaryReportRenderer::drawTrends(QPainter &painter) const
{
    text(painter, QStringLiteral("Trends and duplicate review"), Weight::Semibold, 18, inkColor, Qt::AlignLeft,
         Fit::Clip, 42, 68, 500, 24);
    text(painter, QStringLiteral("A concise view of retained scans, recent changes and verified duplicate groups."),
         Weight::Regular, 10, secondaryColor, Qt::AlignLeft, Fit::Clip, 42, 94, 758, 17);
    text(painter, QStringLiteral("Scan history"), Weight::Semibold, 14, inkColor, Qt::AlignLeft, Fit::Clip, 42, 126,
         350, 20);
    text(painter, QStringLiteral("What changed"), Weight::Semibold, 14, inkColor, Qt::AlignLeft, Fit::Clip, 432, 126,
         368, 20);
    // Two panels side by side for the history on the left and the changes on the right, drawn
    // before their contents.
    fillRoundedRect(painter, QRectF(42, 151, 358, 154), 7, stripeColor);
    fillRoundedRect(painter, QRectF(432, 151, 368, 154), 7, stripeColor);
    drawHistory(painter);
    drawChanges(painter);
    drawDuplicateGroups(painter);
}

void QVSummaryReportRenderer::drawHistory(QPainter &painter) const
{
    if (figures_.history.empty()) {
        text(painter, QStringLiteral("No retained scans are available."), Weight::Regular, 10, secondaryColor,
             Qt::AlignLeft, Fit::Clip, 56, 174, 330, 16);
        return;
    }
    // Rows are 26 points apart. The first row is the newest, because the gatherer sorts the
    // history newest first, and it alone is emphasised.
    for (size_t j = 0; j < figures_.history.size(); ++j) {
        const auto &entry = figures_.history[j];
        const double y = 164 + 26.0 * double(j);
        const bool newest = j == 0;
        text(painter, QVFormatScanDate(entry.date), newest ? Weight::Semibold : Weight::Regular, 9,
             inkColor, Qt::AlignLeft, Fit::Clip, 56, y, 190, 14);
        text(painter, QVFormatByteCount(entry.size), Weight::Medium, 9, newest ? accentColor : secondaryColor,
             Qt::AlignRight, Fit::Clip, 260, y, 124, 14);
    }
}

void QVSummaryReportRenderer::drawChanges(QPainter &painter) const
{
    // The empty message depends on whether a baseline exists. With a baseline there were simply no
    // changes; without one there is nothing to compare.
    if (figures_.changes.empty()) {
        text(painter,
             figures_.baselineSize ? QStringLiteral("No size changes were detected at this level.")
                                   : QStringLiteral("Complete another scan to enable comparisons."),
             Weight::Regular, 10, secondaryColor, Qt::AlignLeft, Fit::Clip, 446, 174, 336, 16);
        return;
    }
    // Rows are 19 points apart. Growth is shown in orange and shrinkage in green.
    for (size_t k = 0; k < figures_.changes.size(); ++k) {
        const auto &change = figures_.changes[k];
        const double y = 162 + 19.0 * double(k);
        text(painter, change.name, Weight::Medium, 8.5, inkColor, Qt::AlignLeft, Fit::Middle, 446, y, 225, 14);
        text(painter, signedByteCount(change.delta), Weight::Medium, 8.5,
             change.delta > 0 ? QVSystemOrangeColor() : QVSystemGreenColor(), Qt::AlignRight, Fit::Clip, 678, y, 106,
             14);
    }
}

void QVSummaryReportRenderer::drawDuplicateGroups(QPainter &painter) const
{
    text(painter, QStringLiteral("Top verified duplicate groups"), Weight::Semibold, 14, inkColor, Qt::AlignLeft,
         Fit::Clip, 42, 330, 450, 20);
    text(painter, QStringLiteral("Checksums match / clones excluded"), Weight::Regular, 8.5, secondaryColor,
         Qt::AlignRight, Fit::Clip, 515, 333, 285, 16);
    drawHeaderBar(painter, 357,
                  {{"EXAMPLE FILE", 52, 230, Qt::AlignLeft},
                   {"COPIES", 290, 70, Qt::AlignRight},
                   {"POTENTIAL SAVING", 376, 120, Qt::AlignRight},
                   {"EXAMPLE LOCATION", 518, 270, Qt::AlignLeft}});
    // The message sits in the table area; the loop below then draws no rows.
    if (figures_.duplicateGroups.empty()) {
        text(painter, QStringLiteral("No duplicate groups were verified for this report."), Weight::Regular, 10,
             secondaryColor, Qt::AlignHCenter, Fit::Clip, 42, 403, 758, 18);
    }
    // Rows are 27 points apart from y 380. Odd rows are striped, as in the files table.
    for (size_t g = 0; g < figures_.duplicateGroups.size(); ++g) {
        const auto &group = figures_.duplicateGroups[g];
        const double y = 380 + 27.0 * double(g);
        if (g % 2 == 1)
            painter.fillRect(QRectF(42, y, 758, 27), stripeColor);
        painter.fillRect(QRectF(42, y + 26.5, 758, 0.5), rowRuleColor);
        text(painter, group.name, Weight::Medium, 8.5, inkColor, Qt::AlignLeft, Fit::Middle, 52, y + 6, 230, 14);
        text(painter, QVLocalizedCount(group.copies), Weight::Regular, 8.5, secondaryColor, Qt::AlignRight,
             Fit::Shrink, 290, y + 6, 70, 14);
        text(painter, QVFormatByteCount(group.saving), Weight::Semibold, 8.5, inkColor, Qt::AlignRight, Fit::Clip,
             376, y + 6, 120, 14);
        text(painter, group.path, Weight::Regular, 8.5, secondaryColor, Qt::AlignLeft, Fit::Middle, 518, y + 6, 270,
             14);
    }
    // This note is drawn only when the read limit left candidates unread, and it states that
    // limit. It sits at y 548, just above the footer.
    if (figures_.unverifiedDuplicateCandidates > 0) {
        text(painter,
             QStringLiteral("%1 %2 not verified: the report reads at most %3 of file contents.")
                 .arg(QVLocalizedCount(figures_.unverifiedDuplicateCandidates))
                 .arg(QVNounForCount(figures_.unverifiedDuplicateCandidates, "candidate file was",
                                     "candidate files were"),
                      QVFormatByteCount(figures_.duplicateReadLimit)),
             Weight::Regular, 8.5, secondaryColor, Qt::AlignHCenter, Fit::Shrink, 42, 548, 758, 14);
    }
}
