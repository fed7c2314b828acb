// View on a folder's overview row after the program's own cleanup of the
// folder, through the real shell: a real scan saved as the application
// saves it, the overview's real check of the folder against the saved
// scan, and the browser's real move to the Trash (into the test's own
// XDG data folder).

#include "support/QVScanFilesFixture.h"
#include "support/QVCollectNow.h"
#include "QVShellFixture.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVForeignWrite.h"

#include "overview/QVOverviewRowView.h"
#include "overview/QVResultButton.h"
#include "platform/QVDispatch.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"

#include <QPushButton>
#include <QTest>

namespace qvtest {
namespace {

const QString changedQuestion = QStringLiteral("This folder may have changed");
const QString cleanedTitle = QStringLiteral("Cleanup moved items to the Trash");

class CleanupFreshnessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = files.makeDir("photos");
        for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            files.makeFile(std::string("photos/") + name, 20000);
        files.makeFile("photos/trip/e.jpg", 30000);
        delegate = std::make_unique<TestDelegate>(&calls);
        delegate->setTerminateHandler([](int) {});
        delegate->setScanSaveObserver([this] { ++savesEnded; });
        delegate->applicationWillFinishLaunching();
        delegate->applicationDidFinishLaunching();
    }

    void TearDown() override
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(widget))
                dialog->hide();
        QVWaitForBackgroundWork();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }

    QMainWindow *window() const { return delegate->window(); }
    QVAlert *sheet() const { return qobject_cast<QVAlert *>(QVAttachedSheet(window())); }

    // Waits for the sheet titled `title` and presses its button `button`.
    void answer(const QString &title, const QString &button)
    {
        ASSERT_TRUE(spinUntil([&] { return sheet() && sheet()->isVisible() && sheet()->messageText() == title; }))
            << "no sheet \"" << title.toStdString() << "\"; shown: "
            << (sheet() ? sheet()->messageText().toStdString() : "none");
        for (QPushButton *candidate : sheet()->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no button " << button.toStdString();
    }

    // The folder scanned as the application scans it, the current result,
    // saved; its prompt declined.
    void scanAndSave()
    {
        const QVScanNodePtr root = scannedTree(folder);
        ASSERT_TRUE(root);
        delegate->acceptCompletedScan(root);
        ASSERT_TRUE(spinUntil([&] { return savesEnded >= 1 && root->scanStore(); }));
        answer(QStringLiteral("Do you want to view the scan results for \u201Cphotos\u201D?"), QStringLiteral("Cancel"));
    }

    QVResultButton *viewButton() const
    {
        for (const QPointer<QVOverviewRowView> &row : delegate->overviewController()->folderRows()) {
            auto *button = row ? qobject_cast<QVResultButton *>(row->primaryButton()) : nullptr;
            if (button && button->URL() == folder)
                return button;
        }
        return nullptr;
    }

    // Presses View on the folder's row in the overview; whether the saved
    // scan was shown at once (false when the question came instead).
    bool viewShowsTheScanAtOnce()
    {
        delegate->showOverview();
        QVResultButton *button = nullptr;
        EXPECT_TRUE(spinUntil([&] { return (button = viewButton()) && button->isEnabled(); }));
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        const auto browserShown = [&] {
            return delegate->browserController() && window()->centralWidget() == delegate->browserController()->view();
        };
        EXPECT_TRUE(spinUntil([&] { return browserShown() || sheet(); }));
        if (sheet()) {
            EXPECT_EQ(sheet()->messageText(), changedQuestion);
            return false;
        }
        return true;
    }

    // Moves the file `name` of the folder to the Trash from the browser
    // shown, presses `resultButton` on the sheet titled `resultTitle` that
    // tells it, and waits until the scan read anew after it reached the
    // overview.
    void trash(const std::string &name, const QString &resultButton, const QString &resultTitle = cleanedTitle)
    {
        QVScanBrowserViewController *browser = delegate->browserController();
        ASSERT_TRUE(browser);
        ASSERT_TRUE(qvtest::collectNow(*browser, folder + "/" + name));
        const QVScanNodePtr before = cachedRoot();
        browser->deleteCollectedItems();
        answer(QStringLiteral("Delete 1 file?"), QStringLiteral("Delete"));
        ASSERT_TRUE(spinUntil([&] { return cachedRoot() != before; }));
        const QVScanNodePtr cleaned = cachedRoot();
        answer(resultTitle, resultButton);
        if (resultButton == QStringLiteral("Undo Cleanup")) {
            answer(QStringLiteral("Cleanup undone"), QStringLiteral("OK"));
            ASSERT_TRUE(spinUntil([&] { return cachedRoot() != cleaned; }));
        }
    }

    QVScanNodePtr cachedRoot() const { return delegate->overviewController()->cachedRoot(); }

    TempTree files;
    std::string folder;
    CallLog calls;
    int savesEnded = 0;
    DataFolder data;
    std::unique_ptr<TestDelegate> delegate;
};

// The cleanup brought the saved scan up to date with its folder: View
// shows it without asking, after a cleanup and after a cleanup undone. A
// change another program made to the folder before a cleanup is not taken
// for the cleanup's: View asks again.
TEST_F(CleanupFreshnessTest, ViewAsksNothingAfterTheProgramsOwnCleanupAndAsksAfterAnotherProgramsChange)
{
    scanAndSave();
    ASSERT_TRUE(viewShowsTheScanAtOnce()) << "nothing has changed yet";

    trash("a.jpg", QStringLiteral("Done"));
    EXPECT_FALSE(itemExists(folder + "/a.jpg"));
    EXPECT_TRUE(viewShowsTheScanAtOnce()) << "after a cleanup";

    trash("b.jpg", QStringLiteral("Undo Cleanup"));
    EXPECT_TRUE(itemExists(folder + "/b.jpg"));
    EXPECT_TRUE(viewShowsTheScanAtOnce()) << "after a cleanup undone";

    files.makeFile("photos/new.jpg", 5000);
    trash("c.jpg", QStringLiteral("Done"));
    EXPECT_FALSE(viewShowsTheScanAtOnce()) << "another program added a file before the cleanup";
}

// A cleanup the saved scan could not take in (its marks failed) leaves
// the scan showing the moved file: its figures stay as they were, and View
// asks.
TEST_F(CleanupFreshnessTest, ViewAsksAfterACleanupTheSavedScanCouldNotTakeIn)
{
    scanAndSave();
    ASSERT_TRUE(viewShowsTheScanAtOnce());
    writeAsAnotherProgram(delegate->cachedRoot()->scanStore()->url(),
                          "CREATE TRIGGER refuse BEFORE UPDATE ON items BEGIN SELECT RAISE(ABORT, 'locked scan'); END");
    trash("a.jpg", QStringLiteral("Done"), QStringLiteral("Files moved, but the saved scan could not be updated"));
    EXPECT_FALSE(viewShowsTheScanAtOnce());
}

} // namespace
} // namespace qvtest
