/*
 * Maps an export format to a new CSV or JSON row writer; the PDF format, like any other value,
 * yields null.
 */
#include "reports/QVExportRowWriter.h"

#include "reports/QVCSVExportWriter.h"
#include "reports/QVJSONExportWriter.h"

std::unique_ptr<QVExportRowWriter> QVExportRowWriter::forFormat(QVExportFormat format)
{
    switch (format) {
    case QVExportFormat::CSV:
        return std::make_unique<QVCSVExportWriter>();
    case QVExportFormat::JSON:
        return std::make_unique<QVJSONExportWriter>();
    case QVExportFormat::PDF:
        break;
    }
    return nullptr;
}
