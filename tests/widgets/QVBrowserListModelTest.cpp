/*
 * Tests for the browser list model: small trees of scan nodes are built with the helpers below, a
 * folder and its visible children go to setRows, and the tests read back row kinds, cell text,
 * tooltips, colours, flags and drag data. The row layout they rely on puts the child rows first. A
 * volume then adds free-space, available-space and separator rows, and a clone legend follows a
 * separator when any child is a clone. visibleChildren is the filter that runs before setRows: it
 * drops empty children and any child a given predicate names.
 */
#include "widgets/QVBrowserListModel.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "support/QVTestSupport.h"
#include "widgets/QVMarqueeDelegate.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using Kind = QVBrowserListModel::RowKind;

// A file node whose size is the given value, flagged as an APFS clone when `clone` is set.
QVScanNodePtr child(const std::string &path, uint64_t size, bool clone = false)
{
    QVScanNodePtr node = QVScanNode::create(path, false);
    node->setSize(size);
    node->setAPFSClone(clone);
    return node;
}

// A folder holding `children` in the order given, marked as a volume root when `volume` is set.
QVScanNodePtr folderWith(const std::string &path, const QVScanNodeList &children, bool volume = false)
{
    QVScanNodePtr folder = QVScanNode::create(path, true);
    folder->setVolumeRoot(volume);
    for (const QVScanNodePtr &node : children)
        folder->addChild(node);
    return folder;
}

// `count` files under /d sized 1000 + i, of which the first `clones` are clones; files(3, 1) gives
// f0 (1000, clone), f1 (1001) and f2 (1002).
QVScanNodeList files(int count, int clones = 0)
{
    QVScanNodeList nodes;
    for (int i = 0; i < count; ++i)
        nodes.push_back(child("/d/f" + std::to_string(i), 1000 + i, i < clones));
    return nodes;
}

