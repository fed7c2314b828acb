#pragma once
// The summary export's writer: runs on a pool, writes the export of one
// folder to a file and says how it went. The file is written beside the
// target under a hidden temporary name and replaces the target only when
// complete (see QVDurableFileWriter): a failure, or a cancellation, leaves
// an existing target as it was and no temporary file.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"
#include "reports/QVExportRowWriter.h"

#include "platform/QVCancellationFlag.h"

#include <string>

class QVSummaryExport {
public:
    enum class Outcome { Written, Failed, Cancelled };

    // Writes the export of `node` in `format` into `target`: the streamed
    // formats through writeRows(), the PDF through writePDF(). `scanRoot`
    // is the root of the scan `node` belongs to. `error` is filled when the
    // outcome is Failed (empty when nothing more is known).
    static Outcome write(const QVScanNodePtr &node, const QVScanNodePtr &scanRoot, const std::string &target,
                         QVExportFormat format, const QVCancellationFlag &cancelled, QVError *error);

    // The PDF summary of `node` (QVSummaryReportGatherer with the retained
    // scans of the History folder, then QVSummaryReportRenderer), written
    // whole into `target`.
    static Outcome writePDF(const QVScanNodePtr &node, const QVScanNodePtr &scanRoot, const std::string &target,
                            const QVCancellationFlag &cancelled, QVError *error);

    // Streams `node` and every item below it that yields an export row
    // (QVScanData::forEachItem(), QVFillExportRow) through `format` into
    // `target`, one item at a time: the export never holds the list in
    // memory. `cancelled` is polled between items. `error` is filled when
    // the outcome is Failed.
    static Outcome writeRows(const QVScanNodePtr &node, const std::string &target, QVExportRowWriter &format,
                             const QVCancellationFlag &cancelled, QVError *error);
};
