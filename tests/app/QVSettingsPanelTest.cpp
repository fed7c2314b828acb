#include "QVShellFixture.h"

#include "app/QVSettingsPanel.h"
#include "platform/QVBookmark.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextLayout>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace qvtest {
namespace {

const QString pathsKey = QStringLiteral("QVExcludedPaths");
const QString patternsKey = QStringLiteral("QVExcludedFilePatterns");
const QString skipKey = QStringLiteral("QVSkipApplicationBundlesAndPackages");
const QString volumeGrantsKey = QStringLiteral("QVVolumeSecurityBookmarks");

class SettingsTest : public ShellTest {
protected:
    void SetUp() override
    {
        for (const QString &key : {pathsKey, patternsKey, skipKey, volumeGrantsKey})
            QVUserDefaults::standard().removeObjectForKey(key);
        ShellTest::SetUp();
    }

    QVSettingsPanel *openSettings()
    {
        delegate->showSettings(nullptr);
        return delegate->settingsPanel();
    }

    static QStringList stored(const QString &key) { return QVUserDefaults::standard().stringArrayForKey(key); }

    static void selectRows(QTableView *table, std::initializer_list<int> rows)
    {
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(SettingsTest, SheetHasThreeTabsAndTheVersionLine)
{
    QVSettingsPanel *panel = openSettings();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(panel->size(), QSize(680, 680));
    ASSERT_EQ(panel->tabs()->count(), 3);
    const QStringList titles{QStringLiteral("Disk Access"), QStringLiteral("Settings"), QStringLiteral("Exclusions")};
    const QStringList identifiers{QStringLiteral("diskAccess"), QStringLiteral("settings"), QStringLiteral("exclusions")};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(panel->tabs()->tabText(i), titles[i]);
        EXPECT_EQ(panel->tabs()->widget(i)->objectName(), identifiers[i]);
    }
    EXPECT_EQ(panel->versionLabel()->text(),
              QStringLiteral("Quorvane %1 (1) — canonical release build").arg(QStringLiteral(QV_TEST_SHORT_VERSION)));
    EXPECT_EQ(QVSettingsPanel::versionText(QString(), QString()), QStringLiteral("Quorvane ? (?) — canonical release build"));
    EXPECT_TRUE(panel->doneButton()->isDefault());
    EXPECT_EQ(panel->excludedPathsTable()->objectName(), QStringLiteral("excludedPaths"));
    EXPECT_EQ(panel->excludedPatternsTable()->objectName(), QStringLiteral("excludedPatterns"));
}

TEST_F(SettingsTest, ShowingSettingsAgainKeepsOneSheetAndRefreshesTheStatus)
{
    QVSettingsPanel *panel = openSettings();
    EXPECT_EQ(panel->diskAccessStatusLabel()->text(), QStringLiteral("Not unlocked"));
    EXPECT_EQ(panel->diskAccessStatusLabel()->palette().color(QPalette::WindowText), QVSettingsPanel::notGrantedColor());
    EXPECT_EQ(panel->fullDiskAccessStatusLabel()->text(), QStringLiteral("Granted"));
    EXPECT_EQ(panel->fullDiskAccessStatusLabel()->palette().color(QPalette::WindowText), QVSettingsPanel::grantedColor());

    TempTree disk;
    QVUserDefaults::standard().setObject(
        QVariantMap{{QString::fromStdString(disk.path()), QVBookmark::create(disk.path(), QVBookmark::Kind::Disk, nullptr)}},
        volumeGrantsKey);
    delegate->showSettings(nullptr);
    EXPECT_EQ(delegate->settingsPanel(), panel);
    EXPECT_EQ(QVAttachedSheet(window()), panel);
    EXPECT_EQ(panel->diskAccessStatusLabel()->text(), QStringLiteral("1 disk unlocked"));
    EXPECT_EQ(panel->diskAccessStatusLabel()->palette().color(QPalette::WindowText), QVSettingsPanel::grantedColor());
    EXPECT_EQ(beeps, 0);
}

TEST_F(SettingsTest, OnlyGrantsThatStillNameTheirDiskAreCounted)
{
    TempTree tree;
    QVariantMap grants;
    auto grantFor = [](const std::string &path) { return QVBookmark::create(path, QVBookmark::Kind::Disk, nullptr); };
    EXPECT_EQ(delegate->validVolumeUnlockCount(), 0UL);

    for (const char *name : {"one", "two", "three"}) {
        const std::string path = tree.makeDir(name);
        grants.insert(QString::fromStdString(path), grantFor(path));
    }
    // Stored under a path that is not standardized: still the same disk.
    const std::string four = tree.makeDir("four");
    grants.insert(QString::fromStdString(four + "/"), grantFor(four));
    // Another item now stands at the path.
    const std::string replaced = tree.makeDir("replaced");
    const QByteArray replacedGrant = QVBookmark::create(replaced, QVBookmark::Kind::Folder, nullptr);
    ASSERT_EQ(std::rename(replaced.c_str(), (replaced + "-old").c_str()), 0);
    tree.makeDir("replaced");
    grants.insert(QString::fromStdString(replaced), replacedGrant);
    // Gone, stored under another path, not data, damaged.
    const std::string gone = tree.makeDir("gone");
    grants.insert(QString::fromStdString(gone), grantFor(gone));
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    grants.insert(QString::fromStdString(tree.pathOf("elsewhere")), grantFor(tree.pathOf("one")));
    grants.insert(QStringLiteral("/not/data"), QStringLiteral("text"));
    grants.insert(QStringLiteral("/damaged"), QByteArray("\xa1\x01", 2));
    QVUserDefaults::standard().setObject(grants, volumeGrantsKey);

    EXPECT_EQ(delegate->validVolumeUnlockCount(), 4UL);
    QVSettingsPanel *panel = openSettings();
    EXPECT_EQ(panel->diskAccessStatusLabel()->text(), QStringLiteral("4 disks unlocked"));
}

TEST_F(SettingsTest, PackageCheckboxIsSavedAtOnce)
{
    QVSettingsPanel *panel = openSettings();
    EXPECT_TRUE(panel->skipPackagesCheckBox()->isChecked()) << "registered default";
    panel->skipPackagesCheckBox()->click();
    EXPECT_FALSE(QVUserDefaults::standard().boolForKey(skipKey));
    panel->doneButton()->click();
    flushDeferredDeletes();
    EXPECT_EQ(delegate->settingsPanel(), nullptr);
    EXPECT_FALSE(openSettings()->skipPackagesCheckBox()->isChecked());
    delegate->settingsPanel()->skipPackagesCheckBox()->click();
    EXPECT_TRUE(QVUserDefaults::standard().boolForKey(skipKey));
}

TEST_F(SettingsTest, PatternsAreTrimmedAndBlankOrRepeatedOnesIgnored)
{
    QVSettingsPanel *panel = openSettings();
    panel->addExcludedPatternText(QStringLiteral("  *.iso \n"));
    panel->addExcludedPatternText(QStringLiteral("node_modules"));
    EXPECT_EQ(stored(patternsKey), (QStringList{QStringLiteral("*.iso"), QStringLiteral("node_modules")}));
    // The new last row alone is selected, so it can be removed at once.
    const QModelIndexList selected = panel->excludedPatternsTable()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().row(), 1);
    EXPECT_TRUE(panel->removeExcludedPatternButton()->isEnabled());

