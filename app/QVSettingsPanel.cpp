/*
 * Builds the Settings dialog, loads its controls from the settings file, and writes every change
 * back to that file right away. The constructor creates the two exclusion list models first, then
 * the three tab pages, which create the labels, check box, tables and Remove buttons that the rest
 * of the class works through. Only after that does it fill the working lists, because loading
 * needs the check box and models to exist. The exclusion actions change a model and then call
 * saveExclusionRules, which copies both models into the settings file. The package check box saves
 * on its own through skipPackagesChanged. The Disk Access tab shows status text pushed in from
 * outside, and its two buttons call handlers the owner supplies.
 */
#include "app/QVSettingsPanel.h"

#include "app/QVBundleInfo.h"
#include "appearance/QVColors.h"
#include "app/QVExclusionListModel.h"
#include "settings/QVStoredScanSettings.h"
#include "platform/QVPath.h"
#include "settings/QVSettingsFile.h"
#include "platform/gui/QVAlert.h"
#include "platform/gui/QVFolderChooser.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVSheet.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Sets both roles so one helper serves labels, which paint with WindowText, and item views, which
// paint cell text with Text.
void setTextColor(QWidget *widget, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel *makeLabel(const QString &text, int pixelSize, QFont::Weight weight, const QColor &color, bool wraps)
{
    QLabel *label = QVMakeStyledLabel(text, pixelSize, weight, color);
    label->setWordWrap(wraps);
    return label;
}

QLabel *makeHeading(const QString &text)
{
    return makeLabel(text, 20, QFont::DemiBold, QVPrimaryTextColor(), false);
}

QLabel *makeDescription(const QString &text)
{
    return makeLabel(text, 13, QFont::Normal, QVSecondaryTextColor(), true);
}

QLabel *makeSectionLabel(const QString &text)
{
    return makeLabel(text, 14, QFont::Medium, QVPrimaryTextColor(), false);
}

QLabel *makeNote(const QString &text)
{
    return makeLabel(text, 12, QFont::Normal, QVSecondaryTextColor(), true);
}

// A tab's page: heading 26 from the top and 24 from the left, the
// description 8 below it, everything else between the same edges.
QVBoxLayout *makeTabPage(QWidget *page, const QString &heading, const QString &description)
{
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(24, 26, 24, 16);
    // With zero spacing, every gap on a page comes only from the explicit addSpacing calls made by
    // each tab builder.
    column->setSpacing(0);
    column->addWidget(makeHeading(heading));
    column->addSpacing(8);
    column->addWidget(makeDescription(description));
    return column;
}

// The status label is passed in rather than made here, so the panel keeps a pointer to it and can
// change its text and colour later. The stretch pushes the status to the right edge.
QHBoxLayout *makeStatusRow(const QString &title, QLabel *status)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(18);
    row->addWidget(makeSectionLabel(title));
    row->addStretch(1);
    status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(status);
    return row;
}

QPushButton *makeButton(const QString &title)
{
    auto *button = new QPushButton(title);
    // Without auto-default, a focused button does not become the default, so Return still goes to
    // Done, the only default button.
    button->setAutoDefault(false);
    return button;
}

QFrame *makeSeparator()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    // A one-pixel height with a plain shadow draws a single rule, coloured by WindowText.
    line->setFixedHeight(1);
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, QVSeparatorColor());
    line->setPalette(palette);
    return line;
}

// Relies on the tables selecting whole rows, so selectedRows yields one index per selected row.
QList<int> selectedRows(const QTableView *table)
{
    QList<int> rows;
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows.append(index.row());
    return rows;
}

} // namespace

