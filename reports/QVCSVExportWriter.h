#pragma once
// The CSV export: UTF-8 without a byte-order mark, one line per item, each
// ending in a line feed, after the header "Name,Path,Type,Bytes,APFS Clone".
// Name, Path and Type are always quoted; Bytes is plain decimal digits and
// APFS Clone "yes" or "no".
//
// Spreadsheets run a cell that begins with "=", "+", "-" or "@" (or with a
// tab or carriage return before one) as a formula: a text field beginning
// with any of these gets a "'" in front of it, inside its quotes, so a file
// named "=HYPERLINK(…)" is shown as text and never evaluated.

#include "reports/QVExportRowWriter.h"

#include <string_view>

// `text` as one CSV field as described above.
std::string QVCSVQuotedField(std::string_view text);
void QVAppendCSVQuotedField(std::string &out, std::string_view text);

class QVCSVExportWriter : public QVExportRowWriter {
public:
    void appendStart(const QVScanNode &subject, std::string &out) override;
    void appendRow(const QVExportRow &row, std::string &out) override;
    void appendEnd(std::string &out) override;
};