    for (const char *ignored : {"", "   ", "\t\n", "*.iso", " node_modules "})
        panel->addExcludedPatternText(QString::fromLatin1(ignored));
    EXPECT_EQ(panel->excludedPatterns(), (QStringList{QStringLiteral("*.iso"), QStringLiteral("node_modules")}));
    EXPECT_EQ(stored(patternsKey), panel->excludedPatterns());
}

TEST_F(SettingsTest, AddPatternAsksWithAnAlertOnTheSettingsSheet)
{
    QVSettingsPanel *panel = openSettings();
    panel->addExcludedPattern();
    auto *alert = qobject_cast<QVAlert *>(QVAttachedSheet(panel));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Add File Pattern"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Enter a file name or wildcard path pattern to exclude from future scans."));
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_EQ(alert->buttons()[0]->text(), QStringLiteral("Add"));
    EXPECT_EQ(alert->buttons()[1]->text(), QStringLiteral("Cancel"));
    auto *field = qobject_cast<QLineEdit *>(alert->accessoryView());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("For example: *.iso or */DerivedData/*"));
    EXPECT_EQ(field->size(), QSize(360, 24));
    field->setText(QStringLiteral("*.dmg"));
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(panel->excludedPatterns().isEmpty()) << "Escape is Cancel";

    panel->addExcludedPattern();
    alert = qobject_cast<QVAlert *>(QVAttachedSheet(panel));
    ASSERT_NE(alert, nullptr);
    QTest::keyClicks(alert->accessoryView(), QStringLiteral(" */DerivedData/* "));
    QTest::keyClick(alert->accessoryView(), Qt::Key_Return);
    EXPECT_EQ(panel->excludedPatterns(), QStringList{QStringLiteral("*/DerivedData/*")});
    EXPECT_EQ(stored(patternsKey), QStringList{QStringLiteral("*/DerivedData/*")});
}

