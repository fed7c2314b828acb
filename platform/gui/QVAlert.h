#pragma once
// An alert: a short message, an informative text, an optional accessory view
// and buttons in the order the program gives them, laid out the same way on
// every desktop (the first button sits rightmost and, unless another is
// made the default, is the default that answers Return). Escape and the window's close button answer a button titled
// "Cancel", or the only button of an alert that has one (see QVEscapeButton).
// Texts are plain text: file names in them are never read as markup.

#include <QDialog>
#include <QList>

#include <functional>

class QLabel;
class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

class QVAlert : public QDialog {
    Q_OBJECT
public:
    enum class Style { Informational, Warning, Critical };

    explicit QVAlert(QWidget *parent = nullptr);

    void setMessageText(const QString &text);
    QString messageText() const;
    void setInformativeText(const QString &text);
    QString informativeText() const;
    void setAlertStyle(Style style);
    Style alertStyle() const { return style_; }

    // Adds a button after the existing ones.
    QPushButton *addButton(const QString &title);
    // Makes `button` (one of buttons()) the one Return answers, with the
    // focus: a choice that destroys or undoes something is never made by
    // Return alone.
    void setDefaultButton(QPushButton *button);
    const QList<QPushButton *> &buttons() const { return buttons_; }
    // Shown between the texts and the buttons; the alert takes ownership.
    // An accessory without an accessible name of its own is spoken by the
    // alert's message once the alert shows.
    void setAccessoryView(QWidget *view);
    QWidget *accessoryView() const { return accessory_; }

    // The index of the button that ended the alert; -1 while none did.
    int clickedButtonIndex() const { return clickedIndex_; }

    // Shows the alert as a sheet on `window`; `completion` gets the button
    // index. The alert deletes itself afterwards.
    void beginSheetModal(QWidget *window, std::function<void(int)> completion);
    // Runs the alert application-modally and returns the button index. With
    // no buttons added, it has the single button "OK".
    int runModal();

protected:
    void reject() override;
    void closeEvent(QCloseEvent *event) override;

private:
    void prepareToShow();
    void addDefaultButtonIfNone();
    void buttonClicked(int index);
    void updateIcon();

    Style style_ = Style::Warning;
    QLabel *iconLabel_;
    QLabel *messageLabel_;
    QLabel *informativeLabel_;
    QVBoxLayout *textColumn_;
    QHBoxLayout *buttonRow_;
    QWidget *accessory_ = nullptr;
    QList<QPushButton *> buttons_;
    int clickedIndex_ = -1;
};
