#pragma once
// Everything the four pages of the PDF summary show, gathered before a page
// is drawn (QVGatherSummaryReportFigures) and drawn from these values alone
// (QVRenderSummaryReport). Names and paths are already text to show.

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct QVSummaryReportFigures {
    struct Category {
        QString name;
        uint64_t bytes = 0;
        uint64_t count = 0;
        QColor color;
    };
    struct TopFile {
        QString name;
        QString type;
        uint64_t size = 0;
        // The folder holding the file.
        QString location;
    };
    struct HistoryEntry {
        double date = 0;
        uint64_t size = 0;
    };
    struct Change {
        QString name;
        // Current size minus the earlier one.
        int64_t delta = 0;
    };
    struct DuplicateGroup {
        QString name;
        // The folder of the first copy.
        QString path;
        uint64_t copies = 0;
        uint64_t saving = 0;
    };

    // Header and footer of every page.
    QString scanName;
    double generatedDate = 0;

    // Page 1.
    QString location;
    uint64_t scannedSize = 0;
    uint64_t fileCount = 0;
    uint64_t folderCount = 0;
    uint64_t cloneCount = 0;
    QString healthStatus;
    // None: "Not recorded".
    std::optional<double> scanDate;
    // The health line: the volume's figures for a disk's root, else the
    // folder's size.
    bool isVolumeRoot = false;
    uint64_t volumeFreeSpace = 0;
    uint64_t volumeAvailableSpace = 0;
    uint64_t volumeCapacity = 0;
    // The size at this location in the earlier scan compared with, if any.
    std::optional<uint64_t> baselineSize;
    // Largest first; at most seven are listed.
    std::vector<Category> categories;
    uint64_t largeFileCount = 0;
    uint64_t largeFileBytes = 0;

    // Pages 2 and 3: the largest files, at most 50.
    std::vector<TopFile> topFiles;

    // Page 4.
    // Newest first, at most five.
    std::vector<HistoryEntry> history;
    // Largest change first, at most seven.
    std::vector<Change> changes;
    // Largest saving first, at most six.
    std::vector<DuplicateGroup> duplicateGroups;
    // Candidate files left unread because the report reads at most
    // `duplicateReadLimit` bytes of file contents.
    uint64_t unverifiedDuplicateCandidates = 0;
    uint64_t duplicateReadLimit = 0;
};