TEST_F(SettingsTest, FoldersAreStandardizedAndListedOnce)
{
    QVSettingsPanel *panel = openSettings();
    const std::string home = QVHomePath();
    panel->addExcludedFolders({"/srv//media/./old/", "~/Downloads", "/srv/media/old", "", "/srv/caf\xe9/"});
    const std::vector<std::string> expected{"/srv/media/old", home + "/Downloads", "/srv/caf\xe9"};
    EXPECT_EQ(panel->excludedPaths(), expected);
    EXPECT_EQ(QVUserDefaults::standard().pathArrayForKey(pathsKey), expected);
}

// The chooser opens in the home folder; the folder chosen is excluded by
// its bytes, also where its name is not UTF-8 and the dialog shows it
// with U+FFFD.
TEST_F(SettingsTest, AddFolderChoosesFoldersInASheetOnTheSettingsSheet)
{
    TempTree tree;
    const std::string cases[] = {tree.makeDir("Caches"), tree.makeDir("caf\xe9-\xff")};
    std::vector<std::string> expected;
    for (const std::string &folder : cases) {
        SCOPED_TRACE(folder);
        QVSettingsPanel *panel = openSettings();
        panel->chooseExcludedFolder();
        auto *dialog = qobject_cast<QFileDialog *>(QVAttachedSheet(panel));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Exclude"));
        EXPECT_EQ(dialog->directory().absolutePath(), QVHomeDirectory());
        dialog->setDirectory(QString::fromStdString(tree.path()));
        dialog->selectFile(QVDisplayString(folder));
        // A dialog that looks the name up as text calls the folder missing.
        QTimer::singleShot(0, [] {
            if (auto *message = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "refused: " << message->text().toStdString();
                message->reject();
            }
        });
        static_cast<QDialog *>(dialog)->accept();
        expected.push_back(folder);
        EXPECT_EQ(panel->excludedPaths(), expected);
        EXPECT_EQ(QVUserDefaults::standard().pathArrayForKey(pathsKey), expected);
        EXPECT_EQ(beeps, 0);
        panel->doneButton()->click();
        flushDeferredDeletes();
    }
    // After a relaunch the list reads the same bytes back.
    EXPECT_EQ(openSettings()->excludedPaths(), expected);
}

TEST_F(SettingsTest, RemoveButtonsFollowTheSelection)
{
    // Lists stored as text, as earlier versions wrote them, still load.
    QVUserDefaults::standard().setObject(QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}, pathsKey);
    QVUserDefaults::standard().setObject(QStringList{QStringLiteral("*.iso")}, patternsKey);
    QVSettingsPanel *panel = openSettings();
    EXPECT_EQ(panel->excludedPaths(), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(panel->excludedPatterns(), QStringList{QStringLiteral("*.iso")});
    EXPECT_FALSE(panel->removeExcludedPathButton()->isEnabled());
    EXPECT_FALSE(panel->removeExcludedPatternButton()->isEnabled());

    selectRows(panel->excludedPathsTable(), {0, 2});
    EXPECT_TRUE(panel->removeExcludedPathButton()->isEnabled());
    EXPECT_FALSE(panel->removeExcludedPatternButton()->isEnabled()) << "each table has its own button";
    panel->excludedPathsTable()->clearSelection();
    EXPECT_FALSE(panel->removeExcludedPathButton()->isEnabled());

    selectRows(panel->excludedPathsTable(), {0, 2});
    panel->removeExcludedPathButton()->click();
    EXPECT_EQ(panel->excludedPaths(), std::vector<std::string>{"/b"});
    EXPECT_EQ(stored(pathsKey), QStringList{QStringLiteral("/b")});
    EXPECT_FALSE(panel->removeExcludedPathButton()->isEnabled());

    selectRows(panel->excludedPatternsTable(), {0});
    panel->removeExcludedPatternButton()->click();
    EXPECT_TRUE(stored(patternsKey).isEmpty());
}

