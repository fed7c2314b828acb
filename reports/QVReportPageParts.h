#pragma once
// The parts every report page is made of, so that the pages look alike:
// the dark page, the title and subtitle lines, its column with the heading
// on top, the row of cards, and the Close button.

class QHBoxLayout;
class QLabel;
class QMargins;
class QPushButton;
class QString;
class QVBoxLayout;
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
// The page's column: `margins` round it, no spacing of its own, headed by
// the title over the subtitle, 6 pixels apart, 4 pixels in from the left
// and `headingRightInset` from the right. The caller adds what follows.
QVBoxLayout *QVMakeReportPageLayout(QWidget *page, const QMargins &margins, QLabel *title, QLabel *subtitle,
                                    int headingRightInset);
// A strip `height` pixels tall whose cards, added by the caller to the
// returned row, stand side by side 10 pixels apart.
QHBoxLayout *QVMakeReportCardRow(QWidget *strip, int height);
