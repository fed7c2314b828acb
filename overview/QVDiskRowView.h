#pragma once
// A disk row: the disk's icon, name and detail line, a gauge of its used
// space with the used and free amounts, the main button and the row's
// actions button. It shows the state it is given and tells its owner of
// presses through the handlers; while the disk is scanned the gauge shows
// the scan's progress instead.

#include "overview/QVOverviewRowView.h"

#include <QPointer>
#include <QString>

#include <functional>
#include <string>

struct QVDiskRowState;
class QLabel;
class QVActionMenuButton;
class QVElidedLabel;
class QVHoverProgressIndicator;
class QVURLButton;

class QVDiskRowView : public QVOverviewRowView {
    Q_OBJECT
public:
    // A new row for the disk at `path` showing `state`.
    QVDiskRowView(const std::string &path, const QVDiskRowState &state, QWidget *parent = nullptr);

    QVURLButton *button() const { return button_; }
    QVActionMenuButton *actionsButton() const { return actions_; }

    // Shows `state`; while it is a scan's, the gauge and the used amount
    // are left to the scan.
    void showState(const QVDiskRowState &state);
    // The main button's title, which the row speaks with its name.
    void showTitle(const QString &title);
    // The gauge as the scan shows it: from 0 to 1, striped, the used amount hidden.
    void showScanStarted();
    void showScanProgress(double value);
    // The scan ended: a finished one fills the gauge before the row shows
    // its state again.
    void showScanEnded(bool finished);
    // The value the gauge shows now (kept while the disk is scanned, to be
    // shown again afterwards).
    double gaugeValue() const;

private:
    void build();
    // A click on the gauge presses the main button unless it is disabled;
    // while the disk is scanned only the Cancel button itself cancels.
    void gaugeClicked();

    QVElidedLabel *name_ = nullptr;
    QVElidedLabel *detail_ = nullptr;
    QVHoverProgressIndicator *gauge_ = nullptr;
    QLabel *used_ = nullptr;
    QLabel *available_ = nullptr;
    QVURLButton *button_ = nullptr;
    QVActionMenuButton *actions_ = nullptr;
    // The shown state has a result: the used amount then always shows.
    bool hasResult_ = false;
};
