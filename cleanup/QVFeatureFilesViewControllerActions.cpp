// QVFeatureFilesViewController: the rows and their status line, the search
// as the user types, and what the user does with the rows (preview, show in
// the file manager, a duplicate group, the Delete Queue, closing).

#include "cleanup/QVFeatureFilesViewController.h"

#include "cleanup/QVFeatureFilesModel.h"
#include "cleanup/QVFeatureFilesResults.h"
#include "engine/store/QVFileNameIndex.h"
#include "platform/QVDispatch.h"
#include "platform/QVFileContentType.h"
#include "platform/QVPath.h"
#include "platform/QVWildcardPattern.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVFileManager.h"
#include "platform/gui/QVPreviewPanel.h"
#include "platform/gui/QVSheet.h"
#include "widgets/QVKeyTableView.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <set>

namespace {

// The most matches one keystroke's search asks the index of names for.
constexpr size_t searchLimit = 500;

// The size of the sheet that lists one duplicate group.
const QSize duplicateGroupSheetSize(780, 520);

QString duplicatesWord(size_t count)
{
    // Singular only for exactly 1, so 0 or 3 read "Duplicates", 1 reads "Duplicate".
    return count == 1 ? QStringLiteral("Duplicate") : QStringLiteral("Duplicates");
}

} // namespace

const QVScanNodeList &QVFeatureFilesViewController::results() const
{
    // A static empty list lets a reference be returned while there is no model; a local would
    // dangle.
    static const QVScanNodeList none;
    return model_ ? model_->rows() : none;
}

size_t QVFeatureFilesViewController::resultLimit() const
{
    return QVFeatureFilesResults::resultLimit(mode_, limitsFileTypeCategoryResults_);
}

// MARK: Rows

void QVFeatureFilesViewController::refreshResults()
{
    if (!model_)
        return;
    // A name search still running is cancelled: the rows are now derived from `allFiles_` as it
    // stands.
    if (searchCancellation_) {
        searchCancellation_->cancel();
        searchCancellation_.reset();
    }
    // `derive` sets `cut` when it drops rows; the list also counts as cut when the gathering
    // itself was.
    bool cut = false;
    QVScanNodeList rows = QVFeatureFilesResults::derive(mode_, limitsFileTypeCategoryResults_, allFiles_,
                                                        searchField_->text(), duplicateGroupsByPath_, &cut);
    showRows(std::move(rows), cut || gatheredCut_);
}

void QVFeatureFilesViewController::showRows(QVScanNodeList rows, bool cut)
{
    // A reset model has no selection: the move button can send only rows
    // chosen after this.
    listCut_ = cut;
    model_->setRows(std::move(rows));
    tableView_->clearSelection();
    moveButton_->hide();
    // In Search mode an empty field shows a prompt instead of a count of zero.
    if (mode_ == QVFeatureFilesMode::Search && searchField_->text().isEmpty())
        showStatus(QStringLiteral("Enter a filename or wildcard to search."));
    else
        updateResultCountStatus();
}

void QVFeatureFilesViewController::updateResultCountStatus()
{
    // The status is built from the rows shown, the mode's limit and whether the list was cut.
    showStatus(QVFeatureFilesResults::countStatus(mode_, results().size(), resultLimit(), listCut_));
}

// MARK: Search

void QVFeatureFilesViewController::searchTextDidChange(const QString &text)
{
    // Outside Search mode the text filters the files already gathered; before gathering has
    // finished there is nothing to filter.
    if (mode_ != QVFeatureFilesMode::Search) {
        if (gathered_)
            refreshResults();
        return;
    }
    searchNames(text);
}

// Each keystroke asks the index of names on a pool; the newest keystroke
// wins: an answer to an older one is dropped.
void QVFeatureFilesViewController::searchNames(const QString &text)
{
    // The generation rises before any early return, so even clearing the field makes an answer
    // still on its way stale.
    const uint64_t generation = ++searchGeneration_;
    if (searchCancellation_)
        searchCancellation_->cancel();
    searchCancellation_.reset();
    const std::optional<QVWildcardPattern> pattern = QVWildcardPattern::forNameQuery(text);
    // Text that yields no pattern clears the found files, and the refresh shows the prompt or a
    // count.
    if (!pattern) {
        allFiles_.clear();
        setSpinning(false);
        refreshResults();
        return;
    }
    setSpinning(true);
    // Until the index of names is there, the gathering searches for the
    // text typed last when it ends; a gathering that failed left none.
    if (!nameIndex_) {
        // Without the index, a finished gathering means it failed, so the spinner stops; otherwise
        // it keeps spinning until the gathering runs the search.
        if (gathered_) {
            setSpinning(false);
            refreshResults();
        }
        return;
    }
    const QVCancellationFlag cancelled;
    // Stored so that the next keystroke or `refreshResults` can cancel this search while it runs.
    searchCancellation_ = cancelled;
    // The guarded pointer lets the main-thread step see whether the controller was destroyed
    // meanwhile.
    QPointer<QVFeatureFilesViewController> self(this);
    // The pool task captures the index, the exclusion set and the pattern by value rather than
    // reading them through the controller.
    QVDispatchUserInitiated([self, generation, cancelled, index = nameIndex_, excluded = excluded_,
                             pattern = *pattern] {
        // Files whose URL is in the excluded set are left out of the matches.
        const QVFileNameIndex::Exclusion leftOut = [&excluded](const QVScanNode &file) {
            return excluded->contains(file.url());
        };
        // A failed read shows what came back, counted, and no message.
        QVScanNodeList found = index->filesMatching(pattern, searchLimit, leftOut, cancelled, nullptr);
        // A cancelled search posts nothing back to the main thread.
        if (cancelled.isCancelled())
            return;
        QVDispatchMain([self, generation, found = std::move(found)]() mutable {
            // Example: typing "a" starts generation 5 and "ab" starts 6; if 5's answer arrives
            // after that, the check drops it.
            if (!self || generation != self->searchGeneration_)
                return;
            // Cleared before the refresh, since that refresh would otherwise cancel a search that
            // has already finished.
            self->searchCancellation_.reset();
            self->allFiles_ = std::move(found);
            self->setSpinning(false);
            self->refreshResults();
        });
    });
}

