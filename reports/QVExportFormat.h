#pragma once
// The three formats of the summary export, in the order the save dialog
// offers them, their titles and extensions, and the rule that gives the
// exported file its name.

#include <QString>

enum class QVExportFormat { CSV = 0, JSON = 1, PDF = 2 };

// "CSV spreadsheet", "JSON data", "PDF summary".
QString QVExportFormatTitle(QVExportFormat format);
// "csv", "json", "pdf".
QString QVExportFormatExtension(QVExportFormat format);

// The name a file chosen as `name` is written under in `format`: the name
// with the format's extension. Only the extension of an export format
// (csv, json or pdf, in any case) is taken off first: "Q3.summary" keeps
// its ".summary" and becomes "Q3.summary.csv". A name that is empty
// without such an extension becomes "Quorvane Report" with the extension.
QString QVExportFileName(const QString &name, QVExportFormat format);
