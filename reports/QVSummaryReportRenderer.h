#pragma once
// Draws the PDF summary's four A4-landscape pages (842 × 595 points, one
// point a unit, the origin at each page's top-left corner) from gathered
// figures: page 1 "Storage Report" (key figures, storage health, the change
// since the previous scan, a file-type donut with its legend, cleanup
// opportunities), pages 2 and 3 the 50 largest files, 25 a page, and page
// 4 the location's scan history, what changed and the verified duplicate
// groups. Every page has the same header and footer. The document is titled
// "Quorvane Storage Report", with "Quorvane" as its author and creator.
//
// Paints with Qt Gui: any thread, with a QGuiApplication for the fonts.

#include "reports/QVSummaryReportFigures.h"

#include <QByteArray>

#include <optional>

class QPainter;

class QVSummaryReportRenderer {
public:
    static constexpr int pageCount = 4;
    static constexpr double pageWidth = 842;
    static constexpr double pageHeight = 595;

    explicit QVSummaryReportRenderer(const QVSummaryReportFigures &figures) : figures_(figures) {}

    // The PDF file's bytes; none when the PDF could not be drawn.
    std::optional<QByteArray> render() const;

    // The category colours by place (the eighth takes the first's again).
    static QColor categoryColor(size_t place);
    // The cleanup tiles' texts of page 1.
    QString duplicatesTileText() const;
    QString largeFilesTileText() const;
    QString thirdTileText() const;
    // Page 1's line under the health line.
    QString changeLineText() const;
    QString healthLineText() const;

private:
    void drawPage(QPainter &painter, int page) const;
    void drawHeader(QPainter &painter, int page) const;
    void drawFooter(QPainter &painter) const;
    void drawOverview(QPainter &painter) const;
    void drawFigureCards(QPainter &painter) const;
    void drawDonut(QPainter &painter) const;
    void drawLegend(QPainter &painter) const;
    void drawCleanupTiles(QPainter &painter) const;
    void drawLargestFiles(QPainter &painter, size_t firstIndex, bool continued) const;
    void drawTrends(QPainter &painter) const;
    void drawHistory(QPainter &painter) const;
    void drawChanges(QPainter &painter) const;
    void drawDuplicateGroups(QPainter &painter) const;

    const QVSummaryReportFigures &figures_;
};
