// QVAppDelegate: the scan cache and the retained history. The files
// themselves are QVScanHistoryFiles' business; this part decides when each
// step runs (file work on the utility pool, state on the main thread), keeps
// the prompt queue and shows the alerts.

#include "app/QVAppDelegate.h"

#include "appearance/QVFormatByteCount.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVDispatch.h"
#include "platform/QVFileOperations.h"
#include "platform/QVPath.h"
#include "platform/QVTrash.h"
#include "settings/QVSettingsFile.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVSheet.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPushButton>
#include <QtDebug>

#include <cerrno>

namespace {

// Settings key of a dictionary from standardized scan location to the date, in seconds since the
// epoch, when that location's scan was forgotten. forgottenDates reads it and setForgottenDate
// rewrites it.
constexpr const char *forgottenDatesKey = "QVForgottenScanDatesByPath";
// The pause between a scan's end (or the previous prompt) and its prompt.
constexpr int promptDelayMs = 150;
// How long a quit waits for saves under way.
constexpr qint64 maximumQuitWaitMs = 60000;

// Button numbers of the forget alert, in the order forgetScanResult adds its buttons: Delete is 0
// and Forget is 1. Cancel, at 2, matches neither.
enum ForgetChoice { DeleteChoice = 0, ForgetChoice = 1 };

// Wall-clock seconds since the Unix epoch, with a millisecond fraction: 2,500 ms past the epoch
// gives 2.5. Forgotten dates use the same unit.
double now()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// Copies the stored dictionary into the form QVScanHistoryFiles takes. Each entry is re-keyed by
// its standardized path so it matches rootLocation, and an entry whose value does not convert to a
// number is left out.
QVScanHistoryFiles::ForgottenDates forgottenDates(const QVSettingsFile &defaults)
{
    QVScanHistoryFiles::ForgottenDates dates;
    for (const auto &[path, value] : defaults.pathDictionaryForKey(QLatin1String(forgottenDatesKey))) {
        bool isNumber = false;
        const double seconds = value.toDouble(&isNumber);
        if (isNumber)
            dates[QVStandardizePath(path)] = seconds;
    }
    return dates;
}

// Rewrites the whole dictionary. A date sets or replaces the entry for `location`, and
// std::nullopt erases it, which un-forgets that location. The key is used as given, so callers
// pass a standardized location.
void setForgottenDate(QVSettingsFile &defaults, const std::string &location, std::optional<double> seconds)
{
    QVSettingsFile::PathDictionary stored = defaults.pathDictionaryForKey(QLatin1String(forgottenDatesKey));
    if (seconds)
        stored[location] = *seconds;
    else
        stored.erase(location);
    defaults.setPathDictionary(stored, QLatin1String(forgottenDatesKey));
}

// Empty for a null root, otherwise the standardized path. This is the one key form used by the
// save counters, the removal set, the prompt queue and the forgotten dates.
std::string rootLocation(const QVScanNodePtr &root)
{
    return root ? QVStandardizePath(root->url()) : std::string();
}

QString errorText(const std::optional<QVError> &error)
{
    return error ? error->localizedDescription : QString();
}

// Informative text is set only when non-empty. Buttons are added in list order, which is how the
// callbacks below number them: Yes is 0 in the scan prompt and Delete is 0 in the forget alert.
QVAlert *makeAlert(QVAlert::Style style, const QString &message, const QString &informative,
                   const QStringList &buttons)
{
    auto *alert = new QVAlert;
    alert->setAlertStyle(style);
    alert->setMessageText(message);
    if (!informative.isEmpty())
        alert->setInformativeText(informative);
    for (const QString &title : buttons)
        alert->addButton(title);
    return alert;
}

// Why a save was skipped, or failed, for want of space: what it needs and
// what the disk has.
QString spaceShortageText(const QVScanHistoryFiles::SpaceShortage &shortage)
{
    // Starts in lower case because presentNextSaveFailure puts it after "The scan could not be
    // saved: ", as the description of the ENOSPC error built in finishSavingScan.
    return QStringLiteral("it needs about %1 of disk space, and the disk that holds \u201C%2\u201D has %3 free "
                          "(Quorvane always leaves %4 free there).")
        .arg(QVFormatByteCount(shortage.needed), QVDisplayString(QVScanHistoryFiles::dataDirectory()),
             QVFormatByteCount(shortage.available), QVFormatByteCount(shortage.kept));
}

// The failure of a Delete, as the alert shows it.
struct DeleteFailure {
    QString message;
    QString informative;
};

// Runs on the utility pool. The History file is removed first, and if that fails the cache is left
// alone. The cache is removed only when it holds this same location and scan date, so a cache of
// another scan survives. std::nullopt means both steps succeeded or had nothing to do, and the
// caller then forgets the scan.
std::optional<DeleteFailure> deleteSavedScan(const std::string &storePath, const std::string &location,
                                             std::optional<double> scanDate)
{
    const std::string historyFile = QVScanHistoryFiles::historyFileForScan(storePath, location, scanDate);
    // An empty name means no History file matches this store path, location and date, so only the
    // cache check remains.
    if (!historyFile.empty()) {
        if (std::optional<QVError> error = QVScanHistoryFiles::removeFile(historyFile)) {
            const QString text = errorText(error);
            return DeleteFailure{QStringLiteral("The saved scan could not be deleted"),
                                 text.isEmpty() ? QStringLiteral("The scan database is still on disk.") : text};
        }
    }
    if (QVScanHistoryFiles::cacheHoldsScan(location, scanDate)) {
        // Reached only once the History file, if any, is gone, which is why this message says the
        // scan already left History.
        if (std::optional<QVError> error = QVScanHistoryFiles::removeFile(QVScanHistoryFiles::cachePath())) {
            const QString text = errorText(error);
            return DeleteFailure{
                QStringLiteral("The scan was deleted from History, but its current cache could not be removed"),
                text.isEmpty() ? QStringLiteral("Restarting Quorvane may show this scan again.") : text};
        }
    }
    return std::nullopt;
}

} // namespace