// The models are made in the initializer list with the dialog as parent, so they exist before
// makeExclusionsTab hands them to the tables.
QVSettingsPanel::QVSettingsPanel(QVSettingsFile &defaults, QWidget *parent)
    : QDialog(parent),
      defaults_(defaults),
      excludedPathsModel_(new QVExclusionListModel(this)),
      excludedPatternsModel_(new QVExclusionListModel(this))
{
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(680, 680);
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QVBackgroundColor());
    setPalette(background);

    tabs_ = new QTabWidget;
    tabs_->setDocumentMode(false);
    tabs_->addTab(makeDiskAccessTab(), QStringLiteral("Disk Access"));
    tabs_->addTab(makeSettingsTab(), QStringLiteral("Settings"));
    tabs_->addTab(makeExclusionsTab(), QStringLiteral("Exclusions"));
    // The indexes follow the addTab order above, so each page gets the name of its own tab.
    tabs_->widget(0)->setObjectName(QStringLiteral("diskAccess"));
    tabs_->widget(1)->setObjectName(QStringLiteral("settings"));
    tabs_->widget(2)->setObjectName(QStringLiteral("exclusions"));

    doneButton_ = new QPushButton(QStringLiteral("Done"));
    doneButton_->setDefault(true);
    // Done saves and accepts. Other ways of closing skip closeSettings, but each change has
    // already been saved when it was made.
    connect(doneButton_, &QPushButton::clicked, this, &QVSettingsPanel::closeSettings);
    versionLabel_ = makeLabel(versionText(QVBundleInfo::shortVersionString(), QVBundleInfo::bundleVersion()), 11,
                              QFont::Normal, QVSecondaryTextColor(), false);

    auto *tabRow = new QHBoxLayout;
    tabRow->setContentsMargins(20, 0, 20, 0);
    tabRow->addWidget(tabs_);
    auto *bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(28, 0, 28, 0);
    bottomRow->addWidget(versionLabel_, 0, Qt::AlignVCenter);
    bottomRow->addStretch(1);
    bottomRow->addWidget(doneButton_, 0, Qt::AlignVCenter);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 18, 0, 16);
    column->setSpacing(18);
    column->addLayout(tabRow, 1);
    column->addLayout(bottomRow);

    // This must come after the tabs are built: it sets the check box and the models that those
    // pages created.
    loadWorkingLists();
}

// The two-argument arg fills %1 and %2 in a single pass, so a "%2" inside shortVersion is not
// replaced a second time. For example, ("1.2", "") gives "Quorvane 1.2 (?) — canonical release
// build".
QString QVSettingsPanel::versionText(const QString &shortVersion, const QString &buildVersion)
{
    const QString missing = QStringLiteral("?");
    return QStringLiteral("Quorvane %1 (%2) — canonical release build")
        .arg(shortVersion.isEmpty() ? missing : shortVersion, buildVersion.isEmpty() ? missing : buildVersion);
}

QColor QVSettingsPanel::grantedColor()
{
    return QColor::fromRgbF(0.19f, 0.82f, 0.35f);
}

QColor QVSettingsPanel::notGrantedColor()
{
    return QColor::fromRgbF(1.0f, 0.62f, 0.04f);
}

QWidget *QVSettingsPanel::makeDiskAccessTab()
{
    auto *page = new QWidget;
    QVBoxLayout *column = makeTabPage(page, QStringLiteral("Disk Access"),
        QStringLiteral("Review the permissions Quorvane uses to produce complete and accurate scans."));
    // Both status labels start empty until setDiskAccessStatus and setFullDiskAccessStatus fill
    // them.
    diskAccessStatusLabel_ = makeLabel(QString(), 13, QFont::Normal, QVPrimaryTextColor(), false);
    fullDiskAccessStatusLabel_ = makeLabel(QString(), 13, QFont::Normal, QVPrimaryTextColor(), false);
    column->addSpacing(30);
    column->addLayout(makeStatusRow(QStringLiteral("Disk unlock"), diskAccessStatusLabel_));
    column->addSpacing(20);
    column->addLayout(makeStatusRow(QStringLiteral("Full Disk Access"), fullDiskAccessStatusLabel_));
    column->addSpacing(26);
    column->addWidget(makeSeparator());
    column->addSpacing(24);
    QPushButton *openButton = makeButton(QStringLiteral("Open Full Disk Access…"));
    QPushButton *showButton = makeButton(QStringLiteral("Show Quorvane in File Manager"));
    // The lambda reads the member when the button is clicked, so a handler set after construction
    // is still used. With no handler set, the click does nothing.
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (openFullDiskAccessHandler_)
            openFullDiskAccessHandler_();
    });
    connect(showButton, &QPushButton::clicked, this, [this] {
        if (showApplicationHandler_)
            showApplicationHandler_();
    });
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(openButton);
    buttons->addWidget(showButton);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addSpacing(16);
    column->addWidget(makeNote(QStringLiteral("Quorvane requires full disk access to be able to scan hard disks.")));
    column->addStretch(1);
    return page;
}

