#pragma once
// The kinds of list the file-finder sheet shows, and the texts that go
// with each: the sheet's window title, its heading and detail line, and
// the status line shown while the list is gathered.

#include <QString>

#include <cstdint>
#include <optional>

enum class QVFeatureFilesMode : int64_t {
    BigFiles = 0,        // the largest files
    Search = 1,          // files by name
    Duplicates = 2,      // files with identical contents
    Recommendations = 4, // cleanup recommendations
    Preset = 5,          // a list given by a report or a duplicate group
};

class QVFeatureFilesTexts {
public:
    // The title of the sheet's window, as the Tools menu opens it (the
    // preset lists are opened elsewhere, with titles of their own).
    static QString sheetTitle(QVFeatureFilesMode mode);
    // The heading: the override when given, else the mode's. `category`
    // names a preset list's files ("Videos"); without one a preset list
    // reads "Selected".
    static QString heading(QVFeatureFilesMode mode, const std::optional<QString> &category,
                           const std::optional<QString> &headingOverride);
    // The line under the heading: the override when not empty, else the
    // mode's, with the folder's name (`rootName`) where it has one.
    static QString detail(QVFeatureFilesMode mode, const QString &rootName, const std::optional<QString> &category,
                          const std::optional<QString> &detailOverride);
    // The status while the list is gathered.
    static QString firstStatus(QVFeatureFilesMode mode);
    // Whether the mode shows, by default, the column of the files' folders
    // (or, for recommendations, their reasons), and the duplicates column.
    static bool showsLocationColumn(QVFeatureFilesMode mode) { return mode == QVFeatureFilesMode::Recommendations; }
    static bool showsDuplicatesColumn(QVFeatureFilesMode mode) { return mode == QVFeatureFilesMode::Duplicates; }
};
