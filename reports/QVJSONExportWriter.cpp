#include "reports/QVJSONExportWriter.h"

#include "platform/QVPath.h"

#include <charconv>
#include <cmath>
#include <ctime>

void QVAppendJSONString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    thread_local std::string valid;
    valid.clear();
    QVAppendValidUtf8(valid, text);
    out.push_back('"');
    for (const char c : valid) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '/':
            out.append("\\/");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out.append("\\u00");
                out.push_back(hex[(c >> 4) & 0xF]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
    out.push_back('"');
}

std::string QVJSONScanDateText(double secondsSince1970)
{
    const time_t seconds = time_t(std::floor(secondsSince1970));
    std::tm parts {};
    if (!::gmtime_r(&seconds, &parts))
        return std::string();
    char text[64];
    const size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return std::string(text, length);
}

void QVJSONExportWriter::appendStart(const QVScanNode &subject, std::string &out)
{
    const std::optional<double> date = subject.scanDate();
    out.append("{\"scanDate\":");
    QVAppendJSONString(out, date ? QVJSONScanDateText(*date) : std::string());
    out.append(",\"root\":");
    QVAppendJSONString(out, subject.url());
    out.append(",\"items\":[");
}

void QVJSONExportWriter::appendRow(const QVExportRow &row, std::string &out)
{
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
