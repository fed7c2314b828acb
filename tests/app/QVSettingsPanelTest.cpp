/*
 * Exercises the Settings sheet through the shell fixture's delegate: each test opens the panel
 * with showSettings, drives its widgets or the delegate's disk queries, and checks both what the
 * widgets show and what lands in the standard settings file. The disk-unlock status is computed
 * asynchronously, so helpers poll with spinUntil for up to thirty seconds instead of reading the
 * label at once. Tests that need real mounts or a second user skip themselves when the facility is
 * missing, or rerun themselves as an unprivileged child, so they only assert on machines that can
 * stage the case.
 */
#include "QVShellFixture.h"

#include "app/QVSettingsPanel.h"
#include "platform/QVBookmark.h"
#include "platform/QVPath.h"
#include "platform/QVStandardPaths.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"
#include "support/QVFolderDialogDriver.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSystem.h"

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

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace qvtest {
namespace {

// Settings-file keys the panel reads and writes; tests use them both to clear state and to check
// what was saved.
const QString pathsKey = QStringLiteral("QVExcludedPaths");
const QString patternsKey = QStringLiteral("QVExcludedFilePatterns");
const QString skipKey = QStringLiteral("QVSkipApplicationBundlesAndPackages");
const QString volumeGrantsKey = QStringLiteral("QVVolumeSecurityBookmarks");

class SettingsTest : public ShellTest {
protected:
    // The keys are removed before the base fixture's setup runs, so anything that setup creates
    // already finds none of them stored and earlier runs cannot leak values in.
    void SetUp() override
    {
        for (const QString &key : {pathsKey, patternsKey, skipKey, volumeGrantsKey})
            QVSettingsFile::standard().removeObjectForKey(key);
        ShellTest::SetUp();
    }

    // Returns whatever panel the delegate now holds, which is null when showSettings refused, as
    // it does while another sheet is up.
    QVSettingsPanel *openSettings()
    {
        delegate->showSettings(nullptr);
        return delegate->settingsPanel();
    }

    // Reads a key back as a string list, the form the pattern and path lists are compared in.
    static QStringList stored(const QString &key) { return QVSettingsFile::standard().stringArrayForKey(key); }

    // The disks the delegate counts as unlocked now, as it finds them.
    std::vector<std::string> unlockedDisks()
    {
        // The optional separates "no answer yet" from an answered empty list; on timeout the
        // EXPECT fails and an empty vector is returned.
        std::optional<std::vector<std::string>> found;
        delegate->findUnlockedDisks([&](std::vector<std::string> disks) { found = std::move(disks); });
        EXPECT_TRUE(spinUntil([&] { return found.has_value(); }, std::chrono::seconds(30)));
        return found.value_or(std::vector<std::string>());
    }

    // Builds the label text the panel is expected to show, e.g. 0 gives "Not unlocked", 1 gives "1
    // disk unlocked", 3 gives "3 disks unlocked".
    static QString unlockStatusText(size_t count)
    {
        if (count == 0)
            return QStringLiteral("Not unlocked");
        return QStringLiteral("%1 disk%2 unlocked").arg(count).arg(count == 1 ? "" : "s");
    }

    // Waits until the Disk unlock status reads `text`.
    static bool statusBecomes(QVSettingsPanel *panel, const QString &text)
    {
        // Polls instead of reading once because the count arrives after the panel opens.
        return spinUntil([&] { return panel->diskAccessStatusLabel()->text() == text; }, std::chrono::seconds(30));
    }

    // Writes a disk-kind bookmark per path into one map and replaces the whole grants key with it,
    // so earlier grants are dropped.
    static void storeGrants(const std::vector<std::string> &paths)
    {
        QVariantMap grants;
        for (const std::string &path : paths)
            grants.insert(QString::fromStdString(path), QVBookmark::create(path, QVBookmark::Kind::Disk, nullptr));
        QVSettingsFile::standard().setObject(grants, volumeGrantsKey);
    }

    // Each column-0 index is selected with the Rows flag so the whole row is selected; clearing
    // first makes the given rows the only selection.
    static void selectRows(QTableView *table, std::initializer_list<int> rows)
    {
        table->clearSelection();
        for (int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

// Checks the sheet's fixed layout: it is attached to the main window, three tabs in a set order
// with stable object names, and the version line.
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
    // With no version or build number both slots fall back to "?".
    EXPECT_EQ(QVSettingsPanel::versionText(QString(), QString()), QStringLiteral("Quorvane ? (?) — canonical release build"));
    EXPECT_TRUE(panel->doneButton()->isDefault());
    EXPECT_EQ(panel->excludedPathsTable()->objectName(), QStringLiteral("excludedPaths"));
    EXPECT_EQ(panel->excludedPatternsTable()->objectName(), QStringLiteral("excludedPatterns"));
}

// The readable count is taken before opening, as the baseline the status must match.
TEST_F(SettingsTest, ShowingSettingsAgainKeepsOneSheetAndRefreshesTheStatus)
{
    const size_t readable = unlockedDisks().size();
    QVSettingsPanel *panel = openSettings();
    ASSERT_TRUE(statusBecomes(panel, unlockStatusText(readable)));
    EXPECT_EQ(panel->fullDiskAccessStatusLabel()->text(), QStringLiteral("Granted"));
    EXPECT_EQ(panel->fullDiskAccessStatusLabel()->palette().color(QPalette::WindowText), QVSettingsPanel::grantedColor());

    // A new grant stored while the sheet is up must show after showSettings is called again: the
    // same panel is kept and the count rises by exactly one.
    TempTree disk;
    storeGrants({disk.path()});
    delegate->showSettings(nullptr);
    EXPECT_EQ(delegate->settingsPanel(), panel);
    EXPECT_EQ(QVAttachedSheet(window()), panel);
    EXPECT_TRUE(statusBecomes(panel, unlockStatusText(readable + 1)));
    EXPECT_EQ(panel->diskAccessStatusLabel()->palette().color(QPalette::WindowText), QVSettingsPanel::grantedColor());
    EXPECT_EQ(beeps, 0);
}

// Every listed disk whose root this user can list and enter counts as
// unlocked without a grant, so a fresh profile does not read "Not
// unlocked"; a disk that is also granted counts once.
TEST_F(SettingsTest, EveryReadableDiskCountsAsUnlockedOnce)
{
    TempTree tree;
    std::string whyNot;
    // A real ext4 mount is needed; when it cannot be made, whyNot carries the reason given with
    // the skip.
    const auto disk = ScopedMount::mountExt4(tree.pathOf("disk"), "", whyNot);
    if (!disk)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::vector<std::string> unlocked = unlockedDisks();
    EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), disk->path()), unlocked.end());

    QVSettingsPanel *panel = openSettings();
    ASSERT_TRUE(statusBecomes(panel, unlockStatusText(unlocked.size())));
    EXPECT_NE(panel->diskAccessStatusLabel()->text(), QStringLiteral("Not unlocked"));
    EXPECT_EQ(panel->diskAccessStatusLabel()->palette().color(QPalette::WindowText), QVSettingsPanel::grantedColor());

    // The mounted disk is already counted as readable, so granting it adds nothing; only the
    // granted folder raises the count, giving unlocked.size() + 1.
    storeGrants({disk->path(), tree.makeDir("granted")});
    EXPECT_EQ(unlockedDisks().size(), unlocked.size() + 1) << "the granted disk counts once, the granted folder once";
}

// Run as an unprivileged user: a listed disk whose root it cannot list and
// enter is not unlocked; one it can is.
TEST_F(SettingsTest, ADiskThisUserCannotEnterIsNotUnlocked)
{
    // The parent run only stages mounts and reruns this test as the nobody user; the child takes
    // the other branch and reads the tree's root from QV_TEST_ROOT.
    if (!isNobodyChild()) {
        TempTree tree;
        openToEveryone(tree);
        std::string whyNot;
        const auto open = ScopedMount::mountExt4(tree.pathOf("open"), "", whyNot);
        // The second mount is attempted only if the first worked, so one null check covers both
        // failures.
        const auto closed = open ? ScopedMount::mountExt4(tree.pathOf("closed"), "", whyNot) : nullptr;
        if (!closed)
            QV_SKIP_WITHOUT_FACILITY() << whyNot;
        ::chmod(open->path().c_str(), 0755);
        ::chmod(closed->path().c_str(), 0700);
        expectPassesAsNobody({{"QV_TEST_ROOT", tree.path()}});
        return;
    }
    // The two mounts sit at fixed names under the root the parent passed down.
    const std::string root = ::getenv("QV_TEST_ROOT");
    const std::vector<std::string> unlocked = unlockedDisks();
    EXPECT_NE(std::find(unlocked.begin(), unlocked.end(), root + "/open"), unlocked.end());
    EXPECT_EQ(std::find(unlocked.begin(), unlocked.end(), root + "/closed"), unlocked.end());
}

// A dead network mount never freezes Settings: the window keeps handling
// events while the disks are asked, and the status comes once the others
// answered and the dead one's time ran out, without counting it.
TEST_F(SettingsTest, ADeadMountNeitherFreezesSettingsNorCounts)
{
    TempTree tree;
    std::string whyNot;
    // A FUSE mount that never answers stands in for a network disk whose server is gone.
    auto dead = ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    QVSettingsPanel *panel = openSettings();
    ASSERT_NE(panel, nullptr);
    bool eventsHandled = false;
    // A zero-delay timer only fires when the event loop runs, so its flag proves Settings still
    // handles events while the disks are being asked.
    QTimer::singleShot(0, [&] { eventsHandled = true; });
    ASSERT_TRUE(spinUntil([&] { return eventsHandled; }, std::chrono::seconds(30)));
    // At this point the dead disk has not timed out yet, so no status has been written.
    EXPECT_TRUE(panel->diskAccessStatusLabel()->text().isEmpty()) << "no answer yet while the dead disk is asked";
    EXPECT_TRUE(spinUntil([&] { return !panel->diskAccessStatusLabel()->text().isEmpty(); }, std::chrono::seconds(30)));

    const std::vector<std::string> unlocked = unlockedDisks();
    EXPECT_EQ(std::find(unlocked.begin(), unlocked.end(), dead->path()), unlocked.end());
    // The final status counts only the disks that answered, matching a fresh query that also
    // leaves the dead mount out.
    EXPECT_EQ(panel->diskAccessStatusLabel()->text(), unlockStatusText(unlocked.size()));
    dead.reset();
}

// Seven grants are stored but only four still name their disk: one, two, three, and four stored
// with a trailing slash; so the expected count is readable + 4.
TEST_F(SettingsTest, OnlyGrantsThatStillNameTheirDiskAreCounted)
{
    TempTree tree;
    QVariantMap grants;
    auto grantFor = [](const std::string &path) { return QVBookmark::create(path, QVBookmark::Kind::Disk, nullptr); };
    const size_t readable = unlockedDisks().size();

    for (const char *name : {"one", "two", "three"}) {
        const std::string path = tree.makeDir(name);
        grants.insert(QString::fromStdString(path), grantFor(path));
    }
    // Stored under a path that is not standardized: still the same disk.
    const std::string four = tree.makeDir("four");
    grants.insert(QString::fromStdString(four + "/"), grantFor(four));
    // Another item now stands at the path.
    const std::string replaced = tree.makeDir("replaced");
    // The bookmark is made for the first directory, which is then renamed away and a new directory
    // made at the same path, so the path now names another item.
    const QByteArray replacedGrant = QVBookmark::create(replaced, QVBookmark::Kind::Folder, nullptr);
    ASSERT_EQ(std::rename(replaced.c_str(), (replaced + "-old").c_str()), 0);
    tree.makeDir("replaced");
    grants.insert(QString::fromStdString(replaced), replacedGrant);
    // Gone, stored under another path, not data, damaged.
    const std::string gone = tree.makeDir("gone");
    grants.insert(QString::fromStdString(gone), grantFor(gone));
    ASSERT_EQ(::rmdir(gone.c_str()), 0);
    // A valid bookmark of "one" stored under the key of a different path is not counted again.
    grants.insert(QString::fromStdString(tree.pathOf("elsewhere")), grantFor(tree.pathOf("one")));
    grants.insert(QStringLiteral("/not/data"), QStringLiteral("text"));
    grants.insert(QStringLiteral("/damaged"), QByteArray("\xa1\x01", 2));
    QVSettingsFile::standard().setObject(grants, volumeGrantsKey);

    std::optional<unsigned long> count;
    // The count comes back through a callback, so the test waits for it before comparing.
    delegate->validVolumeUnlockCount([&](unsigned long n) { count = n; });
    ASSERT_TRUE(spinUntil([&] { return count.has_value(); }, std::chrono::seconds(30)));
    EXPECT_EQ(*count, readable + 4);
    QVSettingsPanel *panel = openSettings();
    EXPECT_TRUE(statusBecomes(panel, unlockStatusText(readable + 4)));
}

// The skip-packages checkbox writes its value on every click, not on Done, and a newly built panel
// reads it back.
TEST_F(SettingsTest, PackageCheckboxIsSavedAtOnce)
{
    QVSettingsPanel *panel = openSettings();
    EXPECT_TRUE(panel->skipPackagesCheckBox()->isChecked()) << "registered default";
    panel->skipPackagesCheckBox()->click();
    EXPECT_FALSE(QVSettingsFile::standard().boolForKey(skipKey));
    panel->doneButton()->click();
    // The closed panel is deleted later, so deferred deletes are flushed before checking the
    // delegate dropped it; the next openSettings then builds a new panel from stored values.
    flushDeferredDeletes();
    EXPECT_EQ(delegate->settingsPanel(), nullptr);
    EXPECT_FALSE(openSettings()->skipPackagesCheckBox()->isChecked());
    delegate->settingsPanel()->skipPackagesCheckBox()->click();
    EXPECT_TRUE(QVSettingsFile::standard().boolForKey(skipKey));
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

    // Each of these is empty after trimming or repeats an existing pattern, so none is added and
    // the list and the stored key stay at two entries.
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
    // Escape cancels even though the field holds text, so nothing is added.
    QTest::keyClick(alert, Qt::Key_Escape);
    EXPECT_TRUE(panel->excludedPatterns().isEmpty()) << "Escape is Cancel";

    panel->addExcludedPattern();
    alert = qobject_cast<QVAlert *>(QVAttachedSheet(panel));
    ASSERT_NE(alert, nullptr);
    // Typed text with spaces around it is trimmed when Return accepts the alert.
    QTest::keyClicks(alert->accessoryView(), QStringLiteral(" */DerivedData/* "));
    QTest::keyClick(alert->accessoryView(), Qt::Key_Return);
    EXPECT_EQ(panel->excludedPatterns(), QStringList{QStringLiteral("*/DerivedData/*")});
    EXPECT_EQ(stored(patternsKey), QStringList{QStringLiteral("*/DerivedData/*")});
}

TEST_F(SettingsTest, FoldersAreStandardizedAndListedOnce)
{
    QVSettingsPanel *panel = openSettings();
    const std::string home = QVHomePath();
    // "/srv//media/./old/" standardizes to "/srv/media/old", "~/Downloads" expands to the home
    // folder, the plain "/srv/media/old" is then a duplicate, the empty entry is dropped, and the
    // non-UTF-8 byte in the last path is kept while its trailing slash goes; first-seen order is
    // kept.
    panel->addExcludedFolders({"/srv//media/./old/", "~/Downloads", "/srv/media/old", "", "/srv/caf\xe9/"});
    const std::vector<std::string> expected{"/srv/media/old", home + "/Downloads", "/srv/caf\xe9"};
    EXPECT_EQ(panel->excludedPaths(), expected);
    EXPECT_EQ(QVSettingsFile::standard().pathArrayForKey(pathsKey), expected);
}

// The chooser opens in the home folder; the folder chosen is excluded by
// its bytes, also where its name is not UTF-8 and the dialog shows it
// with U+FFFD.
TEST_F(SettingsTest, AddFolderChoosesFoldersInASheetOnTheSettingsSheet)
{
    TempTree tree;
    const std::string cases[] = {tree.makeDir("Caches"), tree.makeDir("caf\xe9-\xff")};
    std::vector<std::string> expected;
    // Each case uses a new panel, so the expected list grows across iterations: excluded folders
    // persist between sheets through the settings file.
    for (const std::string &folder : cases) {
        SCOPED_TRACE(folder);
        QVSettingsPanel *panel = openSettings();
        panel->chooseExcludedFolder();
        auto *dialog = qobject_cast<QFileDialog *>(QVAttachedSheet(panel));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
        EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Exclude"));
        EXPECT_EQ(dialog->directory().absolutePath(), QVHomeDirectory());
        // The driver picks the folder inside the dialog and accepts it, which is the path that
        // hands the folder's bytes back to the panel.
        acceptFolderInDialog(dialog, tree.path(), folder);
        expected.push_back(folder);
        EXPECT_EQ(panel->excludedPaths(), expected);
        EXPECT_EQ(QVSettingsFile::standard().pathArrayForKey(pathsKey), expected);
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
    QVSettingsFile::standard().setObject(QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}, pathsKey);
    QVSettingsFile::standard().setObject(QStringList{QStringLiteral("*.iso")}, patternsKey);
    QVSettingsPanel *panel = openSettings();
    // Entries stored as a plain string list load as paths and patterns unchanged.
    EXPECT_EQ(panel->excludedPaths(), (std::vector<std::string>{"/a", "/b", "/c"}));
    EXPECT_EQ(panel->excludedPatterns(), QStringList{QStringLiteral("*.iso")});
    // With nothing selected both remove buttons start disabled.
    EXPECT_FALSE(panel->removeExcludedPathButton()->isEnabled());
    EXPECT_FALSE(panel->removeExcludedPatternButton()->isEnabled());

    selectRows(panel->excludedPathsTable(), {0, 2});
    EXPECT_TRUE(panel->removeExcludedPathButton()->isEnabled());
    EXPECT_FALSE(panel->removeExcludedPatternButton()->isEnabled()) << "each table has its own button";
    panel->excludedPathsTable()->clearSelection();
    EXPECT_FALSE(panel->removeExcludedPathButton()->isEnabled());

    // Removing rows 0 and 2 of "/a", "/b", "/c" leaves only "/b", saved at once, and clears the
    // selection, which disables the button again.
    selectRows(panel->excludedPathsTable(), {0, 2});
    panel->removeExcludedPathButton()->click();
    EXPECT_EQ(panel->excludedPaths(), std::vector<std::string>{"/b"});
    EXPECT_EQ(stored(pathsKey), QStringList{QStringLiteral("/b")});
    EXPECT_FALSE(panel->removeExcludedPathButton()->isEnabled());

    selectRows(panel->excludedPatternsTable(), {0});
    panel->removeExcludedPatternButton()->click();
    EXPECT_TRUE(stored(patternsKey).isEmpty());
}

// Tab goes from an exclusion list to the button below it, not down the
// list's rows, and leaves the chosen row as it was.
TEST_F(SettingsTest, TabLeavesAnExclusionListForItsButtons)
{
    QVSettingsFile::standard().setObject(QStringList{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}, pathsKey);
    QVSettingsPanel *panel = openSettings();
    // Index 2 is the Exclusions tab, where the folder table and its buttons live.
    panel->tabs()->setCurrentIndex(2);
    QTableView *table = panel->excludedPathsTable();
    table->setFocus();
    // Row 0 is made current before Tab so the test can show Tab did not move it down the list.
    table->setCurrentIndex(table->model()->index(0, 0));
    ASSERT_EQ(panel->focusWidget(), table);
    QTest::keyClick(table, Qt::Key_Tab);
    auto *next = qobject_cast<QPushButton *>(panel->focusWidget());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->text(), QStringLiteral("Add Folder…"));
    EXPECT_EQ(table->currentIndex().row(), 0);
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
    // The label's text carries U+2060 word joiners; stripping them must give exactly the shown
    // sentence, and the accessible name is that plain sentence.
    EXPECT_EQ(QString(text).remove(QChar(0x2060)), shown);
    EXPECT_EQ(hint->accessibleName(), shown);
    EXPECT_TRUE(hint->wordWrap());

    // Where each pattern lies in the label's own text.
    QList<std::pair<qsizetype, qsizetype>> patterns;
    // Each pattern is looked for in its joined form, with U+2060 between every pair of characters,
    // and else as plain text; e.g. "*.iso" joined is 9 characters, 5 letters and 4 joiners, so its
    // span is start to start + 9.
    for (const QString &pattern : {QStringLiteral("node_modules"), QStringLiteral("*.iso"), QStringLiteral("*/DerivedData/*")}) {
        QString joined;
        for (QChar c : pattern)
            joined += (joined.isEmpty() ? QString() : QString(QChar(0x2060))) + c;
        const qsizetype start = text.contains(joined) ? text.indexOf(joined) : text.indexOf(pattern);
        ASSERT_GE(start, 0) << pattern.toStdString();
        patterns.append({start, start + (text.contains(joined) ? joined.size() : pattern.size())});
    }
    // Every even width from 10 to 600 pixels is laid out with the label's own font and word wrap,
    // covering very narrow widths too.
    for (int width = 10; width <= 600; width += 2) {
        QTextLayout layout(text, hint->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // end is the index just past a line's last character; a line breaks inside a pattern
            // when that index falls strictly between the pattern's start and finish.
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
    // The three names hold a line feed, HTML tags, and a tab with a Unicode line separator, each
    // of which a label would otherwise act on.
    panel->addExcludedFolders({"/data/line\nfeed", "/data/<b>bold</b>", "/data/tab\tand\u2028separator"});
    QAbstractItemModel *model = panel->excludedPathsTable()->model();
    // The line feed is shown as its visible control symbol, U+240A, so the row stays on one line.
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), QStringLiteral("/data/line\u240Afeed"));
    // A line separator breaks a label's line just as a line feed does.
    EXPECT_EQ(model->data(model->index(2, 0)).toString(), QStringLiteral("/data/tab\u2409and\u2424separator"));
    EXPECT_EQ(panel->excludedPaths().front(), "/data/line\nfeed") << "the stored entry is unchanged";
    // The tooltip shows tags as escaped text, so "<b>" is not rendered as bold.
    EXPECT_TRUE(model->data(model->index(1, 0), Qt::ToolTipRole).toString().contains(QStringLiteral("&lt;b&gt;bold")));
    // Long paths are shortened in the middle and rows are 28 pixels high.
    EXPECT_EQ(panel->excludedPathsTable()->textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(panel->excludedPathsTable()->verticalHeader()->defaultSectionSize(), 28);
}

TEST_F(SettingsTest, ClosingTheSheetAnyWayKeepsEveryEdit)
{
    QVSettingsPanel *panel = openSettings();
    panel->addExcludedPatternText(QStringLiteral("*.tmp"));
    // close() bypasses Done, yet the pattern stays saved because each edit is written as it is
    // made.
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
    // The delegate reports full disk access here, so the button only shows an explanatory alert on
    // the Settings sheet.
    EXPECT_TRUE(delegate->hasFullDiskAccess());
    delegate->openFullDiskAccessSettings(nullptr);
    auto *alert = qobject_cast<QVAlert *>(QVAttachedSheet(panel));
    ASSERT_NE(alert, nullptr) << "shown on the Settings sheet, which is the window's one sheet";
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("file permissions")));
    EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("scan issues")));
    // The alert's first button closes it and leaves Settings attached.
    alert->buttons().first()->click();
    EXPECT_EQ(QVAttachedSheet(panel), nullptr);

    // The notice has one way out, and Escape takes it, as it closes Settings.
    delegate->openFullDiskAccessSettings(nullptr);
    alert = qobject_cast<QVAlert *>(QVAttachedSheet(panel));
    ASSERT_NE(alert, nullptr);
    // Escape first closes only the alert, leaving Settings on the window; a second Escape closes
    // Settings itself.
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
    // The About sheet is shown first, so Settings cannot attach: it beeps once and no panel is
    // created.
    delegate->showAbout(nullptr);
    delegate->showSettings(nullptr);
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(delegate->settingsPanel(), nullptr);
}

} // namespace
} // namespace qvtest
