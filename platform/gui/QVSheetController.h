#pragma once
// The controller of what a sheet shows: a tool or a report. It owns its
// view, built the first time view() is asked for, and is told each time
// the view appears. Whoever presents it installs the close handler, which
// ends the sheet; the controller's Close action runs it.
//
// Escape and the sheet window's close request reach the controller's
// Close action too (see QVSheetWindow), never a default that would end
// the sheet behind the controller's back.
//
// Main thread only: Qt builds widgets on the GUI thread alone, so work
// done on a pool hands plain values back, and the controller is made and
// filled here.

#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class QVSheetController : public QObject {
    Q_OBJECT
public:
    explicit QVSheetController(QObject *parent = nullptr);
    // Deletes the view unless something else (the sheet window) already did.
    ~QVSheetController() override;

    // The controller's view, built on first use.
    QWidget *view();
    bool isViewLoaded() const { return view_ != nullptr; }

    // Ends the sheet; installed by the presenter. May be empty.
    const std::function<void()> &closeHandler() const { return closeHandler_; }
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

    // The Close button's action: runs the close handler when there is one,
    // and does nothing else. Controllers that must tidy up first (a preview
    // they opened) or that can end their sheet themselves override it.
    virtual void close(QObject *sender = nullptr);

protected:
    // Builds the view, a top-level widget the controller owns until a sheet
    // window takes it in.
    virtual QWidget *loadView() = 0;
    // Called each time the view is shown.
    virtual void viewDidAppear() {}

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> view_;
    std::function<void()> closeHandler_;
};

class QVSheetWindow;
class QSize;
class QString;

// Shows `controller` in a new sheet on `window`, titled `title` and `size`
// large, for a sheet opened from another sheet (a report's list of files):
// the controller's close handler ends the sheet, and the sheet's Escape
// and close request run the controller's Close. The controller becomes a
// child of `owner`. When the sheet ends, `ended` runs, then the sheet and
// the controller are deleted. Returns the sheet.
QVSheetWindow *QVBeginControllerSheet(QVSheetController *controller, QObject *owner, QWidget *window,
                                      const QString &title, QSize size, std::function<void()> ended);
