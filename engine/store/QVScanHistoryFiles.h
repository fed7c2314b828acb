#pragma once
// The scan files the shell keeps in the application data folder
// ($XDG_DATA_HOME/Quorvane): the retained history (one scan database per
// completed scan in "History"), the current cache "LastScan.sqlite", the
// in-progress marker "ScanInProgress" and the legacy "LastScan.archive".
//
// Everything here works on files only, so it runs on a worker and is
// tested without a window. Folders are read from the environment at each
// call. The application delegate decides when each step runs.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QVScanStore;

class QVScanHistoryFiles {
public:
    // How many History files survive a save (more only when each of them is
    // the newest scan of its location).
    static constexpr size_t historyLimit = 200;

    // Standardized location path -> seconds since 1970 of the newest scan of
    // that location the user chose to forget.
    using ForgottenDates = std::map<std::string, double>;

    // --- Folders and names ------------------------------------------------

    // The application data folder, created (with its parents) when missing.
    static std::string dataDirectory();
    // "LastScan.sqlite"; creates the data folder.
    static std::string cachePath();
    static std::string legacyCachePath();
    static std::string scanMarkerPath();
    // The "History" folder, created when missing.
    static std::string historyDirectory();
    // "LastScan-UUID.pending" in the data folder, a new UUID each call.
    static std::string newPendingCachePath();
    // "MILLISECONDS-UUID.sqlite" in History: the time in milliseconds since
    // 1970, to the nearest integer, and a new UUID.
    static std::string newHistoryPath(double secondsSince1970);

    // History databases in name order: the leading number of the name
    // compared as a number (names without one first), then the bytes.
    static std::vector<std::string> historyDatabases();
    static bool precedesInNameOrder(const std::string &a, const std::string &b);

    // --- Marker and launch cleanup ----------------------------------------

    static void writeScanMarker();
    static void removeScanMarker();
    static bool scanMarkerExists();

    // Temporary files a run that ended early left behind: "LastScan-UUID.pending"
    // in the data folder and the hidden ".NAME-UUID.pending" files the
    // writer, the copies and the index builds make beside their targets
    // (NAME one of this program's own: a History file's name in History;
    // the cache, its pending copy or the marker in the data folder). Only
    // regular files of exactly those names: History may be shared with
    // other programs. Only to be called while this process holds the
    // instance lock: no other instance can be writing them then.
    static std::vector<std::string> staleTemporaryFiles();
    static void removeFiles(const std::vector<std::string> &paths);

    // --- Saving -----------------------------------------------------------

    // What a save needs of the disk that holds the data folder, and what
    // that disk has.
    struct SpaceShortage {
        uint64_t needed = 0;    // the History file and the cache's copy, estimated
        uint64_t available = 0; // free on the disk
        uint64_t kept = 0;      // what a save leaves free at the least
    };
    // The free space a save must leave on a disk of `capacity` bytes: 1 GiB
    // or 5 % of the disk, whichever is more.
    static uint64_t spaceKeptFree(uint64_t capacity);
    // Reads the capacity and the free space of the disk holding a path
    // (statvfs: QVVolumeInfo::readSpace); false when it cannot.
    using SpaceReader = std::function<bool(const std::string &path, uint64_t &capacity, uint64_t &available)>;

    struct SaveResult {
        bool written = false;           // the History file exists
        bool copied = false;            // the pending copy exists
        std::optional<QVError> error;   // the first failure, if any
        // Set when the save was skipped, or failed, for want of space.
        std::optional<SpaceShortage> shortage;
        std::shared_ptr<QVScanStore> store; // the History file, opened
        int64_t rootNodeID = 0;         // its root's row id
    };
    // Writes the tree to `historyPath`; only when that worked, copies the
    // file to `pendingPath` (flushed to disk) and opens the History store.
    // A save never fills the disk: the files' size is estimated from the
    // tree first (the copy counts only where it cannot be a clone), and
    // when they would leave less free than spaceKeptFree() nothing is
    // written. A write or copy that still runs out of space removes what
    // it wrote. Either way `shortage` says how much was needed.
    static SaveResult writeScan(const QVScanNodePtr &root, const std::string &historyPath,
                                const std::string &pendingPath, const SpaceReader &readSpace = {});

    // Puts `pendingPath` in place of `targetPath` in one step (a rename in
    // the same folder). The earlier target stays when this fails. The caller
    // flushes the folder afterwards (QVSyncFolder).
    static bool renameInPlace(const std::string &pendingPath, const std::string &targetPath, QVError *error);