// MARK: Selection

void QVFeatureFilesViewController::tableSelectionDidChange()
{
    // The move button shows only while at least one row is selected.
    if (moveButton_)
        moveButton_->setVisible(tableView_ && tableView_->selectionModel()->hasSelection());
}

QVScanNodeList QVFeatureFilesViewController::selectedResultNodes() const
{
    QVScanNodeList nodes;
    if (!tableView_)
        return nodes;
    QModelIndexList rows = tableView_->selectionModel()->selectedRows();
    // Sorting by row gives the nodes in the order the list shows them, whatever order they were
    // clicked in.
    std::sort(rows.begin(), rows.end(), [](const QModelIndex &a, const QModelIndex &b) { return a.row() < b.row(); });
    for (const QModelIndex &row : rows)
        if (QVScanNodePtr node = model_->nodeAt(row.row()))
            nodes.push_back(std::move(node));
    return nodes;
}

QVScanNodeList QVFeatureFilesViewController::selectedPreviewableNodes() const
{
    QVScanNodeList nodes;
    for (const QVScanNodePtr &node : selectedResultNodes()) {
        // Directories and virtual nodes are never previewed, even when the content type would
        // allow it.
        if (node->isDirectory() || node->isVirtualNode())
            continue;
        if (QVFileIsPreviewable(node->url()))
            nodes.push_back(node);
    }
    return nodes;
}