// MARK: Files

std::string QVAppDelegate::cacheURL() const
{
    return QVScanHistoryFiles::cachePath();
}

std::string QVAppDelegate::legacyCacheURL() const
{
    return QVScanHistoryFiles::legacyCachePath();
}

std::string QVAppDelegate::scanMarkerURL() const
{
    return QVScanHistoryFiles::scanMarkerPath();
}

std::string QVAppDelegate::historyDirectoryURL() const
{
    return QVScanHistoryFiles::historyDirectory();
}

// MARK: In-progress marker

void QVAppDelegate::beginPersistentScan()
{
    // Each started scan gets a new generation. finishSavingScan puts a saved cache in place only
    // while the generation it was saved with is still current.
    ++scanGeneration_;
    // Only records the request. The save dispatched by saveCachedScanForRoot applies its captured
    // marker on the utility pool before writing the scan.
    scanMarker_.request(true);
}

void QVAppDelegate::endPersistentScanCompleted(bool)
{
    // The parameter is ignored: the request is withdrawn whether or not the scan completed.
    scanMarker_.request(false);
}

void QVAppDelegate::discardInterruptedScanIfNeeded()
{
    scanMarker_.request(false);
    // The names are taken now, before any save of this run can start, so
    // the removal on the worker never meets a file this run is writing.
    std::vector<std::string> stale = QVScanHistoryFiles::staleTemporaryFiles();
    if (!stale.empty())
        QVDispatchUtility([stale = std::move(stale)] { QVScanHistoryFiles::removeFiles(stale); });
    // A cleanup killed between making a Trash record and moving its item
    // left a record with no item; a disk's own trash is swept when next used.
    QVDispatchUtility([trash = QVTrash::homeTrashPath()] { QVTrash::removeLeftoverRecords(trash); });
}

// MARK: Finished scans and their prompt

bool QVAppDelegate::overviewIsShown() const
{
    // False when the window or the overview controller is missing, or when another view is the
    // window's central widget.
    return window_ && overviewController_ && window_->centralWidget() == overviewController_->view();
}

// Order matters here. The root is made current before its save starts, so finishSavingScan finds
// cachedRoot_ == root and may put the cache in place. The prompt is queued last, and only while
// the overview is shown with no sheet.
void QVAppDelegate::acceptCompletedScan(QVScanNodePtr root)
{
    if (!root)
        return;
    const std::string location = rootLocation(root);
    // A scan that ends while removeAllScansForURL is clearing its location is dropped whole: it is
    // not made current, saved or prompted for.
    if (removingLocations_.count(location))
        return;
    // A new scan of a forgotten location un-forgets it.
    if (!location.empty())
        setForgottenDate(defaults_, location, std::nullopt);
    cachedRoot_ = root;
    if (overviewController_)
        overviewController_->setCachedRoot(root);
    saveCachedScanForRoot(root, scanGeneration_);
    if (overviewIsShown() && !QVAttachedSheet(window_)) {
        completedScanPromptQueue_.push_back(root);
        scheduleNextScanCompletionPrompt();
    }
}

