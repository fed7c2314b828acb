/*
 * Builds the Storage Health sheet from a QVStorageHealthData that the controller owns. loadView
 * stacks the title and subtitle, a row of cards, the trend panel, the category table and a footer
 * holding a tip and the close button. Each helper stores the labels, model or table it creates in
 * members, so those accessors stay null until loadView has run. The data is fixed at construction,
 * and nothing here updates the widgets afterwards.
 */
#include "reports/QVStorageHealthViewController.h"

#include "appearance/QVCardView.h"
#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/QVPath.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"
#include "reports/QVReportPageParts.h"
#include "reports/QVReportTableView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int rowHeight = 28;
const QString emDash = QStringLiteral("\u2014");

enum Column { CategoryColumn, SizeColumn, ShareColumn };

// Builds one read-only table cell; vertical centring is always added to the horizontal alignment
// it is given.
QStandardItem *cell(const QString &text, const QColor &color, Qt::Alignment alignment)
{
    auto *item = new QStandardItem(text);
    item->setForeground(color);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    item->setEditable(false);
    return item;
}

} // namespace

QVStorageHealthViewController::QVStorageHealthViewController(QVStorageHealthData data, QObject *parent)
    : QVSheetController(parent), data_(std::move(data))
{
    // The placeholder replaces any empty trend text, so the trend label is never blank.
    if (data_.trendText.isEmpty())
        data_.trendText = QStringLiteral("No comparison is available yet.");
}

QVStorageHealthViewController::~QVStorageHealthViewController() = default;

QWidget *QVStorageHealthViewController::loadView()
{
    QWidget *view = QVMakeReportPage();
    view->setObjectName(QStringLiteral("storageHealth"));
    // This is only the starting size; the layout below decides how its parts share the space.
    view->resize(760, 600);
    QLabel *title = QVMakeReportTitle(QStringLiteral("Storage Health"));
    QLabel *subtitle = QVMakeReportSubtitle(
        QStringLiteral("A clear, read-only view of this volume. Quorvane never removes files automatically."));
    subtitle->setWordWrap(true);
    auto *section = QVMakeStyledLabel(QStringLiteral("Largest categories"), 14, QFont::DemiBold, QVPrimaryTextColor());
    auto *tip = QVMakeStyledLabel(
        QStringLiteral("Tip: use Storage Growth to find folders that are growing unusually quickly."), 12,
        QFont::Normal, QVSecondaryTextColor());
    closeButton_ = QVMakeReportCloseButton(this);

    // The title and subtitle come first, 4 px apart; the cards, trend panel, section heading and
    // table follow in that order, with fixed spacing between them.
    QVBoxLayout *layout = QVMakeReportPageLayout(view, QMargins(20, 22, 20, 20), title, subtitle, 4);
    layout->addSpacing(18);
    layout->addWidget(makeCards());
    layout->addSpacing(12);
    layout->addWidget(makeTrend());
    layout->addSpacing(18);
    layout->addWidget(section);
    layout->addSpacing(8);
    // Stretch factor 1 lets the table take whatever height the fixed-height parts leave over.
    layout->addWidget(makeTable(), 1);
    layout->addSpacing(16);
    auto *footer = new QHBoxLayout;
    footer->addWidget(tip, 1);
    footer->addWidget(closeButton_);
    layout->addLayout(footer);
    return view;
}

// Stacks title, value and detail in one column. The value label is always written back through
// valueLabel, so callers must pass it; the detail and title labels are written back only when a
// pointer is given. The accessible descriptions carry the card's title, so the value and detail
// are announced with it.
QWidget *QVStorageHealthViewController::card(const QString &title, const QString &value, const QString &detail,
                                             const QColor &color, QLabel **valueLabel, QLabel **detailLabel,
                                             QLabel **titleLabel)
{
    auto *made = new QVCardView;
    auto *titleText = QVMakeStyledLabel(title, 11, QFont::Medium, QVSecondaryTextColor());
    auto *valueText = QVMakeStyledLabel(value, 18, QFont::DemiBold, color);
    auto *detailText = QVMakeStyledLabel(detail, 11, QFont::Normal, QVSecondaryTextColor());
    valueText->setAccessibleDescription(title);
    detailText->setAccessibleDescription(title + QStringLiteral(" detail"));
    auto *column = new QVBoxLayout(made);
    column->setContentsMargins(13, 12, 10, 10);
    column->setSpacing(0);
    column->addWidget(titleText);
    column->addSpacing(6);
    column->addWidget(valueText);
    column->addSpacing(5);
    column->addWidget(detailText);
    // The stretch keeps the three labels at the top when the row is taller than they need.
    column->addStretch(1);
    *valueLabel = valueText;
    if (detailLabel)
        *detailLabel = detailText;
    if (titleLabel)
        *titleLabel = titleText;
    return made;
}

