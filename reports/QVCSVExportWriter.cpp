/*
 * Writes export rows as CSV text appended to a caller's string: appendStart writes the header,
 * appendRow one line per row, and appendEnd nothing. Text fields go through
 * QVAppendCSVQuotedField, which guards the start of formulas and doubles quotes.
 */
#include "reports/QVCSVExportWriter.h"

#include "platform/QVPath.h"

#include <charconv>

namespace {

// The first characters with which spreadsheets start a formula.
bool beginsFormula(std::string_view text)
{
    if (text.empty())
        return false;
    switch (text.front()) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r':
        return true;
    default:
        return false;
    }
}

} // namespace

void QVAppendCSVQuotedField(std::string &out, std::string_view text)
{
    out.push_back('"');
    if (beginsFormula(text))
        out.push_back('\'');
    // start marks where the text begins, so the search for quotes skips the opening quote and the
    // guard apostrophe.
    const size_t start = out.size();
    // Example: a"b becomes "a""b". After each insert the original quote sits at at + 1, so the
    // search resumes at at + 2.
    QVAppendValidUtf8(out, text);
    // Double every quote of the text just appended.
    for (size_t at = out.find('"', start); at != std::string::npos; at = out.find('"', at + 2))
        out.insert(at, 1, '"');
    out.push_back('"');
}

std::string QVCSVQuotedField(std::string_view text)
{
    std::string field;
    QVAppendCSVQuotedField(field, text);
    return field;
}

void QVCSVExportWriter::appendStart(const QVScanNode &, std::string &out)
{
    out.append("Name,Path,Type,Bytes,APFS Clone\n");
}

void QVCSVExportWriter::appendRow(const QVExportRow &row, std::string &out)
{
    QVAppendCSVQuotedField(out, row.name);
    out.push_back(',');
    QVAppendCSVQuotedField(out, row.path);
    out.append(row.isFolder ? ",\"folder\"," : ",\"file\",");
    char digits[24];
    // to_chars writes plain digits with no locale grouping, so the Bytes column parses as a number
    // anywhere.
    const auto end = std::to_chars(digits, digits + sizeof digits, row.bytes).ptr;
    out.append(digits, size_t(end - digits));
    out.append(row.isAPFSClone ? ",yes\n" : ",no\n");
}

// Nothing follows the last row.
void QVCSVExportWriter::appendEnd(std::string &) {}
