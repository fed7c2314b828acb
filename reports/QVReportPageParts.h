#pragma once
// The parts every report page is made of, so that the pages look alike:
// the dark page, the title and subtitle lines, and the Close button that
// Escape presses.

#include <functional>

class QLabel;
class QPushButton;
class QString;
class QWidget;

// A new page widget filled with the background colour.
QWidget *QVMakeReportPage();
// The page title: 20 pixels, semibold, primary colour, plain text.
QLabel *QVMakeReportTitle(const QString &text);
// The line under the title: 13 pixels, secondary colour, plain text.
QLabel *QVMakeReportSubtitle(const QString &text);
// The "Close" button of `page`: a click, or Escape anywhere in the page,
// runs `close`. Escape never ends the sheet behind the handler's back.
QPushButton *QVMakeReportCloseButton(QWidget *page, std::function<void()> close);
