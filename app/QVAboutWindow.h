#pragma once
// The About sheet: icon, name, version, the maker's notice, a button that
// opens the maker's website (only when there is an address to open) and
// "Close". Made once and kept; its window's own close button does what
// "Close" does.

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

class QVAboutWindow : public QDialog {
    Q_OBJECT
public:
    // `websiteAddress` is what the website button opens; without a valid
    // address the button is not shown.
    explicit QVAboutWindow(const QString &websiteAddress, QWidget *parent = nullptr);

    // Run by "Close", Return, Escape and the window's close button.
    void setDismissHandler(std::function<void()> handler) { dismissHandler_ = std::move(handler); }

    QLabel *versionLabel() const { return versionLabel_; }
    QLabel *noticeLabel() const { return noticeLabel_; }
    QPushButton *closeButton() const { return closeButton_; }
    QPushButton *websiteButton() const { return websiteButton_; }

    // "Version 0.1.0"; "Version 1.0" for a build without a version.
    static QString versionText(const QString &shortVersionString);

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void dismiss();

    std::function<void()> dismissHandler_;
    QLabel *versionLabel_;
    QLabel *noticeLabel_;
    QPushButton *websiteButton_;
    QPushButton *closeButton_;
};
