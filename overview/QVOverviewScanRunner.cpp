/*
 * Runs overview scans keyed by standardized path, with at most one at a time for each path. start
 * creates a scanner and records it in running_ with a fresh serial. It then asks the location
 * whether it answers within locationTimeout_, and only then lets the scanner walk. Progress and
 * end callbacks come back through walkProgressed and walkEnded, which ignore any call whose
 * scanner is no longer the one held for that path. cancel asks the walk to stop. If the walk is
 * still going after the same timeout, the scan ends as cancelled and the scanner waits in
 * abandoned_ until its own end callback releases it.
 */
#include "overview/QVOverviewScanRunner.h"

#include "engine/QVDirectoryScanner.h"
#include "overview/QVLocationAnswer.h"
#include "settings/QVStoredScanSettings.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

QVOverviewScanRunner::QVOverviewScanRunner(QVSettingsFile &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults)
{
}

QVOverviewScanRunner::~QVOverviewScanRunner()
{
    // This only requests a stop. Every callback captures a QPointer to the runner, so any that
    // arrive after destruction do nothing.
    for (auto &[path, running] : running_)
        running.scanner->cancel();
}

bool QVOverviewScanRunner::start(const std::string &path, Kind kind, uint64_t estimate)
{
    // An empty path, or a path already in running_, is refused. For example, starting "/" twice
    // returns false the second time and leaves the first scan untouched.
    if (path.empty() || running_.count(path))
        return false;
    auto scanner = std::make_unique<QVDirectoryScanner>();
    // The raw pointer identifies this walk in every callback, while ownership stays with running_
    // (and later possibly abandoned_).
    QVDirectoryScanner *walk = scanner.get();
    // A folder row's folder is measured as a folder wherever it is mounted
    // (/home on a partition of its own), so it can be checked for changes.
    walk->setScansAsFolder(kind == Kind::Folder);
    // The serial is incremented before use, so the first scan gets 1. shownProgress starts at 0.
    running_[path] = Running{std::move(scanner), kind, ++lastSerial_, 0};
    // Called only after the entry exists, so isCurrent in the answer callback can find it.
    startWalkOnceLocationAnswers(path, walk, estimate);
    return true;
}

bool QVOverviewScanRunner::isCurrent(const std::string &path, const QVDirectoryScanner *scanner) const
{
    auto running = running_.find(path);
    // Both path and scanner address must match. A late callback from an ended scan of the same
    // path fails here, because running_ then holds a different scanner or none.
    return running != running_.end() && running->second.scanner.get() == scanner;
}

void QVOverviewScanRunner::startWalkOnceLocationAnswers(const std::string &path, QVDirectoryScanner *scanner,
                                                        uint64_t estimate)
{
    // The QPointer lets each callback learn whether the runner was destroyed while the look or the
    // walk was pending.
    QPointer<QVOverviewScanRunner> self(this);
    QVLocationAnswer::ask(path, locationTimeout_, [self, path, scanner, estimate](bool answered) {
        // The answer may come after the scan was cancelled and ended, or after the path was
        // scanned anew; such answers are dropped.
        if (!self || !self->isCurrent(path, scanner))
            return;
        // A cancel that came during the look ends the scan as cancelled, and no walk is ever
        // started.
        if (scanner->cancellationRequested()) {
            self->walkEnded(path, scanner, nullptr, std::nullopt, true);
            return;
        }
        if (!answered) {
            // No answer in time ends the scan with the location's error and no root; the scanner
            // never walks.
            self->walkEnded(path, scanner, nullptr, QVLocationAnswer::didNotAnswer(path), false);
            return;
        }
        // The settings as they are now shape this scan from start to end.
        scanner->scanURL(
            path, QVReadScanSettings(self->defaults_), estimate,
            [self, path, scanner](uint64_t, uint64_t, double fraction) {
                // Only the fraction is used; the two byte counts are ignored.
                if (self)
                    self->walkProgressed(path, scanner, fraction);
            },
            [self, path, scanner](QVScanNodePtr root, std::optional<QVError> error, bool cancelled) {
                if (self)
                    self->walkEnded(path, scanner, std::move(root), error, cancelled);
            });
    });
}