QWidget *QVSettingsPanel::makeSettingsTab()
{
    auto *page = new QWidget;
    QVBoxLayout *column = makeTabPage(page, QStringLiteral("Scanning Settings"), QStringLiteral("Choose how Quorvane scans."));
    column->addSpacing(22);
    column->addWidget(makeSectionLabel(QStringLiteral("Scanning")));
    column->addSpacing(10);
    skipPackagesCheckBox_ = new QCheckBox(QStringLiteral("Skip Application Bundles and Packages"));
    // The clicked signal fires only on user interaction, never on setChecked, so loading the
    // stored value in loadWorkingLists does not write it straight back.
    connect(skipPackagesCheckBox_, &QCheckBox::clicked, this, &QVSettingsPanel::skipPackagesChanged);
    column->addWidget(skipPackagesCheckBox_);
    column->addSpacing(5);
    auto *noteRow = new QHBoxLayout;
    noteRow->setContentsMargins(20, 0, 0, 0);
    noteRow->addWidget(makeNote(QStringLiteral("Speeds up scanning, but storage inside skipped packages is excluded "
                                               "from folder totals and appears as hidden space in whole-disk results.")));
    column->addLayout(noteRow);
    column->addStretch(1);
    return page;
}

QWidget *QVSettingsPanel::makeExclusionsTab()
{
    auto *page = new QWidget;
    QVBoxLayout *column = makeTabPage(page, QStringLiteral("Exclusion Rules"),
        QStringLiteral("Excluded folders and file patterns are skipped in future scans."));
    removeExcludedPathButton_ = makeButton(QStringLiteral("Remove"));
    removeExcludedPatternButton_ = makeButton(QStringLiteral("Remove"));
    // The Remove buttons are made before the tables because makeExclusionTable disables each one
    // and ties its enabled state to that table's selection.
    excludedPathsTable_ = makeExclusionTable(QStringLiteral("excludedPaths"), excludedPathsModel_, removeExcludedPathButton_);
    excludedPatternsTable_ = makeExclusionTable(QStringLiteral("excludedPatterns"), excludedPatternsModel_, removeExcludedPatternButton_);
    // A list is spoken by the title of its section.
    const QString foldersTitle = QStringLiteral("Excluded Folders");
    const QString patternsTitle = QStringLiteral("Excluded File Patterns");
    excludedPathsTable_->setAccessibleName(foldersTitle);
    excludedPatternsTable_->setAccessibleName(patternsTitle);

    QPushButton *addFolderButton = makeButton(QStringLiteral("Add Folder…"));
    QPushButton *addPatternButton = makeButton(QStringLiteral("Add Pattern…"));
    connect(addFolderButton, &QPushButton::clicked, this, &QVSettingsPanel::chooseExcludedFolder);
    connect(addPatternButton, &QPushButton::clicked, this, &QVSettingsPanel::addExcludedPattern);
    connect(removeExcludedPathButton_, &QPushButton::clicked, this, &QVSettingsPanel::removeExcludedFolders);
    connect(removeExcludedPatternButton_, &QPushButton::clicked, this, &QVSettingsPanel::removeExcludedPatterns);

    column->addSpacing(22);
    column->addWidget(makeSectionLabel(foldersTitle));
    column->addSpacing(8);
    column->addWidget(excludedPathsTable_);
    column->addSpacing(8);
    auto *folderButtons = new QHBoxLayout;
    folderButtons->setSpacing(8);
    folderButtons->addWidget(addFolderButton);
    folderButtons->addWidget(removeExcludedPathButton_);
    folderButtons->addStretch(1);
    column->addLayout(folderButtons);
    column->addSpacing(18);
    column->addWidget(makeSectionLabel(patternsTitle));
    column->addSpacing(8);
    column->addWidget(excludedPatternsTable_);
    column->addSpacing(8);
    auto *patternButtons = new QHBoxLayout;
    patternButtons->setSpacing(8);
    patternButtons->addWidget(addPatternButton);
    patternButtons->addWidget(removeExcludedPatternButton_);
    patternButtons->addSpacing(6);
    // The example patterns stay whole when the note wraps.
    QLabel *hint = makeNote(QStringLiteral("Match names or paths, e.g. %1, %2, or %3.")
                                .arg(QVUnbreakableText(QStringLiteral("node_modules")),
                                     QVUnbreakableText(QStringLiteral("*.iso")),
                                     QVUnbreakableText(QStringLiteral("*/DerivedData/*"))));
    hint->setObjectName(QStringLiteral("patternHint"));
    // The spoken name is the shown text with every U+2060 word joiner removed, so a screen reader
    // gets the plain wording.
    hint->setAccessibleName(QString(hint->text()).remove(QChar(0x2060)));
    hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A stretch factor of 1 lets the hint take the rest of the row after the buttons, and right
    // alignment keeps it against the right edge.
    patternButtons->addWidget(hint, 1, Qt::AlignVCenter);
    column->addLayout(patternButtons);
    column->addStretch(1);
    return page;
}

