// The two places a folder can be dropped, the overview's screen and the
// browser, take the same items, and neither waits on the file system while
// a drag passes over it.

#include "browser/QVBrowserRootView.h"
#include "overview/QVScanDropView.h"
#include "support/QVMissingFacility.h"
#include "support/QVTestSupport.h"
#include "support/QVTestSystem.h"
#include "widgets/QVBrowserListModel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <unistd.h>

namespace {

using qvtest::spinUntil;
using Answer = QVDroppedFolderCheck::Answer;

QUrl fileURL(const std::string &path)
{
    return QUrl::fromEncoded("file://" + QByteArray::fromStdString(path).toPercentEncoding("/"));
}

// Whether a drop target took the drag at this event: as a copy.
bool taken(const QDropEvent &event)
{
    return event.isAccepted() && event.dropAction() == Qt::CopyAction;
}

// What one drag over a drop target came to.
struct DragOutcome {
    bool moveTaken = false;
    bool dragActive = false; // the overview only: its drop message shown
    Answer answer = Answer::None;
    bool dropTaken = false;
    std::vector<std::string> dropped;
};

bool dragActive(const QVScanDropView &view)
{
    return view.isScanDragActive();
}

bool dragActive(const QVBrowserRootView &)
{
    return false;
}

// Drags `data` over `view` as the window system does: it enters, moves
// once the file system has answered, and drops.
template <class View>
DragOutcome dragAndDrop(View &view, const QMimeData &data)
{
    DragOutcome outcome;
    view.scanDropHandler = [&outcome](const std::string &url) { outcome.dropped.push_back(url); };
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(spinUntil([&] { return view.dragAnswer() != Answer::Pending; }, std::chrono::seconds(30)));
    QDragMoveEvent move(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &move);
    outcome.moveTaken = taken(move);
    outcome.dragActive = dragActive(view);
    outcome.answer = view.dragAnswer();
    QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    outcome.dropTaken = taken(drop);
    view.scanDropHandler = nullptr;
    return outcome;
}

// Both targets take exactly one local folder, never one reached through a
// symbolic link at the end of the path (a scan would not follow it), and
// hand it over by its bytes.
TEST(DropTargets, TakeTheSameItems)
{
    qvtest::TempTree tree;
    const std::string folder = tree.makeDir("a folder");
    const std::string other = tree.makeDir("other");
    tree.makeDir("a folder/inner");
    const std::string file = tree.makeFile("file.txt", 10);
    const std::string oddName = tree.makeDir("caf\xe9-\xff");
    const std::string folderLink = tree.pathOf("to folder");
    const std::string fileLink = tree.pathOf("to file");
    const std::string dangling = tree.pathOf("to nothing");
    ASSERT_EQ(::symlink(folder.c_str(), folderLink.c_str()), 0);
    ASSERT_EQ(::symlink(file.c_str(), fileLink.c_str()), 0);
    ASSERT_EQ(::symlink(tree.pathOf("gone").c_str(), dangling.c_str()), 0);
    struct Case {
        const char *what;
        QList<QUrl> urls;
        std::optional<std::string> taken;
    };
    const Case cases[] = {
        {"a folder", {fileURL(folder)}, folder},
        {"a folder written with a trailing slash", {fileURL(folder + "/")}, folder},
        {"a folder named in bytes that are not UTF-8", {fileURL(oddName)}, oddName},
        {"a folder reached through a linked folder", {fileURL(folderLink + "/inner")}, folderLink + "/inner"},
        {"a link to a folder", {fileURL(folderLink)}, std::nullopt},
        {"a file", {fileURL(file)}, std::nullopt},
        {"a link to a file", {fileURL(fileLink)}, std::nullopt},
        {"a link to nothing", {fileURL(dangling)}, std::nullopt},
        {"a missing folder", {fileURL(folder + "-gone")}, std::nullopt},
        {"two folders", {fileURL(folder), fileURL(other)}, std::nullopt},
        {"a web address", {QUrl(QStringLiteral("https://example.org/"))}, std::nullopt},
        {"nothing", {}, std::nullopt},
    };
    QVScanDropView overview;
    QVBrowserRootView browser;
    for (QWidget *view : {static_cast<QWidget *>(&overview), static_cast<QWidget *>(&browser)}) {
        view->resize(400, 300);
        view->show();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QMimeData data;
        data.setUrls(c.urls);
        const std::vector<std::string> expected =
            c.taken ? std::vector<std::string>{*c.taken} : std::vector<std::string>{};
        const DragOutcome onOverview = dragAndDrop(overview, data);
        const DragOutcome onBrowser = dragAndDrop(browser, data);
        for (const DragOutcome &outcome : {onOverview, onBrowser}) {
            EXPECT_EQ(outcome.moveTaken, c.taken.has_value());
            EXPECT_EQ(outcome.dropTaken, c.taken.has_value());
            EXPECT_EQ(outcome.dropped, expected);
            EXPECT_EQ(outcome.answer == Answer::Folder, c.taken.has_value());
        }
        EXPECT_EQ(onOverview.dragActive, c.taken.has_value());
        EXPECT_FALSE(overview.isScanDragActive()) << "the drop ends the drag";
    }

    // Rows dragged out of the browser's own lists are no folder to scan there.
    QMimeData row;
    row.setUrls({fileURL(folder)});
    row.setData(QVBrowserListModel::scanNodeMimeType, QByteArray());
    const DragOutcome ownRow = dragAndDrop(browser, row);
    EXPECT_FALSE(ownRow.moveTaken);
    EXPECT_TRUE(ownRow.dropped.empty());
}

// A drag over a folder on a mount whose server never answers (a dead network
// mount): each event returns at once, the drag is not taken while the
// question is out, a drop then is refused, and once the time is up the drag
// is refused while the window went on handling events.
TEST(DropTargets, ADragOverADeadMountNeverWaitsForIt)
{
    qvtest::TempTree tree;
    std::string whyNot;
    auto dead = qvtest::ScopedMount::mountUnansweredFuse(tree.pathOf("dead"), whyNot);
    if (!dead)
        QV_SKIP_WITHOUT_FACILITY() << whyNot;
    QMimeData data;
    data.setUrls({fileURL(dead->path())});

    auto dragOver = [&](auto &view) {
        std::vector<std::string> dropped;
        view.scanDropHandler = [&dropped](const std::string &url) { dropped.push_back(url); };
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &enter);
        EXPECT_FALSE(taken(enter));
        EXPECT_EQ(view.dragAnswer(), Answer::Pending);
        QDragMoveEvent move(QPoint(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        EXPECT_FALSE(taken(move));
        QDropEvent early(QPointF(30, 30), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &early);
        EXPECT_FALSE(taken(early)) << "dropped before the file system answered";
        EXPECT_TRUE(dropped.empty());

        QApplication::sendEvent(&view, &enter);
        bool eventsHandled = false;
        QTimer::singleShot(0, [&] { eventsHandled = true; });
        EXPECT_TRUE(spinUntil([&] { return eventsHandled; }, std::chrono::seconds(30)));
        EXPECT_TRUE(spinUntil([&] { return view.dragAnswer() == Answer::Refused; }, std::chrono::seconds(30)));
        QApplication::sendEvent(&view, &move);
        EXPECT_FALSE(taken(move));
        view.scanDropHandler = nullptr;
    };
    QVScanDropView overview;
    dragOver(overview);
    EXPECT_FALSE(overview.isScanDragActive());
    QVBrowserRootView browser;
    dragOver(browser);
    // Dropping the mount fails the questions still stuck on it.
    dead.reset();
}

} // namespace