TEST(QVBrowserListModelTest, RowsFollowTheChildrenWithVolumeAndCloneRows)
{
    // `after` lists the kinds of the rows that follow the child rows. An empty volume still gets
    // its three volume rows, and a plain folder with a clone gets a separator before its legend.
    const struct {
        const char *name;
        bool volume;
        int children;
        int clones;
        std::vector<Kind> after;
    } cases[] = {
        {"a volume without clones", true, 12, 0, {Kind::FreeSpace, Kind::AvailableSpace, Kind::Separator}},
        {"a volume with a clone", true, 12, 1,
         {Kind::FreeSpace, Kind::AvailableSpace, Kind::Separator, Kind::CloneLegend}},
        {"a folder with a clone", false, 3, 1, {Kind::Separator, Kind::CloneLegend}},
        {"a plain folder", false, 3, 0, {}},
        {"an empty volume", true, 0, 0, {Kind::FreeSpace, Kind::AvailableSpace, Kind::Separator}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QVScanNodePtr folder = folderWith("/d", files(c.children, c.clones), c.volume);
        QVBrowserListModel model;
        model.setRows(folder, QVBrowserListModel::visibleChildren(*folder));
        // For example, the volume with a clone has 12 child rows plus 4 after them, so 16 rows.
        ASSERT_EQ(model.rowCount(), c.children + int(c.after.size()));
        for (int row = 0; row < c.children; ++row)
            EXPECT_EQ(model.rowKind(row), Kind::Child);
        for (size_t i = 0; i < c.after.size(); ++i)
            EXPECT_EQ(model.rowKind(c.children + int(i)), c.after[i]);
        // Rows past either end have no kind rather than a default one.
        EXPECT_EQ(model.rowKind(model.rowCount()), std::nullopt);
        EXPECT_EQ(model.rowKind(-1), std::nullopt);
        // childAt gives a node only for child rows; volume, separator and legend rows give none.
        EXPECT_FALSE(model.childAt(c.children)) << "the first row after the children";
        EXPECT_FALSE(model.childAt(-1));
        EXPECT_EQ(model.columnCount(), 3);
    }
}

TEST(QVBrowserListModelTest, EmptyAndCollectedChildrenAreNotListed)
{
    // Three children: one that stays, one of size zero and one that the predicate below names.
    QVScanNodePtr kept = child("/d/kept", 10);
    QVScanNodePtr empty = child("/d/empty", 0);
    QVScanNodePtr queued = child("/d/queued", 20);
    QVScanNodePtr folder = folderWith("/d", {queued, kept, empty});
    // The predicate matches by address, so only the `queued` node itself is dropped, not a node
    // that merely looks like it.
    const QVScanNodeList visible = QVBrowserListModel::visibleChildren(
        *folder, [&queued](const QVScanNode &node) { return &node == queued.get(); });
    ASSERT_EQ(visible.size(), 1u);
    EXPECT_EQ(visible[0], kept);
    // Without a predicate, only the empty child is dropped, so two remain.
    EXPECT_EQ(QVBrowserListModel::visibleChildren(*folder).size(), 2u);
}

TEST(QVBrowserListModelTest, CloneCellsShowSharingAndFreeSpaceRowsShowTheVolume)
{
    // The "<i>" in this name checks that the HTML tooltip escapes names.
    QVScanNodePtr counted = child("/v/copy <i>one", 3000000, true);
    counted->setCloneSharedSize(2500000);
    QVScanNodePtr elsewhere = child("/v/copy two", 4000000, true);
    elsewhere->setCloneSharedSize(4000000);
    elsewhere->setCloneAllocationElsewhere(true);
    QVScanNodePtr plain = child("/v/plain", 1000);
    // Volume rows: 0 copy two, 1 copy <i>one, 2 plain, 3 free space, 4 free + purgeable, 5
    // separator, 6 clone legend.
    QVScanNodePtr volume = folderWith("/v", {elsewhere, counted, plain}, true);
    volume->setVolumeFreeSpace(7000000000);
    volume->setVolumeAvailableSpace(9000000000);
    QVBrowserListModel model;
    // Every node gets red from the provider, so a red marker shows the provider was used and the
    // clone colour was not.
    model.setMarkerColorProvider([](const QVScanNode &) { return QColor(Qt::red); });
    model.setRows(volume, QVBrowserListModel::visibleChildren(*volume));
    auto cell = [&model](int row, int column, int role = Qt::DisplayRole) {
        return model.data(model.index(row, column), role);
    };

    // A clone whose blocks are allocated elsewhere gets the hollow marker, and its size cell says
    // "shared" instead of a byte count.
    EXPECT_EQ(cell(0, 0).toString(), QStringLiteral("○  copy two"));
    EXPECT_EQ(cell(0, 1).toString(), QStringLiteral("shared"));
    // A clone counted here shows its full size, 3000000, not the 2500000 it shares.
    EXPECT_EQ(cell(1, 1).toString(), QVFormatByteCount(3000000));
    EXPECT_EQ(cell(2, 0).toString(), QStringLiteral("●  plain"));
    EXPECT_EQ(cell(0, 2).toString(), QString());

    // The tooltip of the shared-elsewhere clone names the file, then the shared byte count, and
    // says where those blocks are counted.
    const QString sharedTip = cell(0, 0, Qt::ToolTipRole).toString();
    EXPECT_TRUE(sharedTip.contains(QStringLiteral("copy two\nclone: shares %1 of disk blocks with another file; "
                                                  "those blocks are counted there.")
                                       .arg(QVFormatByteCount(4000000))))
        << sharedTip.toStdString();
    const QString countedTip = cell(1, 0, Qt::ToolTipRole).toString();
    EXPECT_TRUE(countedTip.contains(QStringLiteral("clone: shares %1 of disk blocks with another file.</p>")
                                        .arg(QVFormatByteCount(2500000))))
        << countedTip.toStdString();
    EXPECT_TRUE(countedTip.contains(QStringLiteral("copy &lt;i&gt;one"))) << "names are never markup";

    // Marker colours: clones in the clone colour, others as the chart draws them.
    EXPECT_EQ(cell(0, 0, QVMarqueeDelegate::PrefixColorRole).value<QColor>(), QVCloneColor());
    EXPECT_EQ(cell(2, 0, QVMarqueeDelegate::PrefixColorRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(cell(0, 1, Qt::ForegroundRole).value<QColor>(), QVCloneColor());

    // The volume rows take their figures from setVolumeFreeSpace and setVolumeAvailableSpace.
    EXPECT_EQ(cell(3, 0).toString(), QStringLiteral("●  free space"));
    EXPECT_EQ(cell(3, 1).toString(), QVFormatByteCount(7000000000));
    EXPECT_EQ(cell(4, 0).toString(), QStringLiteral("≈  free + purgeable"));
    EXPECT_EQ(cell(4, 1).toString(), QVFormatByteCount(9000000000));
    EXPECT_EQ(cell(6, 0).toString(), QStringLiteral("○  clone"));
}

// Aggregate and virtual rows can be selected but not dragged. Rows after the children can be
// neither, and neither can an index past the end.
TEST(QVBrowserListModelTest, OnlyRealItemsCanBeSelectedAsChildrenAndDragged)
{
    QVScanNodePtr file = child("/d/file", 10);
    QVScanNodePtr group = QVScanNode::create("/d", true);
    group->setName(QVSmallerObjectsName);
    group->setAggregate(true);
    group->setSize(5);
    QVScanNodePtr hidden = QVScanNode::create("/d", false);
    hidden->setName(QVHiddenSpaceName);
    hidden->setVirtualNode(true);
    hidden->setSize(3);
    // Children take rows 0 to 2, the volume rows take 3 to 5, and there is no legend because no
    // child is a clone; row 9 lies outside the list.
    QVScanNodePtr volume = folderWith("/d", {file, group, hidden}, true);
    QVBrowserListModel model;
    model.setRows(volume, QVBrowserListModel::visibleChildren(*volume));
    const struct {
        int row;
        bool selectable;
        bool draggable;
    } cases[] = {
        {0, true, true},   // a file
        {1, true, false},  // a group stands for its folder's small items, not the folder
        {2, true, false},  // hidden space is no item on disk
        {3, false, false}, // free space
        {5, false, false}, // the separator
        {9, false, false}, // outside the list
    };
    for (const auto &c : cases) {
        const Qt::ItemFlags flags = model.flags(model.index(c.row, 0));
        EXPECT_EQ(bool(flags & Qt::ItemIsSelectable), c.selectable) << c.row;
        EXPECT_EQ(bool(flags & Qt::ItemIsDragEnabled), c.draggable) << c.row;
    }
    // When none of the indexes is a real item, mimeData returns null rather than empty data.
    EXPECT_EQ(model.mimeData({model.index(1, 0), model.index(2, 0)}), nullptr);
    // Turning child selection off also removes the selectable flag from real files, and mimeData
    // then refuses even a file.
    model.setChildrenSelectable(false);
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsSelectable);
    EXPECT_EQ(model.mimeData({model.index(0, 0)}), nullptr) << "no drag while a preview is shown";
}

TEST(QVBrowserListModelTest, DragCarriesEveryNameByteInBothFormats)
{
    qvtest::TempTree tree;
    // The names hold a byte that is not valid UTF-8, a newline, a percent sign followed by hex
    // digits, and spaces, each of which a lossy path or URL conversion would alter.
    const std::vector<std::string> names = {"plain.txt", std::string("latin1-\xE9t\xE9.txt"), "line\nfeed.txt",
                                            "percent %41 and space.txt"};
    QVScanNodeList nodes;
    for (const std::string &name : names)
        nodes.push_back(child(tree.makeFile(name, 100), 100));
    // An aggregate group is put among the rows so that the drag has to leave it out.
    QVScanNodePtr group = QVScanNode::create(tree.path(), true);
    group->setName(QVSmallerObjectsName);
    group->setAggregate(true);
    group->setSize(1);
    QVScanNodeList all = nodes;
    all.push_back(group);
    QVScanNodePtr folder = folderWith(tree.path(), all);
    QVBrowserListModel model;
    // The rows are given directly, without visibleChildren; every node here has a non-zero size
    // anyway.
    model.setRows(folder, all);

    QModelIndexList indexes;
    // Indexes are added last row first and for all three columns. mimeData must reduce them to one
    // entry per row, in row order.
    for (int row = model.rowCount() - 1; row >= 0; --row)
        for (int column = 0; column < 3; ++column)
            indexes.append(model.index(row, column));
    std::unique_ptr<QMimeData> data(model.mimeData(indexes));
    ASSERT_TRUE(data);
    // scanNodePaths reads the raw path bytes back out of the mime data.
    const QList<QByteArray> paths = QVBrowserListModel::scanNodePaths(*data);
    const QList<QUrl> urls = data->urls();
    ASSERT_EQ(paths.size(), qsizetype(names.size())) << "one entry per item, the group left out";
    ASSERT_EQ(urls.size(), qsizetype(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string expected = tree.pathOf(names[i]);
        EXPECT_EQ(paths[qsizetype(i)].toStdString(), expected) << "in row order";
        // The URL decodes to the same bytes, and names a real file.
        const QUrl &url = urls[qsizetype(i)];
        EXPECT_TRUE(url.isLocalFile());
        // The fully encoded URL path is decoded as bytes, not through QString, so that the
        // non-UTF-8 byte can be compared exactly.
        const QByteArray fromURL = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
        EXPECT_EQ(fromURL.toStdString(), expected);
        struct stat facts {};
        // lstat on the decoded bytes confirms that the URL names the file that exists on disk.
        EXPECT_EQ(::lstat(fromURL.constData(), &facts), 0) << expected;
    }
    // Copy is the only drag action the model offers.
    EXPECT_EQ(model.supportedDragActions(), Qt::CopyAction);
}

} // namespace
