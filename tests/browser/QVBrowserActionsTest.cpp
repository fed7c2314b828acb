// The browser's actions at their real boundaries: the preview panel on
// real files, the file manager over D-Bus on a private session bus, and the
// terminal as a real program found through PATH.

#include "browser/QVScanBrowserViewController.h"

#include "QVBrowserTestTree.h"
#include "platform/QVChildProgram.h"
#include "platform/QVTerminalLauncher.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVPreviewPanel.h"
#include "support/QVBrowserFixture.h"
#include "support/QVMissingFacility.h"
#include "support/QVRecordingOpener.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"
#include "widgets/QVKeyTableView.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

using namespace browser_test;

// Stands in for the desktop's file manager on the bus.
class RecordingFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Each ShowItems call appends its list of URIs here.
    QList<QStringList> shown;
public slots:
    // Matches the FileManager1 ShowItems call. It is exported through ExportAllSlots when
    // registered.
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        Q_UNUSED(startupId);
        shown.append(uris);
    }
};


// A session bus of the test process's own, started once and used as the
// session bus by everything in this process.
class PrivateSessionBus {
public:
    // Started on first use and kept for the rest of the process. Qt's session-bus connection is
    // made once per process, so a second daemon could not be used.
    static PrivateSessionBus &shared()
    {
        static PrivateSessionBus bus;
        return bus;
    }
    bool isRunning() const { return !address_.isEmpty(); }
    const QString &whyNot() const { return whyNot_; }
    const QString &address() const { return address_; }

private:
    PrivateSessionBus()
    {
        // The daemon prints its address as the first line of its output. If no line comes within
        // the readLine limit, the bus counts as not running.
        daemon_ = QVChildProgram::start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        const std::optional<std::string> address = daemon_ ? daemon_->readLine(5000) : std::nullopt;
        if (!address) {
            whyNot_ = QStringLiteral("dbus-daemon could not be started");
            return;
        }
        address_ = QString::fromStdString(*address).trimmed();
        // The address is set before the first use of sessionBus(), so Qt connects to this daemon.
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
        if (QDBusConnection::sessionBus().isConnected() && QDBusConnection::sessionBus().interface())
            return;
        // If Qt had already connected elsewhere, the address is cleared, so isRunning() reports
        // false.
        whyNot_ = QStringLiteral("the process was already tied to another session bus");
        address_.clear();
    }
    std::unique_ptr<QVChildProgram> daemon_; // killed with the bus
    QString address_;
    QString whyNot_;
};

