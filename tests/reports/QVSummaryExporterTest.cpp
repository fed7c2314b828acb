// "Export Summary Report": the save sheet's name rules and format choice,
// the question before another file is replaced, and the export it starts
// on the pool with its failure alert.

#include "platform/QVPath.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"
#include "reports/QVExportSavePanel.h"
#include "reports/QVRunningExports.h"
#include "reports/QVSummaryExporter.h"
#include "store/QVScanStoreTestSupport.h"
#include "support/QVTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QVScanNodePtr smallFolder(const std::string &path)
{
    QVScanNodePtr folder = qvtest::sizedNode(path, true, 3000);
    QVScanNodePtr file = qvtest::sizedNode(path + "/a.txt", false, 3000);
    folder->addChild(file);
    return folder;
}

// Answers the next question a modal message box asks with the button
// whose role is `role`; records that one was asked.
void answerNextQuestion(QMessageBox::StandardButton button, bool *asked)
{
    QTimer::singleShot(0, [button, asked] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            *asked = true;
            box->button(button)->click();
        }
    });
}

// Confirms the sheet twice: "No" to its question whether to replace what
// is there keeps it open with nothing chosen, "Yes" accepts `path`.
void expectReplaceQuestion(QVExportSavePanel &panel, const std::string &path)
{
    bool asked = false;
    answerNextQuestion(QMessageBox::No, &asked);
    panel.accept();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_TRUE(panel.chosenPath().empty());

    asked = false;
    answerNextQuestion(QMessageBox::Yes, &asked);
    panel.accept();
    EXPECT_TRUE(asked);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.result(), QDialog::Accepted);
    EXPECT_EQ(panel.chosenPath(), path);
}

bool exportsFinished()
{
    return QVRunningExports::runningCount() == 0;
}

} // namespace

