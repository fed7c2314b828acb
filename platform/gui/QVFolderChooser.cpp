#include "platform/gui/QVFolderChooser.h"

#include "platform/QVDisplayedPath.h"
#include "platform/QVStandardPaths.h"

#include <QAbstractItemView>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QTreeView>

#include <algorithm>
#include <vector>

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

void QVFolderChooser::setMessage(const QString &message)
{
    QLabel *label = messageLabel();
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

QString QVFolderChooser::message() const
{
    return messageLabel_ ? messageLabel_->text() : QString();
}

QLabel *QVFolderChooser::messageLabel()
{
    if (messageLabel_)
        return messageLabel_;
    messageLabel_ = new QLabel(this);
    messageLabel_->setTextFormat(Qt::PlainText);
    messageLabel_->setWordWrap(true);
    messageLabel_->setObjectName(QStringLiteral("folderChooserMessage"));
    auto *grid = qobject_cast<QGridLayout *>(layout());
    if (!grid) {
        // Without Qt's own grid there is no row to put the message in.
        messageLabel_->hide();
        return messageLabel_;
    }
    // Qt's dialog lays its pieces out in one grid: move them one row down
    // and give the message the whole first row.
    struct Placed {
        QLayoutItem *item;
        int row, column, rowSpan, columnSpan;
    };
    std::vector<Placed> placed;
    while (grid->count() > 0) {
        Placed p{nullptr, 0, 0, 1, 1};
        grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
        p.item = grid->takeAt(0);
        placed.push_back(p);
    }
    const int columns = std::max(1, grid->columnCount());
    grid->addWidget(messageLabel_, 0, 0, 1, columns);
    for (const Placed &p : placed)
        grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    return messageLabel_;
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