void QVAppDelegate::scheduleNextScanCompletionPrompt()
{
    // At most one delayed check is pending, and none while a prompt is up; closing a prompt calls
    // this again. For example, two scans ending together give one check after 150 ms and the first
    // prompt, then another 150 ms after it closes before the second.
    if (presentingScanCompletionPrompt_ || scanCompletionPromptCheckScheduled_ || completedScanPromptQueue_.empty())
        return;
    scanCompletionPromptCheckScheduled_ = true;
    // The delayed block holds only a guarded pointer, so it does nothing if the delegate is gone
    // by then.
    QPointer<QVAppDelegate> self(this);
    QVDispatchMainAfter(promptDelayMs, [self] {
        if (!self)
            return;
        // Cleared before presenting, so later calls to scheduleNextScanCompletionPrompt are no
        // longer blocked by this check.
        self->scanCompletionPromptCheckScheduled_ = false;
        self->presentNextScanCompletionPrompt();
    });
}

// Falls back from the node's name to the last path component. When both are empty, or the result
// is "/", the prompt says "Startup Disk".
QString QVAppDelegate::scanPromptName(const QVScanNodePtr &root)
{
    std::string name = root->name();
    if (name.empty())
        name = QVLastPathComponent(root->url());
    if (name.empty() || name == "/")
        return QStringLiteral("Startup Disk");
    return QVDisplayString(name);
}

void QVAppDelegate::presentNextScanCompletionPrompt()
{
    if (presentingScanCompletionPrompt_ || completedScanPromptQueue_.empty() || !window_)
        return;
    // If the user left the overview or a sheet appeared during the delay, every queued prompt is
    // dropped, not kept for later.
    if (!overviewIsShown() || QVAttachedSheet(window_)) {
        completedScanPromptQueue_.clear();
        return;
    }
    const QVScanNodePtr root = completedScanPromptQueue_.front();
    completedScanPromptQueue_.erase(completedScanPromptQueue_.begin());
    presentingScanCompletionPrompt_ = true;
    QVAlert *alert = makeAlert(QVAlert::Style::Informational,
                               QStringLiteral("Do you want to view the scan results for “%1”?").arg(scanPromptName(root)),
                               QString(), {QStringLiteral("Yes"), QStringLiteral("Cancel")});
    QPointer<QVAppDelegate> self(this);
    alert->beginSheetModal(window_, [self, root](int button) {
        if (!self)
            return;
        self->presentingScanCompletionPrompt_ = false;
        // Yes is button 0; Cancel only moves on to the next queued prompt.
        if (button == 0)
            self->showBrowserWithRoot(root);
        self->scheduleNextScanCompletionPrompt();
    });
}

// MARK: Saving

void QVAppDelegate::saveCachedScanForRoot(QVScanNodePtr root, uint64_t generation)
{
    if (!root)
        return;
    // The paths are fixed here on the main thread, with the History name taken from the current
    // time. Both counters rise before the worker starts; finishSavingScan lowers them, and the
    // quit wait and parked removals depend on that.
    const std::string cachePath = QVScanHistoryFiles::cachePath();
    const std::string pendingPath = QVScanHistoryFiles::newPendingCachePath();
    const std::string historyPath = QVScanHistoryFiles::newHistoryPath(now());
    ++savesInProgress_;
    ++savesInProgressByLocation_[rootLocation(root)];
    QPointer<QVAppDelegate> self(this);
    // mutable lets the worker call apply() on the closure's own captured marker.
    QVDispatchUtility([self, marker = scanMarker_, root, generation, cachePath, pendingPath, historyPath]() mutable {
        // The marker of the scan's batch is on disk before the scan is.
        marker.apply();
        QVScanHistoryFiles::SaveResult result = QVScanHistoryFiles::writeScan(root, historyPath, pendingPath);
        // The scan may have been forgotten while it was written.
        QVDispatchMain([self, root, generation, cachePath, pendingPath, historyPath, result = std::move(result)] {
            if (self)
                self->finishSavingScan(root, generation, cachePath, pendingPath, historyPath, result);
        });
    });
}

