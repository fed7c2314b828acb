#include "reports/QVScanHistoryViewController.h"

#include "appearance/QVFormatByteCount.h"
#include "engine/store/QVScanDirectory.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVPlainText.h"

#include <QDateTime>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>

namespace {

QLabel *makeLabel(const QString &text, int pixelSize, bool bold)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QString dateText(double secondsSince1970)
{
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(secondsSince1970 * 1000.0));
    return QLocale().toString(date, QLocale::ShortFormat);
}

} // namespace

QVScanHistoryViewController::QVScanHistoryViewController(const std::optional<std::string> &scopePath,
                                                         const std::optional<QString> &scopeName,
                                                         const std::optional<std::string> &currentScanURL,
                                                         std::optional<double> currentScanDate, QObject *parent)
    : QObject(parent),
      scopePath_(scopePath ? QVStandardizePath(*scopePath) : std::string()),
      scopeName_(scopeName.value_or(QString())),
      currentScanURL_(currentScanURL),
      currentScanDate_(currentScanDate)
{
}

QVScanHistoryViewController::~QVScanHistoryViewController()
{
    delete view_.data();
}

QString QVScanHistoryViewController::subtitle() const
{
    if (scopePath_.empty())
        return QStringLiteral("Retained scans across all disks and folders.");
    return QStringLiteral("Retained scans for %1.")
        .arg(scopeName_.isEmpty() ? QStringLiteral("this location") : scopeName_);
}

QWidget *QVScanHistoryViewController::view()
{
    if (!view_)
        buildView();
    return view_.data();
}

void QVScanHistoryViewController::buildView()
{
    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("scanHistory"));
    view_ = view;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(20, 20, 20, 16);
    layout->addWidget(makeLabel(QStringLiteral("Scan History"), 20, true));
    layout->addWidget(makeLabel(subtitle(), 12, false));

    list_ = new QTreeWidget;
    list_->setAccessibleName(QStringLiteral("Retained scans"));
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Location"), QStringLiteral("Size")});
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Wide enough for a short date and time without eliding.
    list_->header()->resizeSection(0, 175);
    list_->header()->resizeSection(2, 105);
    list_->headerItem()->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(list_, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Close"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this, close] { this->close(close); });
    buttons->addWidget(close);
    layout->addLayout(buttons);

    view->installEventFilter(this);
}

bool QVScanHistoryViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view_ && event->type() == QEvent::Show && !loadStarted_)
        loadEntries();
    return QObject::eventFilter(watched, event);
}

void QVScanHistoryViewController::close(QObject *)
{
    if (closeHandler_)
        closeHandler_();
}

std::vector<QVScanHistoryViewController::Entry>
QVScanHistoryViewController::retainedScans(const std::string &historyDirectory, const std::string &scopePath)
{
    std::vector<Entry> entries;
    for (const std::string &url : QVScanDatabaseURLsInDirectory(historyDirectory)) {
        const std::optional<QVScanMetadata> metadata = QVScanStore::metadataAtURL(url, nullptr);
        if (!metadata)
            continue;
        const std::string location = QVStandardizePath(metadata->locationPath);
        if (!scopePath.empty() && location != scopePath)
            continue;
        entries.push_back({url, location, metadata->locationName, metadata->scanDate, uint64_t(metadata->logicalSize)});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.scanDate != b.scanDate ? a.scanDate > b.scanDate : a.url < b.url;
    });
    return entries;
}

void QVScanHistoryViewController::loadEntries()
{
    loadStarted_ = true;
    const std::string folder = QVPathFromUserText(QVScanHistoryDirectory());
    const std::string scope = scopePath_;
    QPointer<QVScanHistoryViewController> self(this);
    QVDispatchUtility([self, folder, scope] {
        std::vector<Entry> entries = retainedScans(folder, scope);
        QVDispatchMain([self, entries = std::move(entries)]() mutable {
            if (self)
                self->showEntries(std::move(entries));
        });
    });
}

void QVScanHistoryViewController::showEntries(std::vector<Entry> entries)
{
    entries_ = std::move(entries);
    loaded_ = true;
    if (!list_)
        return;
    list_->clear();
    for (const Entry &entry : entries_) {
        const std::string &name = entry.locationName.empty() ? entry.locationPath : entry.locationName;
        auto *row = new QTreeWidgetItem(
            {dateText(entry.scanDate), QVVisibleText(QVDisplayString(name)), QVFormatByteCount(entry.logicalSize)});
        row->setToolTip(1, QVPlainToolTip(QVDisplayString(entry.locationPath)));
        row->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        list_->addTopLevelItem(row);
    }
}
