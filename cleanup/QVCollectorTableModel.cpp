/*
 * Presents a QVDeleteQueue as a table model by reading the queue on every call, with no copy of
 * its own. queue_ is a reference, so the queue must outlive the model, and reload() only resets
 * the views so they ask again. data() picks text, tooltip, colour, font and alignment by role and
 * column.
 */
#include "cleanup/QVCollectorTableModel.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/QVPath.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"
#include "widgets/QVShownName.h"

QVCollectorTableModel::QVCollectorTableModel(const QVDeleteQueue &queue, QObject *parent)
    : QAbstractTableModel(parent), queue_(queue)
{
}

void QVCollectorTableModel::reload()
{
    // An empty reset pair is enough because the rows come straight from the queue.
    beginResetModel();
    endResetModel();
}

QString QVCollectorTableModel::shownName(const QVScanNode &node, const QString &fallback)
{
    const QString name = QVShownName(node);
    return name.isEmpty() ? fallback : name;
}

QString QVCollectorTableModel::removeButtonName(const QVScanNode &node)
{
    return QStringLiteral("Remove %1 from collection").arg(shownName(node, QStringLiteral("item")));
}

int QVCollectorTableModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    return parent.isValid() ? 0 : int(queue_.count());
}

int QVCollectorTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant QVCollectorTableModel::data(const QModelIndex &index, int role) const
{
    // Rows outside the queue give an empty value rather than reading past its end.
    if (!index.isValid() || index.row() < 0 || size_t(index.row()) >= queue_.count())
        return {};
    const QVScanNode &node = *queue_.nodes()[size_t(index.row())];
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
        if (column == NameColumn)
            return shownName(node, QVShownPath(node.url()));
        if (column == SizeColumn)
            return QVFormatByteCount(node.size());
        // The remove column has no text; the table lays a remove button over that cell.
        return QString();
    case Qt::AccessibleTextRole:
        if (column == RemoveColumn)
            return removeButtonName(node);
        return {};
    case Qt::ToolTipRole:
        return column == NameColumn ? QVariant(QVPlainToolTip(QVDisplayString(node.url()))) : QVariant();
    case Qt::ForegroundRole:
        return column == SizeColumn ? QVSecondaryTextColor() : QVPrimaryTextColor();
    case Qt::FontRole:
        // Every cell uses the same font.
        return QVPixelFont(14);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            Qt::Alignment((column == SizeColumn ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    default:
        return {};
    }
}
