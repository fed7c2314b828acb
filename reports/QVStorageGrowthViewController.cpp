/*
 * Shows how one folder changed against a chosen earlier scan. loadView builds the header with its
 * pop-up, the net-change card, three metric boxes, the table and the buttons, then calls
 * comparisonChanged(0) to fill them. Finished comparisons are cached in comparisons_ by baseline
 * index. An uncached one is read and compared on the History pool, and the result is posted back
 * to the main thread, where readGeneration_ discards results of superseded reads. The show methods
 * update comparison_ and the model even before the view exists, and touch labels only once it
 * does. The selection decides whether the queue button shows.
 */
#include "reports/QVStorageGrowthViewController.h"

#include "appearance/QVCardView.h"
#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/QVScanDate.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVLabelStyle.h"
#include "reports/QVGrowthTableModel.h"
#include "reports/QVReportPageParts.h"
#include "reports/QVReportTableView.h"
#include "widgets/QVStyleDeleteQueueButton.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

// The fixed row height handed to the report table view.
constexpr int rowHeight = 29;
// The placeholder for any figure not known yet.
const QString emDash = QStringLiteral("\u2014");

// An earlier scan whose date is unknown says so: the present moment, or
// any other date, would pass it off as a scan it is not.
QString popupTitle(const QVGrowthBaseline &baseline)
{
    return QVFormatScanDate(baseline.scanDate);
}

// A small box of the metrics row: its title and its value, which it answers.
QLabel *metricLabel(const QString &title, const QString &value, QWidget *box)
{
    // The layout is installed on `box`; the value label is returned so the caller can update it
    // later.
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(13, 11, 10, 8);
    column->setSpacing(6);
    column->addWidget(QVMakeStyledLabel(title, 11, QFont::Medium, QVSecondaryTextColor()));
    QLabel *valueLabel = QVMakeStyledLabel(value, 16, QFont::DemiBold, QVPrimaryTextColor());
    valueLabel->setAccessibleDescription(title);
    column->addWidget(valueLabel);
    column->addStretch(1);
    return valueLabel;
}

} // namespace

QVStorageGrowthViewController::QVStorageGrowthViewController(QVGrowthFolder now, QString folderName,
                                                             QVGrowthQuery query,
                                                             std::vector<QVGrowthBaseline> baselines,
                                                             std::optional<QVGrowthComparison> first,
                                                             QObject *parent)
    : QVSheetController(parent),
      now_(std::make_shared<const QVGrowthFolder>(std::move(now))),
      folderName_(std::move(folderName)),
      query_(std::move(query)),
      baselines_(std::move(baselines)),
      model_(new QVGrowthTableModel(this))
{
    // The comparison made in advance is cached as index 0, so comparisonChanged(0) in loadView
    // shows it without a read; without baselines there is no index 0 to cache it under.
    if (first && !baselines_.empty())
        comparisons_.emplace(0, std::move(*first));
}

QVStorageGrowthViewController::~QVStorageGrowthViewController() = default;

const std::vector<QVGrowthRow> &QVStorageGrowthViewController::rows() const
{
    // Rows come from the model, so they are empty while a read runs or after it failed.
    return model_->rows();
}

// MARK: The view

QWidget *QVStorageGrowthViewController::loadView()
{
    QWidget *view = QVMakeReportPage();
    view->setObjectName(QStringLiteral("storageGrowth"));
    view->resize(820, 610);
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 18);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addSpacing(16);
    layout->addWidget(makeCard());
    layout->addSpacing(10);
    layout->addWidget(makeMetrics());
    layout->addSpacing(15);
    auto *section = QVMakeStyledLabel(QStringLiteral("Fastest-growing locations"), 14, QFont::DemiBold,
                                      QVPrimaryTextColor());
    layout->addWidget(section);
    layout->addSpacing(7);
    layout->addWidget(makeTable(), 1);
    layout->addSpacing(14);
    layout->addWidget(makeButtons());
    // Index 0 is the newest baseline, or, with none, the no-baseline state.
    comparisonChanged(0);
    return view;
}