void QVAppDelegate::finishSavingScan(const QVScanNodePtr &root, uint64_t generation, const std::string &cachePath,
                                     const std::string &pendingPath, const std::string &historyPath,
                                     const QVScanHistoryFiles::SaveResult &result)
{
    // Steps in order: lower the save count, attach the written store, turn a shortage into an
    // error, and put the cache in place if still wanted. Then queue any failure, lower the
    // location count (which may start parked removals), clean up on the worker and notify the
    // observer.
    --savesInProgress_;
    // The tree stays the one in memory; its database is where the cleanup
    // marks what it moves.
    if (result.store)
        root->tree().setStore(result.store);
    std::optional<QVError> failure = result.error;
    // A shortage overrides result.error and shows as "The scan could not be saved: it needs about
    // … of disk space, …".
    if (result.shortage)
        failure = QVError{QString::fromLatin1(QVPOSIXErrorDomain), ENOSPC, spaceShortageText(*result.shortage)};
    bool replaced = false;
    // Renamed here, on the main thread, so that caches are replaced in the
    // order their scans were accepted.
    if (generation == scanGeneration_ && result.copied && cachedRoot_ == root) {
        QVError error;
        replaced = QVScanHistoryFiles::renameInPlace(pendingPath, cachePath, &error);
        if (!replaced) {
            qWarning().noquote() << QStringLiteral("Unable to replace the current scan cache: %1").arg(error.localizedDescription);
            // A failed rename replaces any earlier failure, so the alert shows this one.
            failure = error;
        }
    }
    if (failure) {
        saveFailures_.push_back(*failure);
        presentNextSaveFailure();
    }
    const bool written = result.written;
    // Lowered only once the outcome is known, because a removal parked for this location starts
    // from here and must find the History file already written.
    saveOfLocationEnded(rootLocation(root));
    QPointer<QVAppDelegate> self(this);
    QVDispatchUtility([self, replaced, written, cachePath, pendingPath, historyPath] {
        if (replaced)
            QVSyncFolder(QVDeletingLastPathComponent(cachePath));
        // After a successful rename nothing is left at the pending path; otherwise this discards
        // the unused copy. The result is not checked.
        QVScanHistoryFiles::removeFile(pendingPath);
        if (written)
            QVScanHistoryFiles::pruneHistory(historyPath);
        QVDispatchMain([self] {
            // The observer hears only after the pending file is removed and History is pruned.
            if (self && self->scanSaveObserver_)
                self->scanSaveObserver_();
        });
    });
}

// Waits (a bounded time) for the saves under way to write their History
// files and put the cache in place; the event loop has ended, so their
// results are taken here.
void QVAppDelegate::finishSavesInProgress()
{
    // Each pass runs queued events, user input excluded, for up to 50 ms. The finishSavingScan
    // blocks queued by workers run inside it and lower savesInProgress_. The loop stops at zero or
    // after 60 s, so a save still writing after a minute is not waited for.
    QElapsedTimer waited;
    waited.start();
    while (savesInProgress_ > 0 && waited.elapsed() < maximumQuitWaitMs)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 50);
}

// A save that failed is told to the user. Alerts wait for a sheet that is up
// to end, and come one at a time.
void QVAppDelegate::presentNextSaveFailure()
{
    if (presentingSaveFailure_ || saveFailures_.empty() || !window_)
        return;
    // With a sheet up, one single-shot connection waits for it to finish. The retry goes through
    // the main queue so it runs after the sheet's own finish handling.
    if (QDialog *sheet = QVAttachedSheet(window_)) {
        QPointer<QVAppDelegate> self(this);
        connect(sheet, &QDialog::finished, this, [self] {
            QVDispatchMain([self] {
                if (self)
                    self->presentNextSaveFailure();
            });
        }, Qt::SingleShotConnection);
        return;
    }
    // Failures are shown oldest first, one alert at a time; each OK presents the next.
    const QVError error = saveFailures_.front();
    saveFailures_.erase(saveFailures_.begin());
    presentingSaveFailure_ = true;
    QVAlert *alert = makeAlert(QVAlert::Style::Warning,
                               QStringLiteral("The scan could not be saved: %1").arg(error.localizedDescription),
                               QString(), {QStringLiteral("OK")});
    QPointer<QVAppDelegate> self(this);
    alert->beginSheetModal(window_, [self](int) {
        if (!self)
            return;
        self->presentingSaveFailure_ = false;
        self->presentNextSaveFailure();
    });
}

// MARK: Restoring at launch

