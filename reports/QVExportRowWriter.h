#pragma once
// A format of the streamed summary export: the text that opens the file,
// one piece per item and the text that closes it, each appended to a
// buffer the caller writes out. Every piece is well-formed UTF-8: bytes of
// names and paths that are not UTF-8 are written as U+FFFD.

#include "engine/QVScanNode.h"
#include "reports/QVExportFormat.h"
#include "reports/QVExportRow.h"

#include <memory>
#include <string>

class QVExportRowWriter {
public:
    virtual ~QVExportRowWriter() = default;

    // The start of the file about the exported folder `subject`.
    virtual void appendStart(const QVScanNode &subject, std::string &out) = 0;
    // One listed item, in walk order.
    virtual void appendRow(const QVExportRow &row, std::string &out) = 0;
    // The end of the file.
    virtual void appendEnd(std::string &out) = 0;

    // The writer of a streamed format (CSV or JSON); null for the PDF.
    static std::unique_ptr<QVExportRowWriter> forFormat(QVExportFormat format);
};
