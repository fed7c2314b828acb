#pragma once
// The JSON export: one compact object (no white space between tokens, no
// line break at the end),
//   {"scanDate":"…","root":"…","items":[{…},{…}]}
// "scanDate" is the exported folder's scan date as "2024-12-12 15:04:05
// +0000" (UTC; only a scan's root carries one, so a subfolder gives ""),
// "root" its path. Each item holds "name", "path", "bytes" (a JSON integer),
// "kind" ("folder" or "file") and "apfsClone" (true or false), in this
// order. Strings escape the quotation mark, the reverse solidus, control
// characters and the solidus ("/" is written "\/").

#include "reports/QVExportRowWriter.h"

#include <optional>
#include <string_view>

// `text` as a JSON string, quotes included; bytes that are not UTF-8 as
// U+FFFD.
void QVAppendJSONString(std::string &out, std::string_view text);
// "yyyy-MM-dd HH:mm:ss +0000" in UTC, seconds cut off below one.
std::string QVJSONScanDateText(double secondsSince1970);

class QVJSONExportWriter : public QVExportRowWriter {
public:
    void appendStart(const QVScanNode &subject, std::string &out) override;
    void appendRow(const QVExportRow &row, std::string &out) override;
    void appendEnd(std::string &out) override;

private:
    bool wroteItem_ = false;
};
