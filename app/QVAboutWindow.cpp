#include "app/QVAboutWindow.h"

#include "app/QVBundleInfo.h"
#include "appearance/QVColors.h"
#include "platform/gui/QVLabelStyle.h"
#include "platform/gui/QVSheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDate>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Plain text keeps a version or notice string from being read as rich text.
QLabel *makeLabel(const QString &text, const QColor &color)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    QVSetTextColor(label, color);
    return label;
}

QLabel *makeIconView()
{
    auto *icon = new QLabel;
    icon->setFixedSize(96, 96);
    icon->setAlignment(Qt::AlignCenter);
    // The pixmap comes from the application-wide window icon, so it is whatever icon was set
    // before this dialog was built; the label keeps its 96 by 96 space even when that pixmap is
    // null.
    icon->setPixmap(QApplication::windowIcon().pixmap(QSize(96, 96)));
    return icon;
}

QLabel *makeNameLabel()
{
    QLabel *name = makeLabel(QStringLiteral("Quorvane"), QVPrimaryTextColor());
    QVStyleLabel(name, 24, QFont::DemiBold, QVPrimaryTextColor());
    return name;
}

QString noticeText()
{
    // The year is read once, when the dialog is built.
    return QStringLiteral("© %1 The Quorvane developers").arg(QDate::currentDate().year());
}

} // namespace

QString QVAboutWindow::versionText(const QString &shortVersionString)
{
    // Only an empty string is replaced; any other string, even one of spaces, is shown as given.
    return QStringLiteral("Version %1").arg(shortVersionString.isEmpty() ? QStringLiteral("1.0") : shortVersionString);
}

QVAboutWindow::QVAboutWindow(const QString &websiteAddress, QWidget *parent)
    : QDialog(parent),
      versionLabel_(makeLabel(versionText(QVBundleInfo::shortVersionString()), QVPrimaryTextColor())),
      noticeLabel_(makeLabel(noticeText(), QVSecondaryTextColor())),
      websiteButton_(new QPushButton(QStringLiteral("Visit the Quorvane Website"))),
      closeButton_(new QPushButton(QStringLiteral("Close")))
{
    setWindowTitle(QStringLiteral("About Quorvane"));
    setFixedSize(430, 330);
    // Without auto-fill, the Window colour set in the palette below would not be painted behind
    // the children.
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QVBackgroundColor());
    setPalette(background);

    auto *stack = new QVBoxLayout(this);
    stack->setSpacing(10);
    stack->setContentsMargins(34, 24, 34, 24);
    // The window's height is fixed: the stretches above and below take what
    // the parts leave over (more without the website button), so the parts
    // stay 10 apart and centred instead of drifting apart unevenly.
    stack->addStretch(1);
    stack->addWidget(makeIconView(), 0, Qt::AlignHCenter);
    stack->addWidget(makeNameLabel(), 0, Qt::AlignHCenter);
    stack->addWidget(versionLabel_, 0, Qt::AlignHCenter);
    stack->addWidget(noticeLabel_, 0, Qt::AlignHCenter);
    stack->addWidget(websiteButton_, 0, Qt::AlignHCenter);
    stack->addWidget(closeButton_, 0, Qt::AlignHCenter);
    stack->addStretch(1);

    // Not auto-default, so giving the website button focus does not make Return open the page;
    // Return stays with "Close".
    websiteButton_->setAutoDefault(false);
    closeButton_->setDefault(true);
    const QUrl website(websiteAddress, QUrl::StrictMode);
    // An address without a scheme parses as relative, so it hides the button just as an empty or
    // malformed one does.
    if (websiteAddress.isEmpty() || !website.isValid() || website.isRelative())
        websiteButton_->hide();
    // The URL is captured by value; the connection is made even when the button is hidden.
    connect(websiteButton_, &QPushButton::clicked, this, [website] { QDesktopServices::openUrl(website); });
    connect(closeButton_, &QPushButton::clicked, this, &QVAboutWindow::dismiss);
}

void QVAboutWindow::dismiss()
{
    if (dismissHandler_)
        dismissHandler_();
    else
        hide();
}

void QVAboutWindow::closeEvent(QCloseEvent *event)
{
    // The close is ignored so Qt does not close the dialog itself; dismiss decides whether it
    // hides or the handler acts.
    event->ignore();
    dismiss();
}

// QDialog::reject is not called, so Escape never closes the dialog directly; when QVEscapeButton
// returns a button, clicking it emits clicked and so reaches dismiss. When it returns null, Escape
// does nothing.
void QVAboutWindow::reject()
{
    // Escape: "Close" is the sheet's one way out (the website button opens a
    // page and leaves the sheet up).
    if (QPushButton *button = QVEscapeButton({closeButton_}))
        button->click();
}
