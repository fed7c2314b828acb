/*
 * Builds the Add Hard Disk content on the first call to view() and passes the user's choice out
 * through openHandler and cancelHandler. The constructor only keeps the disk paths. loadView makes
 * one list row per path and fills each through showDisk. setVolumeFigures keeps each disk's
 * figures by path and redraws the rows that have that path. A selection enables Open.
 */
#include "overview/QVAddDiskViewController.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "overview/QVAddDiskCellView.h"
#include "platform/QVMountTable.h"
#include "platform/QVPath.h"
#include "platform/QVVolumeInfo.h"
#include "platform/gui/QVLabelStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

QLabel *makeLabel(const QString &text, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QVSetTextColor(label, color);
    return label;
}

QPushButton *makeButton(const QString &title)
{
    auto *button = new QPushButton(title);
    button->setAccessibleName(title);
    button->setMinimumWidth(86);
    return button;
}

} // namespace

QVAddDiskViewController::QVAddDiskViewController(std::vector<std::string> volumeURLs, QObject *parent)
    : QObject(parent), volumeURLs_(std::move(volumeURLs))
{
}

QVAddDiskViewController::~QVAddDiskViewController() = default;

QWidget *QVAddDiskViewController::view()
{
    // view_ is a QPointer, so once the caller has deleted the content, the next call builds it
    // again.
    if (!view_)
        loadView();
    return view_.data();
}

QString QVAddDiskViewController::capacityText(uint64_t totalBytes)
{
    // Zero stands for no figure: showDisk passes 0 until known figures arrive.
    return totalBytes >= 1 ? QVFormatByteCount(totalBytes) : QStringLiteral("Unknown capacity");
}

QString QVAddDiskViewController::kindText(const std::string &path)
{
    // Only the root mount is the startup disk; for any other path the mount table decides between
    // external and internal.
    if (path == "/")
        return QStringLiteral("startup disk");
    return QVMountTable::isExternalMountPoint(path) ? QStringLiteral("external volume") : QStringLiteral("internal volume");
}

QString QVAddDiskViewController::displayName(const std::string &path, const std::string &volumeName)
{
    // The volume's own name comes first; without one, the path's last component is used.
    std::string name = volumeName.empty() ? QVLastPathComponent(path) : volumeName;
    // An empty name, or the bare "/" that the root can give, is shown as "Startup Disk".
    if (name.empty() || name == "/")
        return QStringLiteral("Startup Disk");
    return QVDisplayString(name);
}

void QVAddDiskViewController::loadView()
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("addHardDisk"));
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, QVBackgroundColor());
    root->setPalette(palette);
    view_ = root;

    auto *title = QVMakeStyledLabel(QStringLiteral("Add Hard Disk"), 20, QFont::DemiBold, QVPrimaryTextColor());
    auto *subtitle = makeLabel(QStringLiteral("Choose an available hard disk or mounted volume to add."),
                               QVSecondaryTextColor());

    tableView_ = new QListWidget;
    tableView_->setAccessibleName(QStringLiteral("Hard disks"));
    tableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView_->setSpacing(0);
    // Every row gets the same 58-pixel height below, so the list need not measure each item.
    tableView_->setUniformItemSizes(true);
    tableView_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tableView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tableView_->setStyleSheet(QStringLiteral("QListWidget { background: %1; border: 1px solid %2; }"
                                             "QListWidget::item { border-bottom: 1px solid %2; }"
                                             "QListWidget::item:selected { background: %3; }")
                                  .arg(QVPanelBackgroundColor().name(), QVSeparatorColor().name(),
                                       QVSystemBlueColor().darker(160).name()));
    // showDisk has to run after setItemWidget, because it reaches the cell through the row's item.
    for (size_t row = 0; row < volumeURLs_.size(); ++row) {
        auto *item = new QListWidgetItem(tableView_);
        item->setSizeHint(QSize(0, 58));
        tableView_->setItemWidget(item, new QVAddDiskCellView);
        showDisk(int(row));
    }
    // Nothing is chosen until the user chooses.
    tableView_->setCurrentRow(-1, QItemSelectionModel::Clear);
    emptyLabel_ = makeLabel(QStringLiteral("All available hard disks have already been added."), QVSecondaryTextColor());
    emptyLabel_->setAlignment(Qt::AlignCenter);
    emptyLabel_->setWordWrap(true);
    // The message is shown only for an empty list. It is laid out inside the list's viewport, so
    // it is centred where the rows would be.
    emptyLabel_->setHidden(!volumeURLs_.empty());
    auto *emptyHolder = new QVBoxLayout(tableView_->viewport());
    emptyHolder->setContentsMargins(24, 0, 24, 0);
    emptyHolder->addWidget(emptyLabel_, 0, Qt::AlignCenter);

    openButton_ = makeButton(QStringLiteral("Open"));
    openButton_->setEnabled(false);
    openButton_->setDefault(true);
    cancelButton_ = makeButton(QStringLiteral("Cancel"));
    // Focusing Cancel then does not make it the default button that Return would press.
    cancelButton_->setAutoDefault(false);

    connect(tableView_, &QListWidget::itemSelectionChanged, this, [this] { tableViewSelectionDidChange(); });
    connect(tableView_, &QListWidget::itemDoubleClicked, this, [this] { openSelectedDisk(tableView_); });
    connect(openButton_, &QPushButton::clicked, this, [this] { openSelectedDisk(openButton_); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel(cancelButton_); });
    // Both keys are bound on the root with WidgetWithChildrenShortcut, so they work from any
    // focused child. They open only when a row is selected.
    for (const QKeySequence &key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto *shortcut = new QShortcut(key, root);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { openSelectedDisk(openButton_); });
    }
    auto *escape = new QShortcut(QKeySequence(Qt::Key_Escape), root);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] { cancel(cancelButton_); });

    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(24, 22, 24, 20);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addSpacing(4);
    layout->addWidget(subtitle);
    layout->addSpacing(18);
    layout->addWidget(tableView_, 1);
    layout->addSpacing(18);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(cancelButton_);
    buttons->addWidget(openButton_);
    layout->addLayout(buttons);
}