QUrl fileURL(const std::string &path)
{
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

class BrowserActionsTest : public qvtest::BrowserFixture {
protected:
    // Every browser in these tests opens at 1000×700.
    QVScanBrowserViewController &open(const QVScanNodePtr &root) { return BrowserFixture::open(root, QSize(1000, 700)); }

    // Selects each row whose node name matches, in the list model's row order.
    void select(const std::string &name)
    {
        const QVBrowserListModel &model = *browser->listModel();
        for (size_t row = 0; row < model.children().size(); ++row)
            if (model.children()[row]->name() == name)
                browser->tableView()->selectRow(int(row));
    }

    qvtest::TempTree files;
};

TEST_F(BrowserActionsTest, PreviewShowsImagesTextAndOtherwiseTheItemsFacts)
{
    const std::string base = files.makeDir("root");
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(files.pathOf("root/picture.png")), "PNG"));
    // This name holds a byte that is not valid UTF-8, so the preview must open it from the raw
    // path bytes.
    files.makeFileWithContent("root/notes \xff.txt", "first line\nsecond line\n");
    files.makeFileWithContent("root/blob.bin", std::string("\x7f" "ELF\0\0\0\x01\x02", 9) + std::string(300, '\0'));
    files.makeDir("root/folder");
    const QVScanNodePtr root = tree(base, {file("picture.png", 4000), file("notes \xff.txt", 3000),
                                           file("blob.bin", 2000), dir("folder", {file("inner", 1000)}),
                                           group({}, 500)});
    // Index 2 is blob.bin whether children keep the given order or sort by size, since the sizes
    // fall in that order.
    root->children()[2]->setModificationDate(1.7e9);
    open(root);

    const struct {
        std::string name;
        QVPreviewPanel::Content content;
    } cases[] = {
        {"picture.png", QVPreviewPanel::Content::Image},
        {"notes \xff.txt", QVPreviewPanel::Content::Text},
        {"blob.bin", QVPreviewPanel::Content::Summary},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        select(c.name);
        browser->showQuickLook();
        ASSERT_NE(browser->previewPanel(), nullptr);
        QVPreviewPanel &panel = *browser->previewPanel();
        EXPECT_TRUE(panel.isVisible());
        EXPECT_EQ(browser->previewNode()->name(), c.name);
        EXPECT_EQ(panel.itemPath(), base + "/" + c.name);
        // The preview reads in the background, so content() is checked only once reading is done.
        ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.isReading(); }));
        EXPECT_EQ(panel.content(), c.content);
    }
    QVPreviewPanel &panel = *browser->previewPanel();
    // The summary shows the scanned size of 2,000, not the file's actual 309 bytes.
    EXPECT_TRUE(panel.summaryText().startsWith(QStringLiteral("blob.bin\n2,000 bytes\n"))) << panel.summaryText().toStdString();

    select("picture.png");
    browser->showQuickLook();
    ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.isReading(); }));
    EXPECT_EQ(panel.imageSize(), QSize(40, 30));
    select("notes \xff.txt");
    browser->showQuickLook();
    ASSERT_TRUE(qvtest::spinUntil([&] { return !panel.isReading(); }));
    EXPECT_EQ(panel.shownText(), QStringLiteral("first line\nsecond line\n"));

    // Space in the list closes the panel showing the selected file.
    QTest::keyClick(browser->tableView(), Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());
    QTest::keyClick(browser->tableView(), Qt::Key_Space);
    EXPECT_TRUE(panel.isVisible());
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());

    // A folder and a group have nothing to preview.
    const QVScanNodePtr shownBefore = browser->previewNode();
    // For the folder and for the smaller-objects group, the preview stays hidden and previewNode
    // still points at the last file shown.
    for (const char *name : {"folder", QVSmallerObjectsName}) {
        SCOPED_TRACE(name);
        browser->navigateToNode(root, true);
        select(name);
        browser->showQuickLook();
        EXPECT_FALSE(panel.isVisible());
        EXPECT_EQ(browser->previewNode(), shownBefore);
    }
}

