#pragma once
// The parts every report page is made of, so that the pages look alike:
// the dark page, the title and subtitle lines, and the Close button.

class QLabel;
class QPushButton;
class QString;
class QWidget;
class QVSheetController;

// A new page widget filled with the background colour.
QWidget *QVMakeReportPage();
// The page title: 20 pixels, semibold, primary colour, plain text.
QLabel *QVMakeReportTitle(const QString &text);
// The line under the title: 13 pixels, secondary colour, plain text.
QLabel *QVMakeReportSubtitle(const QString &text);
// The "Close" button of a report: a click runs the controller's Close
// action (the sheet routes Escape there too).
QPushButton *QVMakeReportCloseButton(QVSheetController *controller);