QVAddDiskCellView *QVAddDiskViewController::cellForRow(int row) const
{
    // Out-of-range rows, and items whose widget is not a cell, give null; showDisk stops on null.
    if (!tableView_ || row < 0 || row >= tableView_->count())
        return nullptr;
    return qobject_cast<QVAddDiskCellView *>(tableView_->itemWidget(tableView_->item(row)));
}

void QVAddDiskViewController::showDisk(int row)
{
    QVAddDiskCellView *cell = cellForRow(row);
    if (!cell)
        return;
    const std::string &path = volumeURLs_[size_t(row)];
    auto figures = figuresByPath_.find(path);
    // Only figures marked known count. Otherwise the name is asked of the volume directly, and the
    // capacity goes in as 0, which reads "Unknown capacity".
    const bool known = figures != figuresByPath_.end() && figures->second.known;
    const std::string volumeName = known ? figures->second.name : QVVolumeInfo::volumeName(path, {});
    cell->setDisk(displayName(path, volumeName), capacityText(known ? figures->second.totalBytes : 0), kindText(path));
    // A reader speaks the list's own item, not the widget drawn over it.
    tableView_->item(row)->setData(Qt::AccessibleTextRole, cell->accessibleName());
}

void QVAddDiskViewController::setVolumeFigures(const std::string &path, const QVVolumeFigures &figures)
{
    // The figures are stored before any redraw, since showDisk reads them from the map. Every row
    // with this path is redrawn.
    figuresByPath_[path] = figures;
    for (size_t row = 0; row < volumeURLs_.size(); ++row)
        if (volumeURLs_[row] == path)
            showDisk(int(row));
}

void QVAddDiskViewController::tableViewSelectionDidChange()
{
    // Open needs both a current row and a selected item, since Qt tracks the two apart.
    openButton_->setEnabled(tableView_->currentRow() >= 0 && !tableView_->selectedItems().isEmpty());
}

void QVAddDiskViewController::openSelectedDisk(QObject *)
{
    // A null list means the view was never built. With no selection, Return or a double click does
    // nothing.
    if (!tableView_ || tableView_->selectedItems().isEmpty())
        return;
    const int row = tableView_->row(tableView_->selectedItems().first());
    // List rows follow volumeURLs_ in order, as loadView built them.
    if (row < 0 || size_t(row) >= volumeURLs_.size())
        return;
    if (openHandler)
        openHandler(volumeURLs_[size_t(row)]);
}

void QVAddDiskViewController::cancel(QObject *)
{
    if (cancelHandler)
        cancelHandler();
}