QWidget *QVStorageGrowthViewController::makeHeader()
{
    auto *header = new QWidget;
    QLabel *title = QVMakeReportTitle(QStringLiteral("Storage Growth"));
    // An empty name reads "this location".
    const QString name = folderName_.isEmpty() ? QStringLiteral("this location") : folderName_;
    QLabel *subtitle = QVMakeReportSubtitle(QStringLiteral("See what is consuming more space in %1.").arg(name));
    auto *compareLabel = QVMakeStyledLabel(QStringLiteral("Compare latest scan with:"), 12, QFont::Normal,
                                           QVSecondaryTextColor());
    comparisonPopup_ = new QComboBox;
    comparisonPopup_->setFixedWidth(205);
    comparisonPopup_->setAccessibleName(QStringLiteral("Compare latest scan with"));
    if (baselines_.empty()) {
        comparisonPopup_->addItem(QStringLiteral("No earlier scan available"));
        comparisonPopup_->setEnabled(false);
    } else {
        // Items are added in baselines_ order, so a pop-up index is also a baselines_ index, which
        // comparisonChanged relies on.
        for (const QVGrowthBaseline &baseline : baselines_)
            comparisonPopup_->addItem(popupTitle(baseline));
    }
    // activated fires on the user's choice, including a choice of the current item.
    connect(comparisonPopup_, &QComboBox::activated, this, [this](int index) { comparisonChanged(index); });

    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(4, 0, 2, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(5);
    grid->addWidget(title, 0, 0);
    grid->addWidget(compareLabel, 0, 1, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(comparisonPopup_, 0, 2);
    grid->addWidget(subtitle, 1, 0, 1, 3);
    // Column 0 stretches, pushing the label and pop-up to the right edge.
    grid->setColumnStretch(0, 1);
    return header;
}

QWidget *QVStorageGrowthViewController::makeCard()
{
    auto *card = new QVCardView;
    card->setFixedHeight(78);
    netValue_ = QVMakeStyledLabel(emDash, 22, QFont::DemiBold, QVPrimaryTextColor());
    netValue_->setAccessibleDescription(QStringLiteral("Net change"));
    summaryDetail_ = QVMakeStyledLabel(QString(), 12, QFont::Normal, QVSecondaryTextColor());
    summaryDetail_->setAccessibleDescription(QStringLiteral("Compared scans"));
    summaryDetail_->setWordWrap(true);
    // The detail takes the rest of the card's row and wraps within it.
    summaryDetail_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(14, 12, 14, 8);
    column->setSpacing(5);
    column->addWidget(QVMakeStyledLabel(QStringLiteral("NET CHANGE"), 11, QFont::Medium, QVSecondaryTextColor()));
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    row->addWidget(netValue_);
    row->addWidget(summaryDetail_, 1);
    column->addLayout(row);
    column->addStretch(1);
    return card;
}

QWidget *QVStorageGrowthViewController::makeMetrics()
{
    auto *metrics = new QWidget;
    QHBoxLayout *row = QVMakeReportCardRow(metrics, 61);
    // Each call adds a box to the row with equal stretch, so the boxes appear in call order:
    // ADDED, REMOVED, FREE NOW.
    auto box = [&] {
        auto *made = new QVCardView(nullptr, 7);
        made->setFillColor(QVCardBoxFillColor());
        row->addWidget(made, 1);
        return made;
    };
    addedValue_ = metricLabel(QStringLiteral("ADDED"), emDash, box());
    removedValue_ = metricLabel(QStringLiteral("REMOVED"), emDash, box());
    // Free space is known only when the current folder is a disk's root; it is set once and never
    // changed by a comparison.
    freeValue_ = metricLabel(QStringLiteral("FREE NOW"),
                             now_->isVolumeRoot ? QVFormatByteCount(now_->volumeFreeSpace) : emDash, box());
    return metrics;
}

QWidget *QVStorageGrowthViewController::makeTable()
{
    tableView_ = new QVReportTableView(rowHeight);
    tableView_->setObjectName(QStringLiteral("growthTable"));
    tableView_->setAccessibleName(QStringLiteral("Fastest-growing locations"));
    tableView_->setModel(model_);
    tableView_->setFont(QVPixelFont(13));
    tableView_->setColumnDescriptions({{QStringLiteral("location"), QStringLiteral("Location"), 330, true},
                                       {QStringLiteral("previous"), QStringLiteral("Previous"), 120, false, true, true},
                                       {QStringLiteral("current"), QStringLiteral("Current"), 120, false, true, true},
                                       {QStringLiteral("change"), QStringLiteral("Growth"), 120, false, true}});
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    tableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // This must follow setModel, which replaces the view's selection model.
    connect(tableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionChanged(); });
    return tableView_;
}

QWidget *QVStorageGrowthViewController::makeButtons()
{
    auto *buttons = new QWidget;
    closeButton_ = QVMakeReportCloseButton(this);
    cleanupButton_ = new QPushButton(QStringLiteral("Open Cleanup Recommendations"));
    cleanupButton_->setAccessibleName(cleanupButton_->text());
    queueButton_ = new QPushButton(QStringLiteral("Add to Delete Queue"));
    queueButton_->setAccessibleName(queueButton_->text());
    QVStyleDeleteQueueButton(queueButton_);
    // Shown only once the selection holds a row that exists now.
    queueButton_->hide();
    connect(cleanupButton_, &QPushButton::clicked, this, [this] { openCleanup(cleanupButton_); });
    connect(queueButton_, &QPushButton::clicked, this, [this] { addSelected(queueButton_); });

    auto *row = new QHBoxLayout(buttons);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(closeButton_);
    row->addStretch(1);
    row->addWidget(cleanupButton_);
    row->addWidget(queueButton_);
    return buttons;
}

// MARK: Comparing

void QVStorageGrowthViewController::comparisonChanged(int index)
{
    // Without baselines, any index gives the no-baseline state.
    if (baselines_.empty()) {
        showNoBaseline();
        return;
    }
    // An out-of-range index, such as -1, falls back to the newest scan.
    if (index < 0 || size_t(index) >= baselines_.size())
        index = 0;
    const auto made = comparisons_.find(index);
    if (made != comparisons_.end()) {
        // Raising the generation voids a read still running. For example, choose 1 (read starts,
        // generation 1), then the cached 0 (generation 2): read 1's result is dropped and not
        // cached, so choosing 1 again reads again.
        ++readGeneration_;
        readingIndex_.reset();
        show(made->second);
        return;
    }
    readBaseline(index);
}

void QVStorageGrowthViewController::readBaseline(int index)
{
    const uint64_t generation = ++readGeneration_;
    readingIndex_ = index;
    // Cleared so the card and table never show the previous comparison while reading.
    comparison_.reset();
    model_->setRows({});
    // Before loadView there are no labels; the model is still cleared.
    if (netValue_) {
        netValue_->setText(emDash);
        QVSetTextColor(netValue_, QVPrimaryTextColor());
        summaryDetail_->setText(QStringLiteral("Reading the earlier scan\u2026"));
    }
    QPointer<QVStorageGrowthViewController> self(this);
    // Captures copies: the baseline, the query and the reader (a later setBaselineReader does not
    // affect this read), plus now_ shared rather than copied.
    QVDispatchHistoryRead([self, generation, index, baseline = baselines_[size_t(index)], query = query_,
                           reader = baselineReader_, now = now_] {
        QVError error;
        // A failed read gives nullopt and fills `error`.
        const std::optional<QVGrowthFolder> folder = reader(baseline, query, &error);
        std::optional<QVGrowthComparison> comparison;
        if (folder)
            comparison = QVCompareGrowth(*now, *folder);
        QVDispatchMain([self, generation, index, comparison = std::move(comparison), error] {
            // Dropped when the controller is gone or a newer choice has been made since.
            if (!self || generation != self->readGeneration_)
                return;
            self->readingIndex_.reset();
            if (!comparison) {
                self->showUnreadable(error);
                return;
            }
            // Only successes are cached, so an unreadable scan is tried again the next time it is
            // chosen.
            self->comparisons_.emplace(index, *comparison);
            self->show(*comparison);
        });
    });
}

void QVStorageGrowthViewController::show(const QVGrowthComparison &comparison)
{
    comparison_ = comparison;
    // The model is set even without views, so rows() reflects the comparison before loadView.
    model_->setRows(comparison.rows);
    if (!netValue_)
        return;
    netValue_->setText(comparison.netText);
    // Growth shows orange, shrinkage green, anything else the primary color.
    QVSetTextColor(netValue_, comparison.tone == QVGrowthTone::Grew     ? QVSystemOrangeColor()
                              : comparison.tone == QVGrowthTone::Shrank ? QVSystemGreenColor()
                                                                        : QVPrimaryTextColor());
    summaryDetail_->setText(comparison.detail);
    addedValue_->setText(QVFormatByteAmount(comparison.added));
    removedValue_->setText(QVFormatByteAmount(comparison.removed));
    // The rows changed, so the queue button's visibility is worked out again.
    selectionChanged();
}

void QVStorageGrowthViewController::showNoBaseline()
{
    comparison_.reset();
    model_->setRows({});
    if (!netValue_)
        return;
    // The text color is left as is: without baselines nothing ever recolors it.
    netValue_->setText(QStringLiteral("No baseline"));
    summaryDetail_->setText(QStringLiteral("Complete another scan of this location to start tracking growth."));
    selectionChanged();
}

void QVStorageGrowthViewController::showUnreadable(const QVError &error)
{
    comparison_.reset();
    model_->setRows({});
    if (!netValue_)
        return;
    netValue_->setText(QStringLiteral("Unavailable"));
    QVSetTextColor(netValue_, QVSystemRedColor());
    // An error without a description gets a generic message.
    summaryDetail_->setText(error.localizedDescription.isEmpty() ? QStringLiteral("The saved scan could not be opened.")
                                                                  : error.localizedDescription);
    selectionChanged();
}

// MARK: Actions

void QVStorageGrowthViewController::selectionChanged()
{
    // Before loadView there is no button to update.
    if (!queueButton_)
        return;
    bool anyPresent = false;
    // With extended selection, one selected row that exists now is enough; rows of removed
    // children do not count.
    for (const QModelIndex &index : tableView_->selectionModel()->selectedRows()) {
        const QVGrowthRow *row = model_->rowAt(index.row());
        anyPresent = anyPresent || (row && row->present);
    }
    queueButton_->setVisible(anyPresent);
}

void QVStorageGrowthViewController::addSelected(QObject *)
{
    if (!tableView_)
        return;
    QModelIndexList selected = tableView_->selectionModel()->selectedRows();
    // selectedRows follows the order of selection; sorting hands the nodes over in table order.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    QVScanNodeList nodes;
    for (const QModelIndex &index : selected) {
        const QVGrowthRow *row = model_->rowAt(index.row());
        // Rows of removed children, and rows without a node, are skipped.
        if (row && row->present && row->node)
            nodes.push_back(row->node);
    }
    // Nothing is done when no node qualifies or no handler is set; the completion is ignored.
    if (!nodes.empty() && moveHandler_)
        moveHandler_(nodes, [](const QVScanNodeList &) {});
}

void QVStorageGrowthViewController::openCleanup(QObject *)
{
    if (cleanupHandler_) {
        // The handler runs from a local copy, so replacing or clearing cleanupHandler_ during the
        // call cannot destroy the running function.
        const std::function<void()> handler = cleanupHandler_;
        handler();
    }
}