void QVAppDelegate::loadCachedScanAsynchronously()
{
    // The settings are read here on the main thread, and the worker gets the dates by value.
    const QVScanHistoryFiles::ForgottenDates forgotten = forgottenDates(defaults_);
    QPointer<QVAppDelegate> self(this);
    QVDispatchUtility([self, forgotten] {
        QVScanHistoryFiles::Restored restored = QVScanHistoryFiles::restoreNewestScans(forgotten);
        QVDispatchMain([self, restored = std::move(restored)]() mutable {
            if (self)
                self->finishRestoringScans(std::move(restored));
        });
    });
}

void QVAppDelegate::finishRestoringScans(QVScanHistoryFiles::Restored restored)
{
    // A read error is reported but does not stop the restore: every readable scan still appears.
    if (restored.readError) {
        showWarningSheet(QStringLiteral("A saved scan could not be read"),
                         QStringLiteral("Quorvane restored every readable scan, but one scan database had a problem. %1")
                             .arg(restored.readError->localizedDescription));
    }
    if (restored.saveError) {
        saveFailures_.push_back(*restored.saveError);
        presentNextSaveFailure();
    }
    if (restored.roots.empty())
        return;
    // A scan accepted before the restore finished stays current; otherwise the first restored root
    // becomes current.
    if (!cachedRoot_)
        cachedRoot_ = restored.roots.front();
    if (overviewController_)
        overviewController_->restoreCachedScanRoots(std::move(restored.roots));
}

void QVAppDelegate::showWarningSheet(const QString &message, const QString &informative)
{
    if (!window_)
        return;
    makeAlert(QVAlert::Style::Warning, message, informative, {QStringLiteral("OK")})->beginSheetModal(window_, nullptr);
}

// MARK: Forgetting and deleting

void QVAppDelegate::forgetScanResult(QVScanNodePtr root)
{
    const std::string location = rootLocation(root);
    if (location.empty() || !window_)
        return;
    if (QVAttachedSheet(window_)) {
        QVBeep();
        return;
    }
    QVAlert *alert = makeAlert(QVAlert::Style::Warning, QStringLiteral("Forget this scan result?"),
                               QStringLiteral("Delete removes the saved scan database from disk. Forget keeps it in "
                                              "Scan History but removes it from the main screen."),
                               {QStringLiteral("Delete"), QStringLiteral("Forget"), QStringLiteral("Cancel")});
    // Delete removes the file for good: Return forgets.
    alert->setDefaultButton(alert->buttons().at(ForgetChoice));
    QPointer<QVAppDelegate> self(this);
    alert->beginSheetModal(window_, [self, root, location](int button) {
        if (!self)
            return;
        if (button == ForgetChoice) {
            self->forgetScan(root, location);
            return;
        }
        if (button != DeleteChoice)
            return;
        // The store path and scan date are read on the main thread before the worker runs; without
        // a store the path is empty.
        const std::shared_ptr<QVScanStore> store = root->scanStore();
        const std::string storePath = store ? store->url() : std::string();
        const std::optional<double> scanDate = root->scanDate();
        QVDispatchUtility([self, root, location, storePath, scanDate] {
            std::optional<DeleteFailure> failure = deleteSavedScan(storePath, location, scanDate);
            QVDispatchMain([self, root, location, failure = std::move(failure)] {
                if (!self)
                    return;
                // On failure the scan stays on the main screen, and the alert names what was left
                // behind.
                if (failure)
                    self->showWarningSheet(failure->message, failure->informative);
                else
                    self->forgetScan(root, location);
            });
        });
    });
}

// Records the scan's own date, or now when it has none, under its location; the files stay on
// disk. The current root is cleared only if it belongs to the same location.
void QVAppDelegate::forgetScan(const QVScanNodePtr &root, const std::string &location)
{
    setForgottenDate(defaults_, location, root->scanDate().value_or(now()));
    if (rootLocation(cachedRoot_) == location)
        cachedRoot_ = nullptr;
    if (overviewController_)
        overviewController_->forgetCachedScanRoot(root);
}

void QVAppDelegate::removeAllScansForURL(const std::string &url, QVOverviewViewController::RemoveScansCompletion completion)
{
    const std::string location = QVStandardizePath(url);
    // An empty location reports success at once, with nothing removed.
    if (location.empty()) {
        if (completion)
            completion(std::nullopt);
        return;
    }
    // While the location is marked, acceptCompletedScan ignores scans of it, and its queued
    // prompts are dropped now.
    removingLocations_.insert(location);
    std::erase_if(completedScanPromptQueue_, [&](const QVScanNodePtr &root) { return rootLocation(root) == location; });
    // A save of this location under way writes its History file first;
    // the removal then collects it with the others.
    if (savesInProgressByLocation_.count(location)) {
        // Each parked completion later gets its own removal run, started from saveOfLocationEnded.
        removalsWaitingForSaves_[location].push_back(std::move(completion));
        return;
    }
    runRemovalOfLocation(location, std::move(completion));
}

