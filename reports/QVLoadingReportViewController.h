#pragma once
// What a report sheet shows while its report is produced in the background:
// the report's title and a line about it, and a card with a turning
// spinner, "Loading report…" and a hint that the window may be closed
// meanwhile. The presenter puts the finished report in its place, in the
// same sheet.
//
// It knows nothing of the report on its way: closing it only ends the
// sheet (the presenter then drops the report when it comes).

#include "platform/gui/QVSheetController.h"

#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QVSpinner;

class QVLoadingReportViewController : public QVSheetController {
    Q_OBJECT
public:
    // A missing title shows "Loading…", a missing subtitle an empty line.
    QVLoadingReportViewController(std::optional<QString> title, std::optional<QString> subtitle,
                                  QObject *parent = nullptr);

    const std::optional<QString> &reportTitle() const { return reportTitle_; }
    const std::optional<QString> &reportSubtitle() const { return reportSubtitle_; }

    // The spinner stops and the card says the report could not be made:
    // for a producer that gave nothing to show.
    void showReportUnavailable();

    // The views (null until the view is built).
    QLabel *titleLabel() const { return titleLabel_; }
    QLabel *subtitleLabel() const { return subtitleLabel_; }
    QLabel *loadingLabel() const { return loadingLabel_; }
    QLabel *hintLabel() const { return hintLabel_; }
    QVSpinner *spinner() const { return spinner_; }
    QPushButton *closeButton() const { return closeButton_; }

protected:
    QWidget *loadView() override;

private:
    QWidget *makeCard();

    std::optional<QString> reportTitle_;
    std::optional<QString> reportSubtitle_;
    QLabel *titleLabel_ = nullptr;
    QLabel *subtitleLabel_ = nullptr;
    QLabel *loadingLabel_ = nullptr;
    QLabel *hintLabel_ = nullptr;
    QVSpinner *spinner_ = nullptr;
    QPushButton *closeButton_ = nullptr;
};
