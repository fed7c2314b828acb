#pragma once
// The window of a tool or report sheet: a window-modal dialog with a title
// and no controls of its own (no close, minimise or resize button), showing
// one view edge to edge. The view can be replaced while the sheet stays up
// (a loading view by the report it was waiting for).
//
// Escape and the window manager's close request do not end the sheet:
// they run the dismiss handler (the shown controller's Close action), and
// with none installed they do nothing. The sheet ends only through
// endSheet(), which hides it and emits finished().

#include <QDialog>
#include <QPointer>

#include <functional>

class QVBoxLayout;

class QVSheetWindow : public QDialog {
    Q_OBJECT
public:
    QVSheetWindow(const QString &title, QSize size, QWidget *parent = nullptr);

    // Shows `view` in place of the current one. The old view is taken out
    // and hidden, not deleted: its controller owns it.
    void setContentView(QWidget *view);
    QWidget *contentView() const { return content_.data(); }

    void setDismissHandler(std::function<void()> handler) { dismissHandler_ = std::move(handler); }

    // Ends the sheet when it is shown as one; nothing otherwise.
    void endSheet();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void dismiss();

    QVBoxLayout *layout_;
    QPointer<QWidget> content_;
    std::function<void()> dismissHandler_;
};