// For example, two saves of one location leave a count of 2. The first end makes it 1 and returns;
// the second erases it and starts every removal parked for that location. A location with no count
// does nothing.
void QVAppDelegate::saveOfLocationEnded(const std::string &location)
{
    auto saves = savesInProgressByLocation_.find(location);
    if (saves == savesInProgressByLocation_.end() || --saves->second > 0)
        return;
    savesInProgressByLocation_.erase(saves);
    auto waiting = removalsWaitingForSaves_.find(location);
    if (waiting == removalsWaitingForSaves_.end())
        return;
    std::vector<QVOverviewViewController::RemoveScansCompletion> completions = std::move(waiting->second);
    removalsWaitingForSaves_.erase(waiting);
    for (auto &completion : completions)
        runRemovalOfLocation(location, std::move(completion));
}

// Removal runs on the worker. Back on the main thread, the location stops being marked as removing
// whether or not the removal failed. Only on success is the current root cleared and the forgotten
// date dropped.
void QVAppDelegate::runRemovalOfLocation(const std::string &location,
                                         QVOverviewViewController::RemoveScansCompletion completion)
{
    QPointer<QVAppDelegate> self(this);
    QVDispatchUtility([self, location, completion = std::move(completion)]() mutable {
        std::optional<QVError> error = QVScanHistoryFiles::removeAllScansOfLocation(location);
        QVDispatchMain([self, location, error = std::move(error), completion = std::move(completion)] {
            if (!self)
                return;
            self->removingLocations_.erase(location);
            if (!error) {
                if (rootLocation(self->cachedRoot_) == location)
                    self->cachedRoot_ = nullptr;
                setForgottenDate(self->defaults_, location, std::nullopt);
            }
            if (completion)
                completion(error);
        });
    });
}

// MARK: Removal from Scan History

void QVAppDelegate::releaseRetainedScans(const std::vector<std::string> &files)
{
    std::vector<std::string> locations;
    if (overviewController_)
        locations = overviewController_->releaseScanRootsStoredIn(files);
    const std::shared_ptr<QVScanStore> cachedStore = cachedRoot_ ? cachedRoot_->scanStore() : nullptr;
    if (cachedStore) {
        for (const std::string &file : files) {
            if (QVStandardizePath(file) == QVStandardizePath(cachedStore->url())) {
                locations.push_back(rootLocation(cachedRoot_));
                cachedRoot_ = nullptr;
                break;
            }
        }
    }
    locationsAwaitingRestore_.insert(locations.begin(), locations.end());
}

QVRetainedScansHandlers QVAppDelegate::retainedScansHandlers()
{
    // Both handlers hold a guarded pointer and do nothing once the delegate is gone. The first
    // gives up the scans stored in the files; the second restores what remains of their locations.
    QPointer<QVAppDelegate> self(this);
    return {[self](const std::vector<std::string> &files) {
                if (self)
                    self->releaseRetainedScans(files);
            },
            [self](const std::vector<std::string> &files, const std::vector<std::string> &locations) {
                if (self)
                    self->retainedScansRemoved(files, locations);
            }};
}

void QVAppDelegate::retainedScansRemoved(const std::vector<std::string> &, const std::vector<std::string> &)
{
    // Both arguments are unused: only the locations recorded by releaseRetainedScans matter.
    if (locationsAwaitingRestore_.empty())
        return;
    std::set<std::string> locations;
    // The swap empties the set, so a later call does not restore the same locations again.
    locations.swap(locationsAwaitingRestore_);
    const QVScanHistoryFiles::ForgottenDates forgotten = forgottenDates(defaults_);
    QPointer<QVAppDelegate> self(this);
    // The newest remaining scans of those locations, skipping forgotten dates, are read on the
    // worker; only their roots reach the overview.
    QVDispatchUtility([self, locations, forgotten] {
        QVScanHistoryFiles::Restored restored = QVScanHistoryFiles::restoreNewestScansOf(locations, forgotten);
        QVDispatchMain([self, roots = std::move(restored.roots)] {
            if (self && self->overviewController_)
                self->overviewController_->addRestoredScanRoots(roots);
        });
    });
}