QMenu *QVFeatureFilesViewController::resultContextMenu()
{
    const QVScanNodeList selected = selectedResultNodes();
    if (selected.empty())
        return nullptr;
    // The previous menu is deleted, so only one exists at a time; deleting null does nothing.
    delete contextMenu_.data();
    auto *menu = new QMenu(tableView_);
    contextMenu_ = menu;
    QAction *preview = menu->addAction(QStringLiteral("Preview"), this, [this] { previewSelectedFiles(nullptr); });
    preview->setEnabled(!selectedPreviewableNodes().empty());
    if (mode_ == QVFeatureFilesMode::Duplicates) {
        // The count comes from the first selected row only, and showing the group is enabled only
        // when it has two or more files.
        const size_t count = model_->duplicateCount(*selected.front());
        QAction *group = menu->addAction(QStringLiteral("Show %1 %2").arg(count).arg(duplicatesWord(count)), this,
                                         [this] { showDuplicateGroup(nullptr); });
        group->setEnabled(count >= 2);
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Add to Delete Queue"), this, [this] { moveSelectedFiles(nullptr); });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [this] { revealSelectedFiles(nullptr); });
    return menu;
}

// MARK: Actions

void QVFeatureFilesViewController::previewSelectedFiles(QObject *)
{
    // Kept in `previewNodes_` while the panel shows them; with none previewable the user hears a
    // beep.
    previewNodes_ = selectedPreviewableNodes();
    if (previewNodes_.empty()) {
        QVBeep();
        return;
    }
    // The panel is made once, centred on the window, and reused by later previews.
    if (!previewPanel_) {
        QWidget *window = view()->window();
        previewPanel_ = new QVPreviewPanel(window);
        previewPanel_->move(window->geometry().center() - previewPanel_->rect().center());
    }
    std::vector<QVPreviewPanel::Item> items;
    for (const QVScanNodePtr &node : previewNodes_)
        items.push_back({node->url(), QVDisplayString(node->nameView()), node->size(), node->modificationDate()});
    previewPanel_->showItems(std::move(items));
}

void QVFeatureFilesViewController::revealSelectedFiles(QObject *)
{
    std::vector<std::string> paths;
    for (const QVScanNodePtr &node : selectedResultNodes())
        if (std::string path = node->url(); !path.empty())
            paths.push_back(std::move(path));
    if (!paths.empty())
        QVFileManager::revealItems(paths, [] { QVBeep(); });
}

void QVFeatureFilesViewController::showDuplicateGroup(QObject *)
{
    const QVScanNodeList selected = selectedResultNodes();
    // The group is found by the standardized path of the first selected row.
    const auto found = selected.empty() ? duplicateGroupsByPath_.end()
                                        : duplicateGroupsByPath_.find(QVStandardizePath(selected.front()->url()));
    const QVScanNodeList group = found == duplicateGroupsByPath_.end() || !found->second ? QVScanNodeList()
                                                                                        : *found->second;
    QWidget *window = view()->window();
    // It beeps instead when the group has fewer than two files, a group sheet is already open, or
    // there is no window.
    if (group.size() < 2 || duplicateGroupSheet_ || !window) {
        QVBeep();
        return;
    }
    std::unique_ptr<QVFeatureFilesViewController> child = withDuplicateFiles(group, rootNode_);
    // Released from the `unique_ptr` and handed to the sheet below; `duplicateGroupController_`
    // points to it until the sheet's end handler clears it.
    QVFeatureFilesViewController *shown = child.release();
    duplicateGroupController_ = shown;

    QPointer<QVFeatureFilesViewController> self(this);
    // The group as it stands now: files queued from the group sheet
    // earlier are no longer members, so they cannot count as the twin of
    // the file that remains.
    shown->setMoveHandler([self, group](const QVScanNodeList &nodes, QVMoveAccepted done) {
        auto pruned = [self, group, done = std::move(done)](const QVScanNodeList &accepted) {
            if (self && !accepted.empty()) {
                // The group is looked up again by the first accepted file, and the group captured
                // at opening is used only when the map no longer has it.
                const auto current = self->duplicateGroupsByPath_.find(QVStandardizePath(accepted.front()->url()));
                const bool stillGrouped = current != self->duplicateGroupsByPath_.end() && current->second;
                self->removeDuplicateNodes(accepted, stillGrouped ? *current->second : group);
            }
            if (done)
                done(accepted);
        };
        // With the parent gone, `done` gets an empty list and the sheet keeps its rows; without a
        // move handler every node counts as accepted.
        if (!self)
            pruned({});
        else if (self->moveHandler_)
            self->moveHandler_(nodes, std::move(pruned));
        else
            pruned(nodes);
    });
    duplicateGroupSheet_ = QVBeginControllerSheet(
        shown, this, window, QStringLiteral("%1 %2").arg(group.size()).arg(duplicatesWord(group.size())),
        duplicateGroupSheetSize, [this] {
            duplicateGroupController_ = nullptr;
            duplicateGroupSheet_ = nullptr;
        });
}

void QVFeatureFilesViewController::removeDuplicateNodes(const QVScanNodeList &nodes, const QVScanNodeList &group)
{
    if (nodes.empty() || group.empty() || !model_)
        return;
    QVScanNodeList rows = model_->rows();
    // `pruneDuplicateGroup` edits the rows, `allFiles_` and the group map together.
    QVFeatureFilesResults::pruneDuplicateGroup(nodes, group, rows, allFiles_, duplicateGroupsByPath_);
    listCut_ = false;
    model_->setRows(std::move(rows));
    tableView_->clearSelection();
    moveButton_->hide();
    updateResultCountStatus();
}

void QVFeatureFilesViewController::moveSelectedFiles(QObject *)
{
    const QVScanNodeList selected = selectedResultNodes();
    if (selected.empty())
        return;
    QPointer<QVFeatureFilesViewController> self(this);
    auto taken = [self](const QVScanNodeList &accepted) {
        if (self)
            self->removeMovedFiles(accepted);
    };
    if (moveHandler_)
        moveHandler_(selected, std::move(taken));
    else
        taken(selected);
}

void QVFeatureFilesViewController::removeMovedFiles(const QVScanNodeList &accepted)
{
    if (!model_)
        return;
    // Rows leave by pointer identity, not by path.
    std::set<const QVScanNode *> leaving;
    for (const QVScanNodePtr &node : accepted)
        leaving.insert(node.get());
    // The rows shrink in place: a list cut at its limit is not refilled.
    QVScanNodeList rows = model_->rows();
    std::erase_if(rows, [&](const QVScanNodePtr &node) { return leaving.count(node.get()) != 0; });
    std::erase_if(allFiles_, [&](const QVScanNodePtr &node) { return leaving.count(node.get()) != 0; });
    // The list stops counting as cut only when something actually left it.
    if (!leaving.empty())
        listCut_ = false;
    model_->setRows(std::move(rows));
    tableView_->clearSelection();
    moveButton_->hide();
    updateResultCountStatus();
}

void QVFeatureFilesViewController::closeSheet(QObject *)
{
    if (previewPanel_)
        previewPanel_->close();
    // With a close handler the base controller closes; otherwise the window ends its own sheet,
    // and a window that is not a `QVSheetWindow` is left open.
    if (closeHandler()) {
        QVSheetController::close(nullptr);
        return;
    }
    if (auto *sheet = qobject_cast<QVSheetWindow *>(view()->window()))
        sheet->endSheet();
}

void QVFeatureFilesViewController::close(QObject *sender)
{
    closeSheet(sender);
}