    // Cuts the History down to `limit` files, oldest scans first by the scan
    // date in their metadata (never by the name: a clock set back would
    // name a fresh file as the oldest). Never removes `keep` (the file just
    // written) nor the newest scan of any location, so the cap can be
    // exceeded when there are more locations than room. Only the program's
    // own files count and go: regular files named "MILLISECONDS-UUID.sqlite"
    // that are scan databases (by their metadata, else by the schema
    // version in their header); anything else in History stays. Own files
    // whose metadata cannot be read are ordered by the time in their name
    // and protect no location. Errors are ignored.
    static void pruneHistory(const std::string &keep, size_t limit = historyLimit);

    // --- Restoring ----------------------------------------------------------

    struct RestoreEntry {
        std::string path;
        std::string location;
        double scanDate = 0;
    };
    // The newest scan of each location among `candidates` (in the order
    // given), leaving out scans the user forgot (date <= forgotten date) and
    // files without a scan date or location; on equal dates the first
    // candidate stays. Newest first. Only the first metadata error goes to
    // `firstError`, and only when it is still null.
    static std::vector<RestoreEntry> newestScanPerLocation(const std::vector<std::string> &candidates,
                                                           const ForgottenDates &forgotten, QVError *firstError);

    struct Restored {
        QVScanNodeList roots;             // newest first
        std::optional<QVError> readError; // the first file that could not be read
        std::optional<QVError> saveError; // a History copy of the cache that failed
    };
    // What the shell shows at launch: converts the legacy files, picks the
    // newest scan of every location (History in name order, then the cache)
    // and opens each; reads metadata and root rows only. A newest scan that
    // cannot be opened or shown (damaged parent links, say) is reported,
    // and the location gets its newest older scan that can. A location
    // whose newest scan is only in the cache gets a History copy first, so
    // no other location's save can replace its only copy; its root then
    // comes from the History copy.
    static Restored restoreNewestScans(const ForgottenDates &forgotten);
    // The newest retained scan of each of `locations` (History only: a
    // location's newest scan was just removed from there) that opens.
    static Restored restoreNewestScansOf(const std::set<std::string> &locations, const ForgottenDates &forgotten);

private:
    // The scans of each location among `candidates`, as newestScanPerLocation()
    // picks them but every one of them, newest first; the locations in the
    // order of their newest scans.
    static std::vector<std::vector<RestoreEntry>> scansPerLocation(const std::vector<std::string> &candidates,
                                                                   const ForgottenDates &forgotten,
                                                                   QVError *firstError);
    // The root of the newest of `scans` that opens, with its date; the
    // failures of the newer ones go to `restored`.
    static QVScanNodePtr openNewestReadable(const std::vector<RestoreEntry> &scans, Restored &restored,
                                            double &scanDate);
    // Restores each location's newest scan that opens (of `only` when
    // given), newest first.
    static void restoreEach(const std::vector<std::vector<RestoreEntry>> &locations,
                            const std::set<std::string> *only, Restored &restored);

public:
    // --- Deleting -----------------------------------------------------------

    // The History file of a result: its store's file when that lies in
    // History, else the first History database of `location` whose scan
    // date is within a second of `scanDate`. Empty when none.
    static std::string historyFileForScan(const std::string &storePath, const std::string &location,
                                          std::optional<double> scanDate);
    // Whether the cache holds the same scan: same location and dates within
    // a second (or a date missing on either side).
    static bool cacheHoldsScan(const std::string &location, std::optional<double> scanDate);

    // Removes every History database and the cache whose metadata names
    // `location`; files whose metadata cannot be read stay. Every file is
    // tried; the first failure is answered.
    static std::optional<QVError> removeAllScansOfLocation(const std::string &location);

    // Removes a file; a file already gone counts as removed.
    static std::optional<QVError> removeFile(const std::string &path);

    // Removes a scan database with the companions SQLite may keep beside
    // it ("-journal", "-wal", "-shm"). Refused, removing nothing, while
    // this process holds a store of the file open (a tree read from it is
    // still alive): removing it would leave that store writing to a file
    // no longer there. A file already gone counts as removed.
    static std::optional<QVError> removeScanDatabase(const std::string &path);

    // Removes one retained scan the user chose in Scan History: the
    // database in History (removeScanDatabase), and the cache too when it
    // holds the same scan (same location, dates less than a second apart),
    // which would otherwise bring the scan back at the next launch. Refused
    // for a file outside History.
    static std::optional<QVError> removeRetainedScan(const std::string &path);

    // Copies `source` to `target` in one step: the copy is built under a
    // hidden temporary name beside the target, flushed, and renamed.
    static bool copyFileIntoPlace(const std::string &source, const std::string &target, QVError *error);
};
