#include "platform/gui/QVFolderChooser.h"

#include "platform/QVDisplayedPath.h"
#include "platform/QVStandardPaths.h"

#include <QAbstractItemView>
#include <QListView>
#include <QTreeView>

#include <sys/stat.h>

namespace {

bool isFolder(const std::string &path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QVFolderChooser::QVFolderChooser(QWidget *parent) : QFileDialog(parent)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly);
    setDirectory(QVHomeDirectory());
}

void QVFolderChooser::setAllowsMultipleSelection(bool allows)
{
    // Qt's folder chooser picks one folder unless its views allow more.
    const auto mode = allows ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    for (auto *view : findChildren<QAbstractItemView *>()) {
        if (qobject_cast<QListView *>(view) || qobject_cast<QTreeView *>(view))
            view->setSelectionMode(mode);
    }
}

bool QVFolderChooser::resolveChoices()
{
    chosenPaths_.clear();
    const QStringList chosen = selectedFiles();
    for (const QString &text : chosen) {
        const std::optional<std::string> path = QVResolveDisplayedPath(text);
        if (!path || !isFolder(*path)) {
            chosenPaths_.clear();
            return false;
        }
        chosenPaths_.push_back(*path);
    }
    return !chosenPaths_.empty();
}

// Qt's own check looks the text up as UTF-8 and would call a folder whose
// name is not UTF-8 missing: folders found by their bytes are accepted
// here; anything else gets Qt's check and its message.
void QVFolderChooser::accept()
{
    if (resolveChoices()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

void QVFolderChooser::done(int result)
{
    if (result == QDialog::Accepted && chosenPaths_.empty())
        resolveChoices();
    QFileDialog::done(result);
}
