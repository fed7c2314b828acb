// A report's preset list of many files (every file of a type below a large
// folder): put in order on a pool while the sheet shows its spinner, so
// the window never waits for it, then listed whole when the opener lifts
// the 1,000-row limit.

#include "cleanup/QVFeatureFilesViewController.h"

#include "appearance/QVLocalizedCount.h"
#include "appearance/QVSpinner.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVSheet.h"
#include "platform/gui/QVSheetWindow.h"
#include "support/QVTestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(FeatureFilesPresetList, ALongListIsOrderedOffTheMainThreadAndShownWhole)
{
    // Smaller files first, so ordering has everything to do; empty files
    // are never listed.
    constexpr size_t count = 30000;
    QVScanNodeList files;
    for (size_t i = 0; i < count; ++i) {
        QVScanNodePtr node = QVScanNode::create("/data/f" + std::to_string(i), false);
        node->setSize(i % 10 == 0 ? 0 : 4096 + i);
        files.push_back(node);
    }
    const size_t listed = count - count / 10;

    QWidget host;
    host.resize(1000, 760);
    host.show();
    std::unique_ptr<QVFeatureFilesViewController> finder =
        QVFeatureFilesViewController::withFiles(files, QStringLiteral("Other"), nullptr);
    finder->setLimitsFileTypeCategoryResults(false);
    auto *sheet = new QVSheetWindow(QStringLiteral("Other Files"), QSize(720, 520));
    sheet->setContentView(finder->view());
    QVBeginSheet(sheet, &host);
    EXPECT_TRUE(finder->results().empty()) << "ordered on the main thread";
    EXPECT_TRUE(finder->progress()->isAnimating());

    ASSERT_TRUE(qvtest::spinUntil([&] { return finder->results().size() == listed; })) << finder->results().size();
    EXPECT_FALSE(finder->progress()->isAnimating());
    EXPECT_EQ(finder->results().front()->url(), "/data/f" + std::to_string(count - 1));
    EXPECT_TRUE(std::is_sorted(finder->results().begin(), finder->results().end(),
                               [](const QVScanNodePtr &a, const QVScanNodePtr &b) { return a->size() > b->size(); }));
    EXPECT_EQ(finder->statusLabel()->text(), QVLocalizedCount(listed) + QStringLiteral(" files"));

    sheet->endSheet();
    finder.reset();
    delete sheet;
    QVWaitForBackgroundWork();
}

} // namespace
