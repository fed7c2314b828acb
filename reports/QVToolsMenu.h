#pragma once
// The browser's Tools menu: the file finders, the reports and the export,
// in a fixed order. Each entry names the browser's action it sends (an
// invokable method taking the sender, `QObject *`), resolved by name when
// the menu is built, so the menu needs nothing of the browser's class.
//
// An entry whose tool is not built yet stays in the menu, disabled: the
// table below says which are built. The menu is built anew each time it
// opens and never enables or disables its items by itself.

#include <QString>

#include <array>
#include <span>
#include <string_view>

class QMenu;
class QObject;
class QWidget;

struct QVToolsMenuEntry {
    enum class Availability {
        NotBuilt, // shown disabled
        Built,
    };
    enum class Condition {
        Always,
        ScanHasIssues, // enabled only when the scan recorded issues
    };

    // The title, or "-" for a separator.
    std::string_view title;
    // The browser's action, "" for a separator.
    std::string_view action;
    Availability availability = Availability::NotBuilt;
    Condition condition = Condition::Always;

    bool isSeparator() const { return title == "-"; }
};

class QVToolsMenu {
public:
    using Entry = QVToolsMenuEntry;
    using Availability = QVToolsMenuEntry::Availability;
    using Condition = QVToolsMenuEntry::Condition;

    static constexpr std::array<Entry, 13> entries = {{
        // The folder's files by type, with a donut chart.
        {"File Type Breakdown", "showFileTypes", Availability::Built},
        // The location's size against its earlier scans.
        {"Storage Growth", "showStorageGrowth", Availability::Built},
        // The file finder listing cleanup recommendations.
        {"Clean Up Recommendations", "showCleanupRecommendations", Availability::Built},
        // Cleanup groups to review one by one.
        {"Guided Cleanup\u2026", "showGuidedCleanup", Availability::Built},
        {"-", ""},
        // The file finder listing the largest files.
        {"Find Big Files", "findBigFiles", Availability::Built},
        // The file finder listing files with identical contents.
        {"Find Duplicates", "findDuplicates", Availability::Built},
        // The file finder searching names.
        {"Search\u2026", "searchFiles", Availability::Built},
        {"-", ""},
        // The retained scans of this location.
        {"Scan History", "showScanHistory", Availability::Built},
        // Free space and its trend.
        {"Storage Health Report", "showStorageHealth", Availability::Built},
        // What the scan could not read.
        {"Scan Issues", "showScanIssues", Availability::Built, Condition::ScanHasIssues},
        // The folder as CSV, JSON or a PDF summary.
        {"Export Summary Report", "exportReport", Availability::Built},
    }};

    // Whether `target` has the invokable action `action(QObject *)`.
    static bool targetHasAction(const QObject *target, std::string_view action);

    // A new menu of `menuEntries` (parent `parent`, deleted when it
    // closes), each sending its action to `target` with the menu item as
    // sender. An entry is enabled when it is built, `target` has its
    // action, and its condition holds (`scanHasIssues` for "Scan Issues").
    static QMenu *makeMenu(QObject *target, bool scanHasIssues, QWidget *parent,
                           std::span<const Entry> menuEntries = entries);

    // Pops `menu` up below `sender` (above it where the screen has no room
    // below), or at the top-left corner of `fallback` without a sender.
    static void popUp(QMenu *menu, QWidget *sender, QWidget *fallback);
};