void QVOverviewScanRunner::walkProgressed(const std::string &path, const QVDirectoryScanner *scanner, double fraction)
{
    if (!isCurrent(path, scanner))
        return;
    // A negative fraction means there is no estimate. The handler then gets activity (-1), and
    // shownProgress stays as it was.
    double shown = activity;
    if (fraction >= 0) {
        double &kept = running_.at(path).shownProgress;
        // Shown progress never goes back and stays below the limit. For example, with a kept value
        // of 0.40, a fraction of 0.35 shows 0.40 and a fraction of 1.2 shows 0.995.
        shown = std::min(shownProgressLimit, std::max(fraction, kept));
        kept = shown;
    }
    if (progressHandler_)
        progressHandler_(path, shown);
}

void QVOverviewScanRunner::walkEnded(const std::string &path, const QVDirectoryScanner *scanner, QVScanNodePtr root,
                                     const std::optional<QVError> &error, bool cancelled)
{
    // A scanner found in abandoned_ already had its scan reported as ended. Its own end is dropped
    // here, so the end handler runs once per scan.
    if (releaseAbandonedScanner(scanner) || !isCurrent(path, scanner))
        return;
    auto running = running_.find(path);
    Outcome outcome{running->second.kind, std::move(root), error, cancelled};
    std::unique_ptr<QVDirectoryScanner> ended = std::move(running->second.scanner);
    // The entry is erased before the handler runs, so the handler sees the path as idle and may
    // start it again.
    running_.erase(running);
    // A scanner that is still walking is kept alive in abandoned_. This keeps its address from
    // being reused by a later scanner while it can still call back.
    if (ended->isScanning())
        abandoned_.push_back(std::move(ended));
    if (endHandler_)
        endHandler_(path, outcome);
}

std::map<std::string, double> QVOverviewScanRunner::progressByPath() const
{
    std::map<std::string, double> progress;
    for (const auto &[path, running] : running_)
        progress.emplace(path, running.shownProgress);
    return progress;
}

std::vector<std::string> QVOverviewScanRunner::runningPaths() const
{
    std::vector<std::string> paths;
    for (const auto &[path, running] : running_)
        paths.push_back(path);
    return paths;
}

void QVOverviewScanRunner::cancelAll()
{
    for (const std::string &path : runningPaths())
        cancel(path);
}

void QVOverviewScanRunner::cancel(const std::string &path)
{
    auto running = running_.find(path);
    if (running == running_.end())
        return;
    running->second.scanner->cancel();
    // The serial, not the scanner pointer, tells the timer which scan it is for. If this scan ends
    // and the path is started again before the timer fires, the new scan has another serial and is
    // left alone.
    const uint64_t serial = running->second.serial;
    QPointer<QVOverviewScanRunner> self(this);
    QTimer::singleShot(locationTimeout_, this, [self, path, serial] {
        if (self)
            self->endIfStillRunning(path, serial);
    });
}

void QVOverviewScanRunner::endIfStillRunning(const std::string &path, uint64_t serial)
{
    auto running = running_.find(path);
    if (running == running_.end() || running->second.serial != serial)
        return;
    // A scan whose location has not answered yet ends when it answers or
    // its time runs out.
    if (!running->second.scanner->isScanning())
        return;
    // Ends the scan as cancelled now. walkEnded then moves the still-walking scanner into
    // abandoned_.
    walkEnded(path, running->second.scanner.get(), nullptr, std::nullopt, true);
}

bool QVOverviewScanRunner::releaseAbandonedScanner(const QVDirectoryScanner *scanner)
{
    auto abandoned = std::find_if(abandoned_.begin(), abandoned_.end(),
                                  [scanner](const auto &held) { return held.get() == scanner; });
    if (abandoned == abandoned_.end())
        return false;
    abandoned_.erase(abandoned);
    return true;
}

std::optional<double> QVOverviewScanRunner::meanEstimatedProgress() const
{
    double sum = 0;
    size_t count = 0;
    for (const auto &[path, running] : running_) {
        // Only Disk scans count. For example, disks at 0.2 and 0.6 plus a running folder give 0.4.
        if (running.kind != Kind::Disk)
            continue;
        sum += running.shownProgress;
        ++count;
    }
    if (count == 0)
        return std::nullopt;
    return sum / double(count);
}
