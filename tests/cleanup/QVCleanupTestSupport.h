#pragma once
// Helpers of the cleanup tests: scan trees written as lists of files, the
// home folder pointed elsewhere for a test, and file dates set back.

#include "engine/QVScanNode.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVClock.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVSheet.h"
#include "support/QVTestSupport.h"

#include <QApplication>
#include <QByteArray>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace cleanup_test {

// The alert shown as a sheet on `window`, if any.
inline QVAlert *sheetOn(QWidget *window)
{
    return qobject_cast<QVAlert *>(QVAttachedSheet(window));
}

// Waits until `window` shows a sheet, titled `title` when one is given,
// and returns it. Null, with the test failed and the sheet shown instead
// named, when none comes.
inline QVAlert *waitForSheet(QWidget *window, const std::optional<QString> &title = std::nullopt)
{
    const auto wanted = [&] { return sheetOn(window) && (!title || sheetOn(window)->messageText() == *title); };
    if (qvtest::spinUntil(wanted))
        return sheetOn(window);
    ADD_FAILURE() << "no sheet \"" << title.value_or(QStringLiteral("(any)")).toStdString() << "\"; shown: "
                  << (sheetOn(window) ? sheetOn(window)->messageText().toStdString() : "none");
    return nullptr;
}

// The title of the question the Delete button asks for `count` items.
inline QString deleteQuestion(size_t count)
{
    return QStringLiteral("Delete %1 %2?").arg(count).arg(count == 1 ? "file" : "files");
}

// Waits for the sheet titled `title` on `window` and presses its button
// `button`; the test fails when either never comes.
inline void answerSheet(QWidget *window, const QString &title, const QString &button)
{
    QVAlert *sheet = waitForSheet(window, title);
    ASSERT_TRUE(sheet);
    for (QPushButton *candidate : sheet->buttons()) {
        if (candidate->text() == button) {
            candidate->click();
            QApplication::processEvents();
            return;
        }
    }
    FAIL() << "no button " << button.toStdString();
}

// Points HOME at `path` for the life of the object.
class ScopedHome {
public:
    explicit ScopedHome(const std::string &path) : previous_(qgetenv("HOME")) { qputenv("HOME", path.c_str()); }
    ~ScopedHome() { qputenv("HOME", previous_); }
    ScopedHome(const ScopedHome &) = delete;
    ScopedHome &operator=(const ScopedHome &) = delete;

private:
    QByteArray previous_;
};

// Sets the file's modification time `days` days back.
inline void setAgeInDays(const std::string &path, double days)
{
    const double when = QVSecondsSince1970() - days * 86400;
    struct timespec times[2];
    times[0].tv_sec = time_t(when);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline QVScanNodePtr sized(const std::string &path, uint64_t size, bool directory = false)
{
    QVScanNodePtr node = QVScanNode::create(path, directory);
    node->setSize(size);
    return node;
}

inline std::vector<std::string> pathsOf(const QVScanNodeList &nodes)
{
    std::vector<std::string> paths;
    for (const QVScanNodePtr &node : nodes)
        paths.push_back(node->url());
    return paths;
}

inline std::vector<std::string> sortedPaths(const QVScanNodeList &nodes)
{
    std::vector<std::string> paths = pathsOf(nodes);
    std::sort(paths.begin(), paths.end());
    return paths;
}

// A file of a tree: its path below the root, size and date.
struct TreeFile {
    TreeFile(std::string relativePath, uint64_t bytes, std::optional<double> modified = std::nullopt)
        : relative(std::move(relativePath)), size(bytes), date(modified)
    {
    }
    std::string relative;
    uint64_t size = 0;
    std::optional<double> date;
};

// The child of `folder` named `name`, made (as a folder) when missing.
inline QVScanNode *folderChild(QVScanNode *folder, const std::string &name)
{
    for (QVScanNode *child : folder->storedChildren())
        if (child->name() == name)
            return child;
    QVScanNodePtr made = QVScanNode::createNamed(name, true);
    folder->addChild(made);
    return made.get();
}

// The node at `relative` below `root`.
inline QVScanNode *childAt(const QVScanNodePtr &root, const std::string &relative)
{
    QVScanNode *node = root.get();
    size_t start = 0;
    while (node && start < relative.size()) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string name = relative.substr(start, end - start);
        QVScanNode *next = nullptr;
        for (QVScanNode *child : node->storedChildren())
            if (child->name() == name)
                next = child;
        node = next;
        start = end + 1;
    }
    return node;
}

// Sums each folder's size from what it holds.
inline uint64_t sumSizes(QVScanNode &node)
{
    if (!node.isDirectory())
        return node.size();
    uint64_t total = 0;
    for (QVScanNode *child : node.storedChildren())
        total += sumSizes(*child);
    node.setSize(total);
    return total;
}

// A tree at `rootPath` holding `files` (folders made on the way, in the
// order they first appear), folder sizes summed.
inline QVScanNodePtr buildTree(const std::string &rootPath, const std::vector<TreeFile> &files)
{
    QVScanNodePtr root = QVScanNode::create(rootPath, true);
    for (const TreeFile &file : files) {
        QVScanNode *folder = root.get();
        size_t start = 0;
        for (size_t slash; (slash = file.relative.find('/', start)) != std::string::npos; start = slash + 1)
            folder = folderChild(folder, file.relative.substr(start, slash - start));
        QVScanNodePtr leaf = QVScanNode::createNamed(file.relative.substr(start), false);
        leaf->setSize(file.size);
        if (file.date)
            leaf->setModificationDate(*file.date);
        folder->addChild(leaf);
    }
    sumSizes(*root);
    return root;
}

// `root` saved as a scan database at `databasePath` and read back: the
// root of the stored tree, its children read lazily. Null when either
// step failed.
inline QVScanNodePtr storedTree(const QVScanNodePtr &root, const std::string &databasePath)
{
    QVError error;
    if (!QVScanStore::writeRootNode(root, databasePath, &error))
        return nullptr;
    const std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(databasePath, &error);
    return store ? store->rootNode() : nullptr;
}

} // namespace cleanup_test
