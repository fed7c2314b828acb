#pragma once
// The rows of the browser's list: the visible children of the folder
// shown, then, for a volume, its free space and its free-plus-purgeable
// space, then a separator when a volume or a clone is listed, then the
// clone legend when a clone is listed; or, while the children are being
// read, one row that says so. Three columns: the name (marker,
// two spaces, name), the size, and an empty gutter beside the scroll bar.
// The browser fills it; the Delete Queue (cleanup/) takes rows out and puts
// them back as items are queued and returned.
//
// A model over one vector, reset as a whole when the folder changes, so a
// folder of any size lists in constant time per shown row.

#include "engine/QVScanNode.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <optional>
#include <vector>

class QMimeData;

class QVBrowserListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { NameColumn, SizeColumn, GutterColumn, ColumnCount };
    enum class RowKind { Child, FreeSpace, AvailableSpace, Separator, CloneLegend, Loading, ReadFailed };

    // The drag format listing the dragged items' paths as bytes (a
    // QDataStream of QList<QByteArray>), beside text/uri-list.
    static const QString scanNodeMimeType;

    // The colour the chart gives a node, if it draws it.
    using MarkerColorProvider = std::function<std::optional<QColor>(const QVScanNode &node)>;
    // Whether a node is in the Delete Queue (or below an item that is).
    using CollectedTest = std::function<bool(const QVScanNode &node)>;

    explicit QVBrowserListModel(QObject *parent = nullptr);

    // The children the list shows of `node`: in their order, without those
    // of size 0 and those in the Delete Queue.
    static QVScanNodeList visibleChildren(const QVScanNode &node, const CollectedTest &isCollected = {});
    // The kinds of the rows after `childCount` child rows.
    static std::vector<RowKind> rowKindsAfterChildren(bool volume, bool clones);

    // Shows `children` (visible children of `displayedNode`).
    void setRows(QVScanNodePtr displayedNode, QVScanNodeList children);
    // Shows one row saying that `displayedNode`'s children are being read.
    void setLoadingRows(QVScanNodePtr displayedNode);
    bool isLoading() const;
    // Shows one row saying that `displayedNode`'s children could not be
    // read, with the reason (`message`).
    void setReadFailedRows(QVScanNodePtr displayedNode, QString message);
    // The reason shown, or none while the list shows no such row.
    std::optional<QString> readFailure() const;
    // Changes the children shown to `children` by taking out the rows
    // `removed` (rows of the children shown now) and putting in the rows
    // `inserted` (rows of `children`), both ascending; the children kept
    // keep their order. Views see rows go and come rather than a new list.
    // Where the rows after the children change (the clone legend comes or
    // goes), the list is set anew instead.
    void changeChildren(QVScanNodeList children, const std::vector<int> &removed, const std::vector<int> &inserted);
    const QVScanNodePtr &displayedNode() const { return displayedNode_; }
    const QVScanNodeList &children() const { return children_; }
    // The kind of a row; nullopt outside the list.
    std::optional<RowKind> rowKind(int row) const;
    // The child of a row; null for other rows and rows outside the list.
    QVScanNodePtr childAt(int row) const;
    // The row of `node` among the children; -1 when it is not one.
    int rowOfChild(const QVScanNode *node) const;

    // Child rows can be selected and dragged only while this holds (the
    // browser turns it off while a preview is shown).
    bool childrenSelectable() const { return childrenSelectable_; }
    void setChildrenSelectable(bool selectable);
    void setMarkerColorProvider(MarkerColorProvider provider);

    // The paths a drag of this list carried in the scan-node format.
    static QList<QByteArray> scanNodePaths(const QMimeData &data);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    QVariant childData(const QVScanNode &child, int column, int role) const;
    QVariant volumeRowData(RowKind kind, int column, int role) const;
    QVariant legendData(int column, int role) const;
    static QVariant messageData(const QString &text, int column, int role);
    QColor markerColor(const QVScanNode &child) const;
    static bool canBeDragged(const QVScanNode &child);

    QVScanNodePtr displayedNode_;
    QVScanNodeList children_;
    std::vector<RowKind> extraRows_;
    QString readFailure_;
    bool childrenSelectable_ = true;
    MarkerColorProvider markerColorProvider_;
};
