#pragma once
// The save dialog of the summary export: a name, a folder, and the format
// in the dialog's file-type pop-up ("CSV spreadsheet", "JSON data", "PDF
// summary"). The name always ends in the chosen format's extension (see
// QVExportFileName): choosing a format renames it at once, and the name
// is settled again when the user confirms, before the dialog checks for a
// file of that name, so the file asked about is the file written and no
// other file is ever replaced without asking.
//
// The dialog opens wide enough for its list's columns to show whole,
// the modification dates included.

#include "reports/QVExportFormat.h"

#include <QFileDialog>

#include <string>
#include <vector>

class QComboBox;

class QVExportSavePanel : public QFileDialog {
    Q_OBJECT
public:
    // Opens in `folder` (text) offering `formats` in this order, the first
    // chosen, with "Quorvane Report" and its extension as the name.
    QVExportSavePanel(const QString &folder, std::vector<QVExportFormat> formats, QWidget *parent = nullptr);

    // The format chosen in the pop-up.
    QVExportFormat format() const;
    void setFormat(QVExportFormat format);
    // The file-type pop-up.
    QComboBox *formatPopup() const;
    // The text of the name field.
    QString fileName() const;
    void setFileName(const QString &name);

    // The pop-up's action: gives the name the chosen format's extension.
    void formatChanged();

    // Once accepted: the path to write, as bytes (a folder whose name is
    // not UTF-8 keeps its own bytes).
    const std::string &chosenPath() const { return chosenPath_; }

    void accept() override;
    void done(int result) override;

    // The width the file list's columns take whole: Name, Size and Type as
    // laid out, Date Modified as wide as a date in the list's format, and
    // room for a vertical scroll bar. 0 without a list.
    int listColumnsWidth() const;
    // The width of the Date Modified column that shows a date whole.
    int dateColumnWidth() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    // The list's Date Modified column.
    static constexpr int dateColumn = 3;

    // The format at `index` of the pop-up, chosen by the user.
    void chooseFormatAt(int index);
    // `name` (a name or a typed path) with the chosen format's extension.
    QString withFormatExtension(const QString &name) const;
    // The name field's text as a path in the dialog's folder.
    QString typedPath() const;

    std::vector<QVExportFormat> formats_;
    std::string chosenPath_;
    bool widenedForColumns_ = false;
};