QTableView *QVSettingsPanel::makeExclusionTable(const QString &identifier, QVExclusionListModel *model,
                                                QPushButton *removeButton)
{
    auto *table = new QTableView;
    table->setObjectName(identifier);
    table->setModel(model);
    table->horizontalHeader()->hide();
    // There is only one column. It fills the width, and the horizontal scroll bar is off, so long
    // entries are shortened in the middle and keep both ends visible.
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    // Lowering the header's minimum keeps it from overriding the fixed 28-pixel row height set
    // below.
    table->verticalHeader()->setMinimumSectionSize(1);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(28);
    table->setShowGrid(false);
    table->setAlternatingRowColors(true);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Extended selection allows Shift and Ctrl multi-selection, and removeSelectedRows removes
    // every selected row at once.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setTextElideMode(Qt::ElideMiddle);
    table->setWordWrap(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab goes on to the table's buttons rather than down its rows.
    table->setTabKeyNavigation(false);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setFixedHeight(150);
    QFont font = table->font();
    font.setPixelSize(13);
    table->setFont(font);
    setTextColor(table, QVPrimaryTextColor());
    removeButton->setEnabled(false);
    // The button is the connection's context, so the connection ends if the button is destroyed.
    // Remove is enabled exactly while the table has a selection.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, removeButton,
            [table, removeButton] { removeButton->setEnabled(table->selectionModel()->hasSelection()); });
    return table;
}

void QVSettingsPanel::loadWorkingLists()
{
    // The model holds std::string entries for both lists. Patterns come in as text and are turned
    // into path bytes here, and excludedPatterns turns them back into text.
    excludedPathsModel_->setEntries(defaults_.pathArrayForKey(QLatin1String(QVExcludedPathsKey)));
    std::vector<std::string> patterns;
    for (const QString &pattern : defaults_.stringArrayForKey(QLatin1String(QVExcludedFilePatternsKey)))
        patterns.push_back(QVPathFromUserText(pattern));
    excludedPatternsModel_->setEntries(std::move(patterns));
    skipPackagesCheckBox_->setChecked(defaults_.boolForKey(QLatin1String(QVSkipApplicationBundlesAndPackagesKey)));
}

const std::vector<std::string> &QVSettingsPanel::excludedPaths() const
{
    return excludedPathsModel_->entries();
}

QStringList QVSettingsPanel::excludedPatterns() const
{
    QStringList patterns;
    for (const std::string &pattern : excludedPatternsModel_->entries())
        patterns.append(QVDisplayString(pattern));
    return patterns;
}

void QVSettingsPanel::setDiskAccessStatus(const QString &text, bool granted)
{
    diskAccessStatusLabel_->setText(text);
    setTextColor(diskAccessStatusLabel_, granted ? grantedColor() : notGrantedColor());
}

void QVSettingsPanel::setFullDiskAccessStatus(const QString &text, bool granted)
{
    fullDiskAccessStatusLabel_->setText(text);
    setTextColor(fullDiskAccessStatusLabel_, granted ? grantedColor() : notGrantedColor());
}

