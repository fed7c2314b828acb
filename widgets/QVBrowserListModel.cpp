/*
 * Serves a folder's rows to a table view. The first rows are the shown children, in the order
 * given; after them come extra rows chosen from the displayed node: volume space lines, a
 * separator and a clone legend, or a single Loading or ReadFailed row. rowKind maps a row number
 * onto these two lists, and data, flags and mimeData all dispatch through it. setRows resets the
 * model wholesale. changeChildren applies removals and insertions as row moves and falls back to a
 * reset when the extra rows or the order change. Dragging hands out each child's path twice: as a
 * file URL, and as raw bytes in a private format.
 */
#include "widgets/QVBrowserListModel.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/QVPath.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"
#include "widgets/QVMarqueeDelegate.h"
#include "widgets/QVShownName.h"

#include <QDataStream>
#include <QFont>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <set>

namespace {

constexpr int listFontSize = 15;
constexpr int legendFontSize = 13;

const QString cloneMarker = QStringLiteral("\u25CB");   // ○
const QString itemMarker = QStringLiteral("\u25CF");    // ●
const QString nameSeparator = QStringLiteral("  ");

// A file URL that keeps every byte of the path: anything outside plain
// ASCII (and any control character) is percent-encoded byte by byte.
QUrl fileURL(const std::string &path)
{
    // toPercentEncoding leaves '/' unescaped so the separators stay path separators, while every
    // other non-ASCII byte is escaped.
    return QUrl::fromEncoded("file://" + QVToByteArray(path).toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace

// The private drag format carries the raw path bytes in a QDataStream, which scanNodePaths reads
// back.
const QString QVBrowserListModel::scanNodeMimeType = QStringLiteral("com.tamberlow.quorvane.scan-node");

QVBrowserListModel::QVBrowserListModel(QObject *parent) : QAbstractTableModel(parent) {}

// Drops children of size zero and, when a test is given, those it reports as collected. The
// survivors keep the node's order.
QVScanNodeList QVBrowserListModel::visibleChildren(const QVScanNode &node, const CollectedTest &isCollected)
{
    QVScanNodeList visible;
    for (const QVScanNodePtr &child : node.children()) {
        if (child->size() == 0 || (isCollected && isCollected(*child)))
            continue;
        visible.push_back(child);
    }
    return visible;
}

// A volume root with clones gets FreeSpace, AvailableSpace, Separator and CloneLegend. A node with
// neither gets no extra rows, so no separator trails the list.
std::vector<QVBrowserListModel::RowKind> QVBrowserListModel::rowKindsAfterChildren(bool volume, bool clones)
{
    std::vector<RowKind> kinds;
    if (volume) {
        kinds.push_back(RowKind::FreeSpace);
        kinds.push_back(RowKind::AvailableSpace);
    }
    if (volume || clones)
        kinds.push_back(RowKind::Separator);
    if (clones)
        kinds.push_back(RowKind::CloneLegend);
    return kinds;
}

// A full reset. The clone legend is added when at least one child is a clone, and the space rows
// only when the displayed node is a volume root.
void QVBrowserListModel::setRows(QVScanNodePtr displayedNode, QVScanNodeList children)
{
    beginResetModel();
    displayedNode_ = std::move(displayedNode);
    children_ = std::move(children);
    const bool volume = displayedNode_ && displayedNode_->isVolumeRoot();
    const bool clones = std::any_of(children_.begin(), children_.end(),
                                    [](const QVScanNodePtr &child) { return child->isAPFSClone(); });
    extraRows_ = rowKindsAfterChildren(volume, clones);
    endResetModel();
}

// Loading state is kept only as the single Loading row; isLoading reads it back from extraRows_.
void QVBrowserListModel::setLoadingRows(QVScanNodePtr displayedNode)
{
    beginResetModel();
    displayedNode_ = std::move(displayedNode);
    children_.clear();
    extraRows_ = {RowKind::Loading};
    endResetModel();
}

void QVBrowserListModel::setReadFailedRows(QVScanNodePtr displayedNode, QString message)
{
    beginResetModel();
    displayedNode_ = std::move(displayedNode);
    children_.clear();
    extraRows_ = {RowKind::ReadFailed};
    readFailure_ = std::move(message);
    endResetModel();
}

// The stored message is returned only while a ReadFailed row is shown, so a message from an
// earlier failure is never reported after other rows replace it.
std::optional<QString> QVBrowserListModel::readFailure() const
{
    if (std::find(extraRows_.begin(), extraRows_.end(), RowKind::ReadFailed) == extraRows_.end())
        return std::nullopt;
    return readFailure_;
}

bool QVBrowserListModel::isLoading() const
{
    return std::find(extraRows_.begin(), extraRows_.end(), RowKind::Loading) != extraRows_.end();
}

// removed holds ascending rows of the current list. inserted holds ascending rows of the new list,
// which children_ reaches after the removals and insertions.
void QVBrowserListModel::changeChildren(QVScanNodeList children, const std::vector<int> &removed,
                                        const std::vector<int> &inserted)
{
    const bool volume = displayedNode_ && displayedNode_->isVolumeRoot();
    const bool clones = std::any_of(children.begin(), children.end(),
                                    [](const QVScanNodePtr &child) { return child->isAPFSClone(); });
    // A change in the extra rows means a volume or clone row must appear or vanish. Rather than
    // moving those trailing rows, the whole list is reset.
    if (rowKindsAfterChildren(volume, clones) != extraRows_) {
        setRows(displayedNode_, std::move(children));
        return;
    }
    // Runs of adjacent rows go together, the last run first so that the
    // rows of the others stay where they are.
    for (size_t end = removed.size(); end > 0;) {
        size_t start = end - 1;
        while (start > 0 && removed[start - 1] == removed[start] - 1)
            --start;
        const int first = removed[start];
        const int last = removed[end - 1];
        beginRemoveRows({}, first, last);
        children_.erase(children_.begin() + first, children_.begin() + last + 1);
        endRemoveRows();
        end = start;
    }
    // Ascending order makes each insertion position final. With inserted {0, 1, 5}, new rows 0 and
    // 1 go in at 0, then new row 5 at 5.
    for (size_t start = 0; start < inserted.size();) {
        size_t end = start + 1;
        while (end < inserted.size() && inserted[end] == inserted[end - 1] + 1)
            ++end;
        const int first = inserted[start];
        const int last = inserted[end - 1];
        beginInsertRows({}, first, last);
        children_.insert(children_.begin() + first, children.begin() + first, children.begin() + last + 1);
        endInsertRows();
        start = end;
    }
    // Whatever the runs left unlike the new list (an order that changed)
    // is set right at once.
    if (children_ != children)
        setRows(displayedNode_, std::move(children));
}

// Row numbers run through the children first, then the extra rows. With 3 children and extras
// {FreeSpace, AvailableSpace, Separator}, row 4 is AvailableSpace and row 6 has no kind.
std::optional<QVBrowserListModel::RowKind> QVBrowserListModel::rowKind(int row) const
{
    if (row < 0)
        return std::nullopt;
    if (size_t(row) < children_.size())
        return RowKind::Child;
    const size_t extra = size_t(row) - children_.size();
    if (extra < extraRows_.size())
        return extraRows_[extra];
    return std::nullopt;
}

QVScanNodePtr QVBrowserListModel::childAt(int row) const
{
    if (row < 0 || size_t(row) >= children_.size())
        return {};
    return children_[size_t(row)];
}

int QVBrowserListModel::rowOfChild(const QVScanNode *node) const
{
    const auto found = std::find_if(children_.begin(), children_.end(),
                                    [node](const QVScanNodePtr &child) { return child.get() == node; });
    return found == children_.end() ? -1 : int(found - children_.begin());
}

// Every child cell is refreshed, because flags and mimeData both depend on this switch.
void QVBrowserListModel::setChildrenSelectable(bool selectable)
{
    if (selectable == childrenSelectable_)
        return;
    childrenSelectable_ = selectable;
    if (!children_.empty())
        emit dataChanged(index(0, 0), index(int(children_.size()) - 1, ColumnCount - 1));
}

// Only the name column shows the marker colour, so only it is refreshed.
void QVBrowserListModel::setMarkerColorProvider(MarkerColorProvider provider)
{
    markerColorProvider_ = std::move(provider);
    if (!children_.empty())
        emit dataChanged(index(0, NameColumn), index(int(children_.size()) - 1, NameColumn));
}

// The model is a flat table: any valid parent has no rows.
int QVBrowserListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(children_.size() + extraRows_.size());
}

int QVBrowserListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QVBrowserListModel::data(const QModelIndex &index, int role) const
{
    const std::optional<RowKind> kind = rowKind(index.row());
    if (!kind || index.column() < 0 || index.column() >= ColumnCount)
        return {};
    // The font is answered before the gutter check, so every column of every row gets it. The
    // clone legend is smaller than the rest.
    if (role == Qt::FontRole)
        return QVPixelFont(*kind == RowKind::CloneLegend ? legendFontSize : listFontSize);
    // The gutter column shows an empty string and answers no other role.
    if (index.column() == GutterColumn)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    switch (*kind) {
    case RowKind::Child:
        return childData(*children_[size_t(index.row())], index.column(), role);
    case RowKind::FreeSpace:
    case RowKind::AvailableSpace:
        return volumeRowData(*kind, index.column(), role);
    case RowKind::CloneLegend:
        return legendData(index.column(), role);
    case RowKind::Loading:
        return messageData(QStringLiteral("Loading\u2026"), index.column(), role);
    case RowKind::ReadFailed:
        return messageData(readFailure_, index.column(), role);
    case RowKind::Separator:
        return {};
    }
    return {};
}

// The checks run in order of priority: clones always get the clone colour; groups, and any child
// when no provider is set, get secondary text; otherwise the provider's colour is used, or
// secondary text when it returns none.
QColor QVBrowserListModel::markerColor(const QVScanNode &child) const
{
    if (child.isAPFSClone())
        return QVCloneColor();
    if (child.isAggregate() || !markerColorProvider_)
        return QVSecondaryTextColor();
    return markerColorProvider_(child).value_or(QVSecondaryTextColor());
}

QVariant QVBrowserListModel::childData(const QVScanNode &child, int column, int role) const
{
    const bool name = column == NameColumn;
    switch (role) {
    case Qt::DisplayRole:
        if (name)
            return (child.isAPFSClone() ? cloneMarker : itemMarker) + nameSeparator + QVShownName(child);
        // A clone whose blocks are counted elsewhere shows "shared" in place of a size, which
        // matches the note in its tooltip.
        return child.cloneAllocationElsewhere() ? QStringLiteral("shared") : QVFormatByteCount(child.size());
    case Qt::ForegroundRole:
        if (child.isAggregate())
            return QVSecondaryTextColor();
        return (!name && child.isAPFSClone()) ? QVCloneColor() : QVPrimaryTextColor();
    case QVMarqueeDelegate::PrefixColorRole:
        return name ? QVariant(markerColor(child)) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment((name ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    case Qt::ToolTipRole: {
        const QString itemName = QVDisplayString(child.nameView());
        if (!name)
            return {};
        if (!child.isAPFSClone())
            return QVPlainToolTip(itemName);
        const QString elsewhere =
            child.cloneAllocationElsewhere() ? QStringLiteral("; those blocks are counted there") : QString();
        // A clone's tooltip adds a second line with the size it shares, and notes where its blocks
        // are counted when that is elsewhere.
        return QVPlainToolTipLines({itemName, QStringLiteral("clone: shares %1 of disk blocks with another file%2.")
                                                  .arg(QVFormatByteCount(child.cloneSharedSize()), elsewhere)});
    }
    default:
        return {};
    }
}

QVariant QVBrowserListModel::volumeRowData(RowKind kind, int column, int role) const
{
    const bool free = kind == RowKind::FreeSpace;
    switch (role) {
    case Qt::DisplayRole:
        if (column == NameColumn)
            return free ? QStringLiteral("\u25CF  free space") : QStringLiteral("\u2248  free + purgeable");
        // Space rows exist only when displayedNode_ is a volume root, so it is not null here.
        return QVFormatByteCount(free ? displayedNode_->volumeFreeSpace() : displayedNode_->volumeAvailableSpace());
    case Qt::ForegroundRole:
    case QVMarqueeDelegate::PrefixColorRole:
        return QVSecondaryTextColor();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((column == NameColumn ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter));
    default:
        return {};
    }
}

QVariant QVBrowserListModel::legendData(int column, int role) const
{
    // The legend fills only the name column; the size cell shows an empty string.
    if (column != NameColumn)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return cloneMarker + nameSeparator + QStringLiteral("clone");
    case Qt::ForegroundRole:
        return QVSecondaryTextColor();
    case QVMarqueeDelegate::PrefixColorRole:
        return QVCloneColor();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

// A row of one message (the folder being read, or why it could not be).
QVariant QVBrowserListModel::messageData(const QString &text, int column, int role)
{
    switch (role) {
    case Qt::DisplayRole:
        return column == NameColumn ? text : QString();
    case Qt::ForegroundRole:
        return QVSecondaryTextColor();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
    default:
        return {};
    }
}

// Synthetic rows have no item of their own: "hidden space…" is no file,
// and a group carries its folder's path, so dragging it would hand over
// the whole folder.
bool QVBrowserListModel::canBeDragged(const QVScanNode &child)
{
    return !child.isVirtualNode() && !child.isAggregate() && !child.url().empty();
}

Qt::ItemFlags QVBrowserListModel::flags(const QModelIndex &index) const
{
    const std::optional<RowKind> kind = rowKind(index.row());
    if (!kind)
        return Qt::NoItemFlags;
    // Rows other than children, and any row while selection is off, are shown but cannot be
    // selected or dragged.
    if (*kind != RowKind::Child || !childrenSelectable_)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (canBeDragged(*children_[size_t(index.row())]))
        flags |= Qt::ItemIsDragEnabled;
    return flags;
}

QStringList QVBrowserListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list"), scanNodeMimeType};
}

Qt::DropActions QVBrowserListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

QMimeData *QVBrowserListModel::mimeData(const QModelIndexList &indexes) const
{
    if (!childrenSelectable_)
        return nullptr;
    // The view passes one index per column, so the set folds them into one entry per row and sorts
    // the rows ascending.
    std::set<int> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid() && index.model() == this)
            rows.insert(index.row());
    QList<QUrl> urls;
    QList<QByteArray> paths;
    for (int row : rows) {
        const QVScanNodePtr child = childAt(row);
        if (!child || !canBeDragged(*child))
            continue;
        const std::string path = child->url();
        urls.append(fileURL(path));
        paths.append(QVToByteArray(path));
    }
    // When no row can be dragged the drag carries no data. Otherwise the caller receives a new
    // QMimeData.
    if (paths.isEmpty())
        return nullptr;
    auto *data = new QMimeData;
    data->setUrls(urls);
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    // QList<QByteArray> keeps each path's bytes exactly, whatever their encoding.
    stream << paths;
    data->setData(scanNodeMimeType, encoded);
    return data;
}

// Any stream error, such as missing or cut-short data, yields an empty list, so a partly read list
// is never returned.
QList<QByteArray> QVBrowserListModel::scanNodePaths(const QMimeData &data)
{
    QList<QByteArray> paths;
    QDataStream stream(data.data(scanNodeMimeType));
    stream >> paths;
    if (stream.status() != QDataStream::Ok)
        return {};
    return paths;
}