// The note beside "Add Pattern…" wraps between words only: at no width does
// a line end inside one of its example patterns.
TEST_F(SettingsTest, PatternHintNeverBreaksInsideAPattern)
{
    QVSettingsPanel *panel = openSettings();
    auto *hint = panel->findChild<QLabel *>(QStringLiteral("patternHint"));
    ASSERT_NE(hint, nullptr);
    const QString shown = QStringLiteral("Match names or paths, e.g. node_modules, *.iso, or */DerivedData/*.");
    const QString text = hint->text();
    EXPECT_EQ(QString(text).remove(QChar(0x2060)), shown);
    EXPECT_EQ(hint->accessibleName(), shown);
    EXPECT_TRUE(hint->wordWrap());

    // Where each pattern lies in the label's own text.
    QList<std::pair<qsizetype, qsizetype>> patterns;
    for (const QString &pattern : {QStringLiteral("node_modules"), QStringLiteral("*.iso"), QStringLiteral("*/DerivedData/*")}) {
        QString joined;
        for (QChar c : pattern)
            joined += (joined.isEmpty() ? QString() : QString(QChar(0x2060))) + c;
        const qsizetype start = text.contains(joined) ? text.indexOf(joined) : text.indexOf(pattern);
        ASSERT_GE(start, 0) << pattern.toStdString();
        patterns.append({start, start + (text.contains(joined) ? joined.size() : pattern.size())});
    }
    for (int width = 10; width <= 600; width += 2) {
        QTextLayout layout(text, hint->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            const qsizetype end = line.textStart() + line.textLength();
            for (const auto &[start, finish] : patterns)
                EXPECT_FALSE(end > start && end < finish)
                    << "at width " << width << " a line ends inside \"" << text.mid(start, finish - start).toStdString() << "\"";
        }
        layout.endLayout();
    }
}

TEST_F(SettingsTest, ExclusionRowsShowNamesAsPlainText)
{
    QVSettingsPanel *panel = openSettings();
    panel->addExcludedFolders({"/data/line\nfeed", "/data/<b>bold</b>", "/data/tab\tand\u2028separator"});
    QAbstractItemModel *model = panel->excludedPathsTable()->model();
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("/data/line\u240Afeed"));
    // A line separator breaks a label's line just as a line feed does.
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), QStringLiteral("/data/tab\u2409and\u2424separator"));
    EXPECT_EQ(panel->excludedPaths().front(), "/data/line\nfeed") << "the stored entry is unchanged";
    EXPECT_TRUE(model->data(model->index(1, 0), Qt::ToolTipRole).toString().contains(QStringLiteral("&lt;b&gt;bold")));
    EXPECT_EQ(panel->excludedPathsTable()->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(panel->excludedPathsTable()->verticalHeader()->defaultSectionSize(), 28);
}

TEST_F(SettingsTest, ClosingTheSheetAnyWayKeepsEveryEdit)
{
    QVSettingsPanel *panel = openSettings();
    panel->addExcludedPatternText(QStringLiteral("*.tmp"));
    panel->close();
    flushDeferredDeletes();
    EXPECT_EQ(delegate->settingsPanel(), nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), nullptr);
    EXPECT_EQ(stored(patternsKey), QStringList{QStringLiteral("*.tmp")});
    EXPECT_EQ(openSettings()->excludedPatterns(), QStringList{QStringLiteral("*.tmp")});
}

TEST_F(SettingsTest, FullDiskAccessButtonExplainsLinuxPermissions)
{
    QVSettingsPanel *panel = openSettings();
    EXPECT_TRUE(delegate->hasFullDiskAccess());
    delegate->openFullDiskAccessSettings(nullptr);
    auto *alert = qobject_cast<QVAlert *>(QVAttachedSheet(panel));
    ASSERT_NE(alert, nullptr) << "shown on the Settings sheet, which is the window's one sheet";
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("file permissions")));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("scan issues")));
    alert->buttons().first()->click();
    EXPECT_EQ(QVAttachedSheet(panel), nullptr);

    // The notice has one way out, and Escape takes it, as it closes Settings.
    delegate->openFullDiskAccessSettings(nullptr);
    alert = qobject_cast<QVAlert *>(QVAttachedSheet(panel));
    ASSERT_NE(alert, nullptr);
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_EQ(QVAttachedSheet(panel), nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), panel);
    QTest::keyClick(panel, Qt::Key_Escape);
    flushDeferredDeletes();
    EXPECT_EQ(delegate->settingsPanel(), nullptr);
    EXPECT_EQ(QVAttachedSheet(window()), nullptr);
}

TEST_F(SettingsTest, SettingsBeepsWhileAnotherSheetIsUp)
{
    delegate->showAbout(nullptr);
    delegate->showSettings(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(delegate->settingsPanel(), nullptr);
}

} // namespace
} // namespace qvtest
