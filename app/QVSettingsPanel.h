#pragma once
// The Settings sheet: three tabs (disk permissions, the package setting, the
// exclusion lists). Every change is written to the settings file at once, so
// the next scan uses it and closing the sheet any way loses nothing.

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class QTableView;
class QVExclusionListModel;
class QVSettingsFile;

class QVSettingsPanel : public QDialog {
    Q_OBJECT
public:
    explicit QVSettingsPanel(QVSettingsFile &defaults, QWidget *parent = nullptr);

    // What the two Disk Access buttons do.
    void setOpenFullDiskAccessHandler(std::function<void()> handler) { openFullDiskAccessHandler_ = std::move(handler); }
    void setShowApplicationHandler(std::function<void()> handler) { showApplicationHandler_ = std::move(handler); }

    // Status texts of the Disk Access tab, green when `granted`, else orange.
    void setDiskAccessStatus(const QString &text, bool granted);
    void setFullDiskAccessStatus(const QString &text, bool granted);
    static QColor grantedColor();
    static QColor notGrantedColor();

    // Actions of the sheet's controls.
    void skipPackagesChanged();
    void chooseExcludedFolder();
    void addExcludedPattern();
    void removeExcludedFolders();
    void removeExcludedPatterns();
    void closeSettings();
    // What "Add Folder…" and "Add Pattern…" do with the user's answer:
    // append standardized folders (path bytes) / the trimmed pattern unless
    // empty or already listed, then save.
    void addExcludedFolders(const std::vector<std::string> &folders);
    void addExcludedPatternText(const QString &text);
    // Writes both working lists to the settings file.
    void saveExclusionRules();

    QTabWidget *tabs() const { return tabs_; }
    QLabel *diskAccessStatusLabel() const { return diskAccessStatusLabel_; }
    QLabel *fullDiskAccessStatusLabel() const { return fullDiskAccessStatusLabel_; }
    QLabel *versionLabel() const { return versionLabel_; }
    QCheckBox *skipPackagesCheckBox() const { return skipPackagesCheckBox_; }
    QTableView *excludedPathsTable() const { return excludedPathsTable_; }
    QTableView *excludedPatternsTable() const { return excludedPatternsTable_; }
    QPushButton *removeExcludedPathButton() const { return removeExcludedPathButton_; }
    QPushButton *removeExcludedPatternButton() const { return removeExcludedPatternButton_; }
    QPushButton *doneButton() const { return doneButton_; }
    const std::vector<std::string> &excludedPaths() const;
    QStringList excludedPatterns() const;

    // "Quorvane 0.1.0 (1) — canonical release build", "?" for a missing part.
    static QString versionText(const QString &shortVersion, const QString &buildVersion);

private:
    QWidget *makeDiskAccessTab();
    QWidget *makeSettingsTab();
    QWidget *makeExclusionsTab();
    QTableView *makeExclusionTable(const QString &identifier, QVExclusionListModel *model, QPushButton *removeButton);
    void loadWorkingLists();
    void removeSelectedRows(QTableView *table, QVExclusionListModel *model, QPushButton *removeButton);

    QVSettingsFile &defaults_;
    std::function<void()> openFullDiskAccessHandler_;
    std::function<void()> showApplicationHandler_;
    QVExclusionListModel *excludedPathsModel_;
    QVExclusionListModel *excludedPatternsModel_;
    QTabWidget *tabs_ = nullptr;
    QLabel *diskAccessStatusLabel_ = nullptr;
    QLabel *fullDiskAccessStatusLabel_ = nullptr;
    QLabel *versionLabel_ = nullptr;
    QCheckBox *skipPackagesCheckBox_ = nullptr;
    QTableView *excludedPathsTable_ = nullptr;
    QTableView *excludedPatternsTable_ = nullptr;
    QPushButton *removeExcludedPathButton_ = nullptr;
    QPushButton *removeExcludedPatternButton_ = nullptr;
    QPushButton *doneButton_ = nullptr;
};
