/*
 * Builds a report page from a QVVisualTableReport when the sheet asks for its view. The page holds
 * a title, a subtitle and a fixed-height summary card, then either a "Details" heading over the
 * table or the empty text, and a Close button at the bottom right. The widgets are created once
 * and kept in members so the sheet and its tests can reach them. Adding them to the layouts
 * reparents them to the page.
 */
#include "reports/QVVisualTableReportViewController.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVLabelStyle.h"
#include "appearance/QVCardView.h"
#include "reports/QVReportPageParts.h"
#include "reports/QVReportTableView.h"
#include "reports/QVVisualTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int pageWidth = 780;
constexpr int pageHeight = 570;
constexpr int cardHeight = 82;
constexpr int rowHeight = 30;

} // namespace

QVVisualTableReportViewController::QVVisualTableReportViewController(QVVisualTableReport report, QObject *parent)
    : QVSheetController(parent), report_(std::move(report))
{
}

QWidget *QVVisualTableReportViewController::makeSummaryCard()
{
    auto *card = new QVCardView(nullptr, 8);
    card->setFixedHeight(cardHeight);
    card->setAccessibleName(report_.summaryTitle);
    summaryTitleLabel_ = QVMakeStyledLabel(report_.summaryTitle, 11, QFont::Medium, QVSecondaryTextColor());
    summaryValueLabel_ = QVMakeStyledLabel(report_.summaryValue, 20, QFont::DemiBold,
                                           report_.summaryColor.value_or(QVPrimaryTextColor()));
    summaryDetailLabel_ = QVMakeStyledLabel(report_.summaryDetail, 12, QFont::Normal, QVSecondaryTextColor());
    summaryDetailLabel_->setWordWrap(true);
    // The ignored horizontal policy lets the wrapped detail text shrink to the width the value
    // leaves, instead of its long one-line size hint widening the card.
    summaryDetailLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(14, 12, 12, 8);
    layout->setSpacing(6);
    layout->addWidget(summaryTitleLabel_);
    auto *valueLine = new QHBoxLayout;
    valueLine->setSpacing(16);
    valueLine->addWidget(summaryValueLabel_, 0, Qt::AlignVCenter);
    valueLine->addWidget(summaryDetailLabel_, 1, Qt::AlignVCenter);
    layout->addLayout(valueLine);
    // The stretch keeps the title and the value line at the top of the fixed-height card.
    layout->addStretch(1);
    return card;
}

QWidget *QVVisualTableReportViewController::loadView()
{
    QWidget *page = QVMakeReportPage();
    page->setObjectName(QStringLiteral("visualTableReport"));
    page->setAccessibleName(report_.reportTitle);
    page->resize(pageWidth, pageHeight);
    const bool hasRows = !report_.rows.empty();

    titleLabel_ = QVMakeReportTitle(report_.reportTitle);
    subtitleLabel_ = QVMakeReportSubtitle(report_.reportSubtitle);
    detailsLabel_ = QVMakeStyledLabel(QStringLiteral("Details"), 14, QFont::DemiBold, QVPrimaryTextColor());
    detailsLabel_->setHidden(!hasRows);

    // The controller owns the model, not the page. The model gets copies of the columns and rows,
    // so `report_` stays intact.
    model_ = new QVVisualTableModel(report_.columns, report_.rows, this);
    tableView_ = new QVReportTableView(rowHeight);
    tableView_->setAccessibleName(report_.reportTitle);
    tableView_->setModel(model_);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    tableView_->setFocusPolicy(Qt::TabFocus);
    tableView_->setColumnDescriptions(report_.columns);
    // With `scrollerRowCount` at 11, a table of 11 or more rows always shows the bar, while 10
    // rows show it only when they overflow.
    tableView_->setVerticalScrollBarPolicy(model_->rowCount() >= scrollerRowCount ? Qt::ScrollBarAlwaysOn
                                                                                   : Qt::ScrollBarAsNeeded);
    tableView_->setHidden(!hasRows);

    emptyLabel_ = QVMakeReportSubtitle(report_.emptyText);
    emptyLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyLabel_->setWordWrap(true);
    emptyLabel_->setHidden(hasRows);

    closeButton_ = QVMakeReportCloseButton(this);

    QVBoxLayout *layout = QVMakeReportPageLayout(page, QMargins(20, 22, 20, 20), titleLabel_, subtitleLabel_, 0);
    layout->addSpacing(18);
    layout->addWidget(makeSummaryCard());
    if (hasRows) {
        layout->addSpacing(18);
        layout->addWidget(detailsLabel_);
        layout->addSpacing(8);
        layout->addWidget(tableView_, 1);
    } else {
        // Where the heading and the table would begin, centred under the
        // card and narrower than it.
        layout->addSpacing(18 + detailsLabel_->sizeHint().height() + 28);
        auto *emptyLine = new QHBoxLayout;
        emptyLine->setContentsMargins(40, 0, 40, 0);
        emptyLine->addWidget(emptyLabel_);
        layout->addLayout(emptyLine);
        // The hidden heading and table are still added, so the page parents them and the member
        // pointers point at widgets the page owns.
        layout->addWidget(detailsLabel_);
        layout->addWidget(tableView_);
        // The stretch takes the spare height, keeping the empty text high and the Close button at
        // the bottom.
        layout->addStretch(1);
    }
    layout->addSpacing(16);
    auto *buttons = new QHBoxLayout;
    // The stretch pushes the Close button to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(closeButton_);
    layout->addLayout(buttons);
    return page;
}
