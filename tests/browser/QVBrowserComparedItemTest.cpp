// What the browser asks the reports that look back over earlier scans to
// compare: a folder, a folder's group of smaller items (never the folder
// it stands in), and at a disk's root the root and its group as shown.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "platform/QVPath.h"

#include <gtest/gtest.h>

namespace {

using namespace browser_test;

TEST(QVBrowserComparedItem, NamesTheFolderOrTheGroupAndWhetherItIsShownAsADisk)
{
    const std::vector<Item> children = {dir("docs", {file("a", 4000), group({file("s1", 10), file("s2", 20)})}),
                                        file("big", 9000), group({file("t1", 30), file("t2", 40)})};
    const struct {
        const char *scan;
        bool volume;
    } scans[] = {{"a folder", false}, {"a disk", true}};
    for (const auto &scan : scans) {
        SCOPED_TRACE(scan.scan);
        QVScanNodePtr root = tree("/srv/vol", children);
        if (scan.volume)
            root = wholeVolume(root, 100000, 50000);
        QVScanBrowserViewController browser(root);
        const QVScanNodePtr shownRoot = browser.scanRoot();
        const QVScanNodePtr docs = childNamed(shownRoot, "docs");
        ASSERT_TRUE(docs);
        const struct {
            const char *what;
            QVScanNodePtr node;
            std::string folder;
            bool presented;
            bool group;
        } cases[] = {
            {"the root", shownRoot, "/srv/vol", scan.volume, false},
            {"the root's group", childNamed(shownRoot, QVSmallerObjectsName), "/srv/vol", scan.volume, true},
            {"a folder", docs, "/srv/vol/docs", false, false},
            {"a folder's group", childNamed(docs, QVSmallerObjectsName), "/srv/vol/docs", false, true},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_TRUE(c.node);
            const QVComparedItem item = browser.comparedItem(*c.node);
            EXPECT_EQ(item.folderPath, c.folder);
            EXPECT_EQ(item.presentsVolume, c.presented);
            EXPECT_EQ(item.group, c.group);
        }
    }
}

} // namespace
