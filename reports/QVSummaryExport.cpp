/*
 * Writes one folder's export to a file and chooses the path by format. The PDF is gathered and
 * rendered whole, then written in one piece. The other formats stream rows, in chunks, through a
 * QVDurableFileWriter while the scan items are walked. Both paths report Written, Failed or
 * Cancelled, and they commit the file only after every byte has been written.
 */
#include "reports/QVSummaryExport.h"

#include "engine/QVScanData.h"
#include "engine/store/QVRetainedScans.h"
#include "platform/QVClock.h"
#include "platform/QVDurableFileWriter.h"
#include "reports/QVSummaryReportGatherer.h"
#include "reports/QVSummaryReportRenderer.h"

namespace {

// Text collected before it is handed to the file: large enough that the
// file writer passes it straight to the kernel.
constexpr size_t chunkLength = size_t(256) << 10;

} // namespace

QVSummaryExport::Outcome QVSummaryExport::write(const QVScanNodePtr &node, const QVScanNodePtr &scanRoot,
                                                const std::string &target, QVExportFormat format,
                                                const QVCancellationFlag &cancelled, QVError *error)
{
    if (format == QVExportFormat::PDF)
        return writePDF(node, scanRoot, target, cancelled, error);
    // Every format other than PDF gets its row writer from forFormat.
    const std::unique_ptr<QVExportRowWriter> rows = QVExportRowWriter::forFormat(format);
    return writeRows(node, target, *rows, cancelled, error);
}

QVSummaryExport::Outcome QVSummaryExport::writePDF(const QVScanNodePtr &node, const QVScanNodePtr &scanRoot,
                                                   const std::string &target, const QVCancellationFlag &cancelled,
                                                   QVError *error)
{
    if (!node)
        return Outcome::Failed;
    QVSummaryReportGatherer::Context context;
    // Without a scan root, the node itself is treated as the root.
    context.scanRoot = scanRoot ? scanRoot : node;
    context.retainedScanURLs = QVRetainedScanURLs();
    context.now = QVSecondsSince1970();
    const std::optional<QVSummaryReportFigures> figures =
        QVSummaryReportGatherer(node, std::move(context), cancelled).gather(error);
    // Cancellation is checked first, so a cancelled gather reports Cancelled whether or not it
    // returned figures.
    if (cancelled.isCancelled())
        return Outcome::Cancelled;
    if (!figures)
        return Outcome::Failed;
    const std::optional<QByteArray> pdf = QVSummaryReportRenderer(*figures).render();
    if (!pdf)
        return Outcome::Failed;
    // The file is opened only after the PDF exists, so a failed gather or render never opens the
    // target.
    QVDurableFileWriter file(target);
    if (!file.open(error) || !file.write(std::string_view(pdf->constData(), size_t(pdf->size())), error)
        || !file.commit(error))
        return Outcome::Failed;
    return Outcome::Written;
}

QVSummaryExport::Outcome QVSummaryExport::writeRows(const QVScanNodePtr &node, const std::string &target,
                                                    QVExportRowWriter &format, const QVCancellationFlag &cancelled,
                                                    QVError *error)
{
    if (!node)
        return Outcome::Failed;
    QVDurableFileWriter file(target);
    if (!file.open(error))
        return Outcome::Failed;
    std::string chunk;
    // The extra 4096 bytes leave room for the row that carries the chunk past chunkLength.
    chunk.reserve(chunkLength + 4096);
    format.appendStart(*node, chunk);

    bool wasCancelled = false;
    QVExportRow row;
    QVError walkError;
    const bool walked = QVScanData::forEachItem(
        node,
        [&](const QVScanNodePtr &item, QVError *slot) {
            if (cancelled.isCancelled()) {
                wasCancelled = true;
                return false;
            }
            // An item that yields no row is skipped, and the walk goes on.
            if (!QVFillExportRow(*item, row))
                return true;
            format.appendRow(row, chunk);
            // Once the chunk reaches 256 KiB it is written and cleared. A failed write returns
            // false, which stops the walk, and its error goes into the walk's slot.
            if (chunk.size() < chunkLength)
                return true;
            const bool written = file.write(chunk, slot);
            chunk.clear();
            return written;
        },
        &walkError);
    // Cancellation is checked before the walk's result, because returning false on cancel also
    // makes the walk report failure.
    if (wasCancelled)
        return Outcome::Cancelled;
    if (!walked) {
        QVSetError(error, walkError);
        return Outcome::Failed;
    }
    // The rows still in the chunk and the format's ending go out in the last write, and the file
    // is committed only after that write succeeds.
    format.appendEnd(chunk);
    if (!file.write(chunk, error) || !file.commit(error))
        return Outcome::Failed;
    return Outcome::Written;
}
