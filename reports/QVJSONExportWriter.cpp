/*
 * Serialises an export as one JSON object in three calls that the caller makes in order.
 * appendStart writes the scan date and root path and opens the items array. appendRow adds one
 * object per row, and appendEnd closes the array and the object. Every string goes through
 * QVAppendJSONString, which first makes the text valid UTF-8 and then escapes it.
 */
#include "reports/QVJSONExportWriter.h"

#include "platform/QVPath.h"
#include "platform/QVScanDate.h"

#include <charconv>
#include <cmath>
#include <ctime>

namespace {

// The escape of a byte JSON strings cannot hold as it is, or null.
const char *escapeOf(char c)
{
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '/':
        return "\\/";
    case '\b':
        return "\\b";
    case '\f':
        return "\\f";
    case '\n':
        return "\\n";
    case '\r':
        return "\\r";
    case '\t':
        return "\\t";
    default:
        return nullptr;
    }
}

} // namespace

void QVAppendJSONString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    // A per-thread buffer reused between calls, so each string does not allocate a fresh copy; it
    // is cleared before every use.
    thread_local std::string valid;
    valid.clear();
    QVAppendValidUtf8(valid, text);
    out.push_back('"');
    // Runs of bytes that need no escape are appended whole.
    size_t start = 0;
    for (size_t at = 0; at < valid.size(); ++at) {
        const char c = valid[at];
        const char *escape = escapeOf(c);
        if (!escape && static_cast<unsigned char>(c) >= 0x20)
            continue;
        // The bytes from start up to at need no escape and are copied in one append.
        out.append(valid, start, at - start);
        start = at + 1;
        if (escape) {
            out.append(escape);
        } else {
            out.append("\\u00");
            out.push_back(hex[(c >> 4) & 0xF]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.append(valid, start, valid.size() - start);
    out.push_back('"');
}

std::string QVJSONScanDateText(double secondsSince1970)
{
    // floor rounds toward minus infinity: 1.9 gives 1 and -0.5 gives -1.
    const time_t seconds = time_t(std::floor(secondsSince1970));
    std::tm parts {};
    if (!::gmtime_r(&seconds, &parts))
        return std::string();
    char text[64];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return std::string(text, length);
}

void QVJSONExportWriter::appendStart(const QVScanNode &subject, std::string &out)
{
    const std::optional<double> date = subject.scanDate();
    out.append("{\"scanDate\":");
    // An absent or implausible date is written as "".
    QVAppendJSONString(out, date && QVIsPlausibleScanDate(*date) ? QVJSONScanDateText(*date) : std::string());
    out.append(",\"root\":");
    QVAppendJSONString(out, subject.url());
    out.append(",\"items\":[");
}

void QVJSONExportWriter::appendRow(const QVExportRow &row, std::string &out)
{
    // A comma goes before every item except the first, so one writer serves one export.
    if (wroteItem_)
        out.push_back(',');
    wroteItem_ = true;
    out.append("{\"name\":");
    QVAppendJSONString(out, row.name);
    out.append(",\"path\":");
    QVAppendJSONString(out, row.path);
    out.append(",\"bytes\":");
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, row.bytes).ptr;
    out.append(digits, size_t(end - digits));
    out.append(row.isFolder ? ",\"kind\":\"folder\"" : ",\"kind\":\"file\"");
    out.append(row.isAPFSClone ? ",\"apfsClone\":true}" : ",\"apfsClone\":false}");
}

void QVJSONExportWriter::appendEnd(std::string &out)
{
    out.append("]}");
}
