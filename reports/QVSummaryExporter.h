#pragma once
// "Export Summary Report": the save sheet, and the export it starts.
//
// The sheet covers the folder the browser shows when it opens, even if the
// user browses elsewhere meanwhile. Once confirmed, the chosen format and
// file are read from the sheet before it is cleared, and the export runs on
// the user-initiated pool: the window never waits for it, and the folder
// and its scan database are held until it ends. Success is silent; a
// failure shows "The report could not be exported." with the reason on the
// window the export came from. Quitting stops running exports (see
// QVRunningExports). Main thread only.

#include "engine/QVScanNode.h"
#include "reports/QVExportFormat.h"
#include "reports/QVSummaryExport.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <vector>

class QComboBox;
class QVExportSavePanel;
class QWidget;

class QVSummaryExporter : public QObject {
    Q_OBJECT
public:
    explicit QVSummaryExporter(QObject *parent = nullptr);
    ~QVSummaryExporter() override;

    // The formats the sheet offers, in its order.
    static std::vector<QVExportFormat> availableFormats();

    // Opens the save sheet on `window` for `subject`, a folder of the scan
    // whose root is `scanRoot`. Nothing while the sheet is already open or
    // without a window or subject.
    void exportReport(QWidget *window, const QVScanNodePtr &subject, const QVScanNodePtr &scanRoot);
    // The open sheet and its format pop-up; null while none is open.
    QVExportSavePanel *exportSavePanel() const;
    QComboBox *exportFormatPopup() const;
    // The pop-up's action: the name takes the chosen format's extension.
    void exportFormatChanged();

    // Writes `subject` as `format` to `target` on the user-initiated pool.
    // A failure is shown on `window` (or on the sheet it shows then).
    // `finished`, when given, gets the outcome on the main thread.
    static void startExport(const QVScanNodePtr &subject, const QVScanNodePtr &scanRoot, const std::string &target,
                            QVExportFormat format, QWidget *window,
                            std::function<void(QVSummaryExport::Outcome, const QVError &)> finished = {});

    // The alert of a failed export, shown as a sheet on `window`.
    static void showFailure(QWidget *window, const QVError &error);

private:
    void sheetEnded(int result);

    QPointer<QVExportSavePanel> savePanel_;
    QPointer<QWidget> window_;
    QVScanNodePtr subject_;
    QVScanNodePtr scanRoot_;
};