TEST(QVSummaryExporter, TheNameTakesTheFormatsExtension)
{
    const struct {
        const char *name;
        QVExportFormat format;
        const char *written;
    } cases[] = {
        {"", QVExportFormat::CSV, "Quorvane Report.csv"},
        {"", QVExportFormat::PDF, "Quorvane Report.pdf"},
        {"Report", QVExportFormat::JSON, "Report.json"},
        {"Report.csv", QVExportFormat::JSON, "Report.json"},
        {"Report.CSV", QVExportFormat::CSV, "Report.csv"},
        {"Report.json", QVExportFormat::PDF, "Report.pdf"},
        {"notes.txt", QVExportFormat::JSON, "notes.txt.json"},
        {"Q3.summary", QVExportFormat::CSV, "Q3.summary.csv"},
        {"a.pdf.csv", QVExportFormat::PDF, "a.pdf.pdf"},
        {".csv", QVExportFormat::JSON, ".csv.json"},
        {".json", QVExportFormat::CSV, ".json.csv"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(QVExportFileName(QString::fromUtf8(c.name), c.format).toStdString(), c.written) << c.name;
}

// Choosing a format in the pop-up with the keyboard, as a person does,
// follows the same name rules: a name's own dots survive the change.
TEST(QVSummaryExporter, ThePopupRenamesByTheSameRules)
{
    qvtest::TempTree temp;
    QWidget window;
    window.show();
    QVExportSavePanel panel(QString::fromStdString(temp.path()), QVSummaryExporter::availableFormats());
    QVBeginSheet(&panel, &window);
    QComboBox *popup = panel.formatPopup();
    ASSERT_NE(popup, nullptr);
    const struct {
        const char *typed;
        Qt::Key key;
        QVExportFormat format;
        const char *shown;
    } cases[] = {
        {"Q3.summary", Qt::Key_Down, QVExportFormat::JSON, "Q3.summary.json"},
        {"notes.txt", Qt::Key_Down, QVExportFormat::PDF, "notes.txt.pdf"},
        {"Report.pdf", Qt::Key_Up, QVExportFormat::JSON, "Report.json"},
        {"v1.2", Qt::Key_Up, QVExportFormat::CSV, "v1.2.csv"},
        {"sub/Q3.summary.csv", Qt::Key_Down, QVExportFormat::JSON, "sub/Q3.summary.json"},
        {"", Qt::Key_Down, QVExportFormat::PDF, "Quorvane Report.pdf"},
    };
    for (const auto &c : cases) {
        panel.setFileName(QString::fromUtf8(c.typed));
        QTest::keyClick(popup, c.key);
        EXPECT_EQ(panel.format(), c.format) << c.typed;
        EXPECT_EQ(panel.fileName().toStdString(), c.shown) << c.typed;
    }
}

// The sheet opens wide enough that its list shows every column whole; the
// modification date is the widest of them.
TEST(QVSummaryExporter, TheSheetOpensWithItsListsColumnsWhole)
{
    qvtest::TempTree temp;
    // Folders are listed whatever the format; files only of the format chosen.
    temp.makeFileWithContent("cache/notes.txt", "some notes");
    temp.makeFileWithContent("config/settings.txt", "a=1");
    temp.makeFileWithContent("Quarterly figures.csv", "1,2,3");
    QWidget window;
    window.resize(900, 700);
    window.show();
    QVExportSavePanel panel(QString::fromStdString(temp.path()), QVSummaryExporter::availableFormats());
    QVBeginSheet(&panel, &window);
    auto *list = panel.findChild<QTreeView *>(QStringLiteral("treeView"));
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(qvtest::spinUntil([&] { return list->model()->rowCount(list->rootIndex()) >= 3; }));
    QCoreApplication::processEvents();
    const QHeaderView *header = list->header();
    constexpr int dateColumn = 3;
    ASSERT_GT(header->count(), dateColumn);
    ASSERT_FALSE(header->isSectionHidden(dateColumn));
    // Every date fits its cell with the cell's margins, and the column ends
    // inside the list.
    const int margins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row) {
        const QString date = list->model()->index(row, dateColumn, list->rootIndex()).data().toString();
        ASSERT_FALSE(date.isEmpty());
        EXPECT_GE(header->sectionSize(dateColumn), list->fontMetrics().horizontalAdvance(date) + margins)
            << date.toStdString();
    }
    EXPECT_LE(header->sectionViewportPosition(dateColumn) + header->sectionSize(dateColumn),
              list->viewport()->width());
}

// Choosing a format renames the file at once; the name typed is settled
// again on confirming, so the dialog asks about the file it will write.
TEST(QVSummaryExporter, TheSheetAsksBeforeReplacingTheFileItWrites)
{
    qvtest::TempTree temp;
    temp.makeFileWithContent("notes.txt.json", "keep me");
    QWidget window;
    window.show();
    QVExportSavePanel panel(QString::fromStdString(temp.path()), {QVExportFormat::CSV, QVExportFormat::JSON});
    QVBeginSheet(&panel, &window);
    EXPECT_EQ(panel.fileName(), QStringLiteral("Quorvane Report.csv"));
    ASSERT_NE(panel.formatPopup(), nullptr);
    EXPECT_EQ(panel.formatPopup()->count(), 2);
    EXPECT_EQ(panel.formatPopup()->itemText(1), QStringLiteral("JSON data"));
    panel.formatPopup()->setCurrentIndex(1);
    panel.formatPopup()->activated(1);
    EXPECT_EQ(panel.format(), QVExportFormat::JSON);
    EXPECT_EQ(panel.fileName(), QStringLiteral("Quorvane Report.json"));

    // "notes.txt" with JSON is written as "notes.txt.json", which exists:
    // the dialog asks about that file.
    panel.setFileName(QStringLiteral("notes.txt"));
    expectReplaceQuestion(panel, temp.pathOf("notes.txt.json"));
}

// A symbolic link leading nowhere holds the name too: the export would
// replace it, so the sheet asks first, as for a file.
TEST(QVSummaryExporter, TheSheetAsksBeforeReplacingALinkThatLeadsNowhere)
{
    qvtest::TempTree temp;
    const std::string link = temp.pathOf("Quorvane Report.csv");
    ASSERT_EQ(::symlink(temp.pathOf("gone/report.csv").c_str(), link.c_str()), 0);
    QWidget window;
    window.show();
    QVExportSavePanel panel(QString::fromStdString(temp.path()), {QVExportFormat::CSV});
    QVBeginSheet(&panel, &window);
    ASSERT_EQ(panel.fileName(), QStringLiteral("Quorvane Report.csv"));

    expectReplaceQuestion(panel, link);
}

// A new name is accepted without a question; the format and the file are
// read from the sheet before it is cleared, and the export runs on the
// pool while the window goes on.
TEST(QVSummaryExporter, ConfirmingExportsTheFolderInTheChosenFormat)
{
    qvtest::TempTree temp;
    QWidget window;
    window.show();
    QVSummaryExporter exporter;
    exporter.exportReport(&window, smallFolder("/srv/shown"), nullptr);
    QVExportSavePanel *panel = exporter.exportSavePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(QVSheetParent(panel), &window);
    EXPECT_EQ(exporter.exportFormatPopup(), panel->formatPopup());
    // A second request while the sheet is open changes nothing.
    exporter.exportReport(&window, smallFolder("/srv/other"), nullptr);
    EXPECT_EQ(exporter.exportSavePanel(), panel);

    panel->setDirectory(QString::fromStdString(temp.path()));
    panel->setFormat(QVExportFormat::JSON);
    panel->setFileName(QStringLiteral("report"));
    bool asked = false;
    answerNextQuestion(QMessageBox::Yes, &asked);
    panel->accept();
    EXPECT_FALSE(asked);
    EXPECT_EQ(exporter.exportSavePanel(), nullptr);
    EXPECT_EQ(exporter.exportFormatPopup(), nullptr);
    ASSERT_TRUE(qvtest::spinUntil(exportsFinished));
    ASSERT_TRUE(qvtest::spinUntil([&] { return !qvtest::fileContents(temp.pathOf("report.json")).empty(); }));
    const std::string start = "{\"scanDate\":\"\",\"root\":\"\\/srv\\/shown\"";
    EXPECT_EQ(qvtest::fileContents(temp.pathOf("report.json")).substr(0, start.size()), start);
    EXPECT_EQ(qvtest::folderEntries(temp.path()), std::vector<std::string>{"report.json"});

    // Cancelling writes nothing and clears the sheet.
    exporter.exportReport(&window, smallFolder("/srv/shown"), nullptr);
    ASSERT_NE(exporter.exportSavePanel(), nullptr);
    exporter.exportSavePanel()->reject();
    EXPECT_EQ(exporter.exportSavePanel(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(qvtest::folderEntries(temp.path()), std::vector<std::string>{"report.json"});
}

// A failure is shown on the window the export came from, with the reason.
TEST(QVSummaryExporter, AFailedExportShowsWhy)
{
    qvtest::TempTree temp;
    QWidget window;
    window.show();
    QVSummaryExport::Outcome outcome = QVSummaryExport::Outcome::Written;
    QVSummaryExporter::startExport(smallFolder("/srv/shown"), nullptr, temp.pathOf("gone/report.csv"),
                                   QVExportFormat::CSV, &window,
                                   [&](QVSummaryExport::Outcome result, const QVError &) { outcome = result; });
    ASSERT_TRUE(qvtest::spinUntil([&] { return QVAttachedSheet(&window) != nullptr; }));
    EXPECT_EQ(outcome, QVSummaryExport::Outcome::Failed);
    auto *alert = qobject_cast<QVAlert *>(QVAttachedSheet(&window));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("The report could not be exported."));
    EXPECT_EQ(alert->informativeText(), QVErrnoDescription(ENOENT));
    alert->buttons().front()->click();
    EXPECT_TRUE(qvtest::spinUntil([&] { return QVAttachedSheet(&window) == nullptr; }));
}