void QVSettingsPanel::skipPackagesChanged()
{
    // Writes the new state as soon as the user clicks, with no wait for Done.
    defaults_.setBool(skipPackagesCheckBox_->isChecked(), QLatin1String(QVSkipApplicationBundlesAndPackagesKey));
}

void QVSettingsPanel::chooseExcludedFolder()
{
    // The chooser is parented to the panel. The user's answer is handled in the finished handler,
    // which deletes the chooser with deleteLater because the chooser is still emitting the signal
    // at that point.
    auto *dialog = new QVFolderChooser(this);
    dialog->setAllowsMultipleSelection(true);
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Exclude"));
    connect(dialog, &QFileDialog::finished, this, [this, dialog](int result) {
        // Any result other than Accepted adds nothing and saves nothing.
        if (result == QDialog::Accepted)
            addExcludedFolders(dialog->chosenPaths());
        dialog->deleteLater();
    });
    QVBeginSheet(dialog, this);
}

void QVSettingsPanel::addExcludedFolders(const std::vector<std::string> &folders)
{
    // Each folder is standardized before it is appended. Saving runs even when nothing new was
    // added, which rewrites the same lists.
    for (const std::string &folder : folders)
        excludedPathsModel_->appendEntry(QVStandardizePath(folder));
    saveExclusionRules();
}

void QVSettingsPanel::addExcludedPattern()
{
    auto *alert = new QVAlert;
    alert->setAlertStyle(QVAlert::Style::Informational);
    alert->setMessageText(QStringLiteral("Add File Pattern"));
    alert->setInformativeText(QStringLiteral("Enter a file name or wildcard path pattern to exclude from future scans."));
    alert->addButton(QStringLiteral("Add"));
    alert->addButton(QStringLiteral("Cancel"));
    auto *field = new QLineEdit;
    field->setFixedSize(360, 24);
    field->setPlaceholderText(QStringLiteral("For example: *.iso or */DerivedData/*"));
    alert->setAccessoryView(field);
    // Index 0 is the first button added, "Add". Cancel, or any other index, discards the field
    // text.
    alert->beginSheetModal(this, [this, field](int button) {
        if (button == 0)
            addExcludedPatternText(field->text());
    });
}

void QVSettingsPanel::addExcludedPatternText(const QString &text)
{
    // Trimming comes first, so "  *.iso " is stored as "*.iso". When appendEntry refuses the
    // entry, nothing is selected or saved.
    if (!excludedPatternsModel_->appendEntry(QVPathFromUserText(text.trimmed())))
        return;
    // A successful append puts the new pattern last, at row size-1. Selecting it shows the user
    // which row was added, and the selection change also enables Remove.
    const QModelIndex last = excludedPatternsModel_->index(int(excludedPatternsModel_->entries().size()) - 1);
    excludedPatternsTable_->selectionModel()->select(last, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    saveExclusionRules();
}

void QVSettingsPanel::removeSelectedRows(QTableView *table, QVExclusionListModel *model, QPushButton *removeButton)
{
    const QList<int> rows = selectedRows(table);
    // With no selected rows, nothing changes and nothing is written to the settings file.
    if (rows.isEmpty())
        return;
    model->removeEntriesAtRows(rows);
    table->clearSelection();
    // Disabling Remove here keeps it matching the now empty selection, whatever selection signals
    // the removal produced.
    removeButton->setEnabled(false);
    saveExclusionRules();
}

void QVSettingsPanel::removeExcludedFolders()
{
    removeSelectedRows(excludedPathsTable_, excludedPathsModel_, removeExcludedPathButton_);
}

void QVSettingsPanel::removeExcludedPatterns()
{
    removeSelectedRows(excludedPatternsTable_, excludedPatternsModel_, removeExcludedPatternButton_);
}

void QVSettingsPanel::saveExclusionRules()
{
    // Folders are stored as a path array. Patterns are stored as the display strings from
    // excludedPatterns.
    defaults_.setPathArray(excludedPathsModel_->entries(), QLatin1String(QVExcludedPathsKey));
    defaults_.setObject(excludedPatterns(), QLatin1String(QVExcludedFilePatternsKey));
}

void QVSettingsPanel::closeSettings()
{
    saveExclusionRules();
    done(QDialog::Accepted);
}
