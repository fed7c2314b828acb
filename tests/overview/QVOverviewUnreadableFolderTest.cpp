// A folder with a subfolder its user cannot read: the scan lists the
// subfolder among its issues, and the folder is not thereby "changed" —
// View opens the saved result at once, every time, while nothing changed;
// a real change is still told.

#include "QVOverviewFixture.h"

#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"
#include "support/QVTestSystem.h"

#include <QTest>

#include <cstdlib>
#include <sys/stat.h>

namespace qvtest {
namespace {

using Controller = QVOverviewViewController;

TEST_F(OverviewTest, AFolderWithAnUnreadableSubfolderOpensWithoutAskingWhetherItChanged)
{
    if (!isNobodyChild()) {
        TempTree outer;
        openToEveryone(outer);
        makeFiles(outer.pathOf("docs/open"), 3, 1000);
        makeFiles(outer.pathOf("docs/closed"), 2, 1000);
        // The unprivileged run adds a file below "open" at its end.
        ::chmod(outer.pathOf("docs").c_str(), 0777);
        ::chmod(outer.pathOf("docs/open").c_str(), 0777);
        ::chmod(outer.pathOf("docs/closed").c_str(), 0);
        expectPassesAsNobody({{"QV_TEST_ROOT", outer.pathOf("docs")}});
        return;
    }
    const std::string folder = std::getenv("QV_TEST_ROOT");
    const QVScanNodePtr saved = scanNow(folder);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->scanIssues().size(), 1u) << "the closed subfolder is a scan issue";
    Controller &overview = makeController();
    overview.restoreCachedScanRoots({saved});

    for (int view = 1; view <= 2; ++view) {
        SCOPED_TRACE(view);
        ASSERT_TRUE(spinUntil([&] { return folderButton(folder)->isEnabled(); }));
        QTest::mouseClick(folderButton(folder), Qt::LeftButton);
        ASSERT_TRUE(spinUntil([&] { return shown.size() == size_t(view) || QVAttachedSheet(overview.view()); }));
        EXPECT_EQ(QVAttachedSheet(overview.view()), nullptr) << "asked whether the folder changed";
        ASSERT_EQ(shown.size(), size_t(view));
        EXPECT_EQ(shown.back(), saved);
        EXPECT_EQ(overview.staleFolderPaths().count(folder), 0u);
    }

    // What can be read did change: that is still told.
    makeFiles(folder + "/open/more", 1, 1000);
    QTest::mouseClick(folderButton(folder), Qt::LeftButton);
    QVAlert *alert = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (alert = qobject_cast<QVAlert *>(QVAttachedSheet(overview.view()))); }));
    EXPECT_EQ(alert->messageText(), QStringLiteral("This folder may have changed"));
    alert->buttons()[2]->click();
}

} // namespace
} // namespace qvtest