QWidget *QVStorageHealthViewController::makeCards()
{
    auto *cards = new QWidget;
    QHBoxLayout *row = QVMakeReportCardRow(cards, 92);
    const bool volume = data_.isVolumeRoot;
    // A capacity of 0 counts as unknown and is shown as an em dash rather than as zero bytes.
    const bool knownCapacity = volume && data_.volumeCapacity != 0;
    row->addWidget(card(QStringLiteral("STATUS"), data_.status.word, data_.status.detail,
                        QVStorageStatusColor(data_.status.band), &statusValue_, &statusDetail_),
                   1);
    // A folder scan has no volume figures, so this card and the purgeable card show an em dash.
    row->addWidget(card(QStringLiteral("FREE"), volume ? QVFormatByteCount(data_.volumeFreeSpace) : emDash,
                        QStringLiteral("Available now"), QVPrimaryTextColor(), &freeValue_),
                   1);
    row->addWidget(card(QStringLiteral("FREE + PURGEABLE"),
                        volume ? QVFormatByteCount(data_.volumeAvailableSpace) : emDash,
                        QStringLiteral("Potentially available"), QVPrimaryTextColor(), &availableValue_),
                   1);
    // The fourth card differs by scan kind, and both variants fill capacityValue_ and
    // capacityTitle_; a folder scan shows the scanned root size under the title SCANNED.
    if (volume)
        row->addWidget(card(QStringLiteral("CAPACITY"), knownCapacity ? QVFormatByteCount(data_.volumeCapacity) : emDash,
                            QStringLiteral("Total volume"), QVPrimaryTextColor(), &capacityValue_, nullptr,
                            &capacityTitle_),
                       1);
    else
        row->addWidget(card(QStringLiteral("SCANNED"), QVFormatByteCount(data_.rootSize),
                            QStringLiteral("Represented content"), QVPrimaryTextColor(), &capacityValue_, nullptr,
                            &capacityTitle_),
                       1);
    return cards;
}

QWidget *QVStorageHealthViewController::makeTrend()
{
    auto *panel = new QVCardView(nullptr, 7);
    panel->setFillColor(QVCardBoxFillColor());
    // The panel's height is fixed at 58 px; a long trend sentence wraps inside it.
    panel->setFixedHeight(58);
    auto *heading = QVMakeStyledLabel(QStringLiteral("Growth trend"), 12, QFont::DemiBold, QVPrimaryTextColor());
    heading->setFixedWidth(94);
    trendLabel_ = QVMakeStyledLabel(data_.trendText, 12, QFont::Normal, QVSecondaryTextColor());
    trendLabel_->setAccessibleDescription(QStringLiteral("Growth trend"));
    trendLabel_->setWordWrap(true);
    auto *row = new QHBoxLayout(panel);
    row->setContentsMargins(13, 0, 13, 0);
    row->setSpacing(8);
    row->addWidget(heading, 0, Qt::AlignVCenter);
    row->addWidget(trendLabel_, 1, Qt::AlignVCenter);
    return panel;
}

QWidget *QVStorageHealthViewController::makeTable()
{
    // The model is parented to the controller rather than to the view, so it lives as long as the
    // controller does.
    model_ = new QStandardItemModel(0, 3, this);
    model_->setHorizontalHeaderLabels({QStringLiteral("Category"), QStringLiteral("Size"), QStringLiteral("Share")});
    model_->horizontalHeaderItem(CategoryColumn)->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    model_->horizontalHeaderItem(SizeColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    model_->horizontalHeaderItem(ShareColumn)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    const size_t count = data_.categories.size();
    for (size_t index = 0; index < count; ++index) {
        const QVHealthCategory &category = data_.categories[index];
        // A category with an empty name is listed as Unnamed.
        const QString name = category.name.empty() ? QStringLiteral("Unnamed") : QVDisplayString(category.name);
        QStandardItem *named = cell(name, QVPrimaryTextColor(), Qt::AlignLeft);
        // The bullet's colour, as in a chart's legend.
        named->setData(QVPaletteColor(double(index) / double(std::max<size_t>(1, count)), 1.0), Qt::DecorationRole);
        model_->appendRow({named, cell(QVFormatByteCount(category.size), QVPrimaryTextColor(), Qt::AlignRight),
                           cell(QVHealthShareText(category.size, data_.rootSize), QVSecondaryTextColor(),
                                Qt::AlignRight)});
    }

    tableView_ = new QVReportTableView(rowHeight);
    tableView_->setObjectName(QStringLiteral("healthCategories"));
    tableView_->setAccessibleName(QStringLiteral("Largest categories"));
    tableView_->setModel(model_);
    tableView_->setFont(QVPixelFont(13));
    tableView_->setColumnDescriptions({{QStringLiteral("healthCategory"), QStringLiteral("Category"), 260, true},
                                       {QStringLiteral("healthSize"), QStringLiteral("Size"), 130, false, true},
                                       {QStringLiteral("healthShare"), QStringLiteral("Share"), 90, false, true, true}});
    // With the scroll bar off and selection disabled, the table only displays its rows.
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setSelectionMode(QAbstractItemView::NoSelection);
    return tableView_;
}