TEST_F(BrowserActionsTest, FileManagerIsAskedOverTheSessionBusElseTheFolderIsOpened)
{
    PrivateSessionBus &bus = PrivateSessionBus::shared();
    if (!bus.isRunning())
        QV_SKIP_WITHOUT_FACILITY() << bus.whyNot().toStdString();
    const std::string base = files.makeDir("root");
    const std::string folder = files.makeDir("root/sub \xff\ndir");
    const QVScanNodePtr root = tree(base, {dir("sub \xff\ndir", {file("f", 10)})});
    open(root);
    browser->navigateToNode(root->children().front(), true);

    qvtest::RecordingOpener opener;
    // Routes QDesktopServices file URLs to the recorder instead of the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "open");

    // With no file manager on the bus, the folder above is opened.
    browser->showCurrentFolderInFinder(nullptr);
    ASSERT_TRUE(qvtest::spinUntil([&] { return !opener.opened.isEmpty(); }, std::chrono::seconds(10)));
    // The fallback opens the parent folder, not the current folder itself.
    EXPECT_EQ(opener.opened, QList<QUrl>{fileURL(base)});

    {
        QDBusConnection service = QDBusConnection::connectToBus(bus.address(), QStringLiteral("file-manager"));
        RecordingFileManager fileManager;
        ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &fileManager,
                                           QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        browser->showCurrentFolderInFinder(nullptr);
        ASSERT_TRUE(qvtest::spinUntil([&] { return !fileManager.shown.isEmpty(); }, std::chrono::seconds(10)));
        // The file manager is asked to show the current folder itself, not its parent.
        EXPECT_EQ(fileManager.shown.front(), QStringList{fileURL(folder).toString(QUrl::FullyEncoded)});
        EXPECT_EQ(QUrl(fileManager.shown.front().front()).path(QUrl::FullyEncoded).toLatin1(),
                  QByteArray::fromStdString(folder).toPercentEncoding("/"))
            << "every byte of the path reaches the file manager";
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("file-manager"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // The opener still holds only the first URL, so the file manager's answer triggered no extra
    // open.
    EXPECT_EQ(opener.opened.size(), 1) << "the file manager's answer needs no fallback";

    // Neither a file manager nor a way to open the folder: the user is told.
    if (QDesktopServices::openUrl(fileURL(base)))
        GTEST_SKIP() << "this desktop opens folders by itself";
    browser->showCurrentFolderInFinder(nullptr);
    QVAlert *alert = nullptr;
    ASSERT_TRUE(qvtest::spinUntil(
        [&] { return (alert = browser->view()->window()->findChild<QVAlert *>()) != nullptr; },
        std::chrono::seconds(10)));
    EXPECT_EQ(alert->messageText(), QStringLiteral("The folder could not be shown in the file manager."));
    // The 0xff byte appears as U+FFFD and the newline as U+240A.
    EXPECT_EQ(alert->informativeText(), QStringLiteral("%1/sub \uFFFD\u240Adir").arg(QString::fromStdString(base)));
    // Dismissing the alert keeps it from being found by later lookups.
    alert->buttons().front()->click();
}

// Sets an environment variable, or takes it away for none, and puts back
// what it was when the object goes: also when an assertion ends the test.
class ScopedEnvironment {
public:
    // `name` is kept as a pointer, so it must outlive the object; string literals are used here.
    ScopedEnvironment(const char *name, const std::optional<std::string> &value) : name_(name)
    {
        if (const char *old = getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

TEST_F(BrowserActionsTest, TerminalStartsInTheCurrentFolderFromPathOrTerminalVariable)
{
    const std::string programs = files.makeDir("programs");
    const std::string record = files.pathOf("record");
    // The script writes the working directory to a temporary file and then moves it into place.
    // The file therefore appears complete at once, and the wait below never reads half of it.
    const std::string script = "#!/bin/sh\npwd -P > \"$QV_TERMINAL_RECORD.tmp\"\n"
                               "/bin/mv \"$QV_TERMINAL_RECORD.tmp\" \"$QV_TERMINAL_RECORD\"\n";
    const std::string onPath = files.makeFileWithContent("programs/x-terminal-emulator", script);
    const std::string elsewhere = files.makeFileWithContent("other-terminal", script);
    ASSERT_EQ(chmod(onPath.c_str(), 0755), 0);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
    // An empty folder used as PATH, so no terminal can be found there.
    const std::string empty = files.makeDir("nothing");
    ScopedEnvironment recordTo("QV_TERMINAL_RECORD", record);

    const std::string base = files.makeDir("scan");
    const std::string odd = files.makeDir("scan/odd \xff\nname");
    const QVScanNodePtr root = tree(base, {dir("odd \xff\nname", {file("f", 10)})});
    open(root);
    browser->navigateToNode(root->children().front(), true);

    const struct {
        const char *name;
        std::string path;
        std::optional<std::string> terminal;
    } cases[] = {
        {"x-terminal-emulator on PATH", programs, std::nullopt},
        {"$TERMINAL when PATH has none", empty, elsewhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the record first ensures the wait sees this case's run, not the previous one.
        unlink(record.c_str());
        ScopedEnvironment path("PATH", c.path);
        ScopedEnvironment terminal("TERMINAL", c.terminal);
        browser->openCurrentFolderInTerminal(nullptr);
        ASSERT_TRUE(qvtest::spinUntil([&] { return access(record.c_str(), F_OK) == 0; }, std::chrono::seconds(10)));
        // `pwd -P` prints the physical path, which must equal the folder with its odd bytes
        // intact.
        EXPECT_EQ(readAll(record), odd + "\n");
    }

    // Without any terminal the user is told what was looked for.
    ScopedEnvironment path("PATH", empty);
    const struct {
        const char *name;
        std::optional<std::string> terminal;
        QString informative;
    } missing[] = {
        {"$TERMINAL not set", std::nullopt,
         QStringLiteral("No terminal program was found: x-terminal-emulator is not on the PATH and $TERMINAL is not "
                        "set.")},
        {"$TERMINAL names no program", std::string("no-such-terminal"),
         QStringLiteral("No terminal program was found: x-terminal-emulator is not on the PATH and $TERMINAL names "
                        "\u201Cno-such-terminal\u201D, which was not found.")},
    };
    for (const auto &c : missing) {
        SCOPED_TRACE(c.name);
        ScopedEnvironment terminal("TERMINAL", c.terminal);
        // With PATH empty and TERMINAL unset or pointing nowhere, no program is chosen.
        EXPECT_EQ(QVTerminalLauncher::terminalProgram(), std::nullopt);
        browser->openCurrentFolderInTerminal(nullptr);
        QVAlert *alert = nullptr;
        ASSERT_TRUE(qvtest::spinUntil(
            [&] { return (alert = browser->view()->window()->findChild<QVAlert *>()) != nullptr; },
            std::chrono::seconds(10)));
        EXPECT_EQ(alert->messageText(), QStringLiteral("The folder could not be opened in a terminal."));
        EXPECT_EQ(alert->informativeText(), c.informative);
        alert->buttons().front()->click();
        // Destroys the dismissed alert now, so the next case's findChild does not find the old
        // one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QVError error;

    // A folder that cannot be entered is reported to a caller that asks.
    ScopedEnvironment back("PATH", programs);
    // A folder that does not exist makes openFolder return false and set a nonzero error code.
    EXPECT_FALSE(QVTerminalLauncher::openFolder(files.pathOf("missing"), &error));
    EXPECT_NE(error.code, 0);
}

// Entering a folder on a mount that never answers keeps a terminal from
// starting for ever: the window goes on without waiting, and once the
// start has had its time the user is told that the folder did not answer.
TEST_F(BrowserActionsTest, TerminalInAFolderThatNeverAnswersDoesNotHoldUpTheWindow)
{
    std::string whyNot;
    // Mounts a filesystem that never answers. If that is not possible, the test is skipped with
    // the reason.
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(files.pathOf("dead"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    const std::string programs = files.makeDir("programs");
    const std::string terminal = files.makeFileWithContent("programs/x-terminal-emulator", "#!/bin/sh\nexit 0\n");
    ASSERT_EQ(chmod(terminal.c_str(), 0755), 0);
    ScopedEnvironment path("PATH", programs);
    open(tree(dead->path(), {file("f", 10)}));
    // Watches the dead mount for 20 seconds while the test runs.
    std::optional<qvtest::DeadMountWatchdog> watchdog(std::in_place, *dead, std::chrono::seconds(20));
    browser->openCurrentFolderInTerminal(nullptr);
    // Checked right after the call returns, showing the call did not block on the dead folder.
    EXPECT_FALSE(watchdog->fired()) << "the window waited for the terminal";
    QVAlert *alert = nullptr;
    // The wait is longer than the watchdog's time, leaving room for the terminal start to run out
    // its own time.
    ASSERT_TRUE(qvtest::spinUntil(
        [&] { return (alert = browser->view()->window()->findChild<QVAlert *>()) != nullptr; },
        std::chrono::seconds(30)));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("\u201C%1\u201D did not answer in time.").arg(QString::fromStdString(dead->path())));
    alert->buttons().front()->click();
    EXPECT_FALSE(watchdog->fired());
    // The watchdog goes first, then the browser, and then the mount it depends on.
    watchdog.reset();
    browser.reset();
    dead.reset();
}

} // namespace

#include "QVBrowserActionsTest.moc"
