/*
 * Builds the alert from plain-text labels, an icon, a text column (where an accessory is appended)
 * and a right-aligned button row. Buttons are numbered in the order they were added, and a click
 * records that number and finishes the dialog. prepareToShow must run before showing, which both
 * show paths do, so that an alert has at least one button and an accessory has a name. Escape and
 * closing the window pass through reject, which only clicks a button chosen by QVEscapeButton.
 */
#include "platform/gui/QVAlert.h"

#include "platform/gui/QVPlainText.h"
#include "platform/gui/QVSheet.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

// Plain text format keeps file names in the texts from being read as markup.
static QLabel *makeTextLabel(int pixelSize, bool bold)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

QVAlert::QVAlert(QWidget *parent)
    : QDialog(parent),
      iconLabel_(new QLabel),
      messageLabel_(makeTextLabel(13, true)),
      informativeLabel_(makeTextLabel(11, false)),
      textColumn_(new QVBoxLayout),
      buttonRow_(new QHBoxLayout)
{
    setWindowTitle(QApplication::applicationDisplayName());
    iconLabel_->setFixedSize(64, 64);
    iconLabel_->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Hidden until a non-empty informative text is set, so no empty gap shows.
    informativeLabel_->hide();
    textColumn_->setSpacing(8);
    textColumn_->addWidget(messageLabel_);
    textColumn_->addWidget(informativeLabel_);
    // The stretch at position 0 pushes the buttons right. addButton inserts at 1, so adding A and
    // then B gives stretch, B, A.
    buttonRow_->addStretch(1);
    auto *column = new QVBoxLayout;
    column->addLayout(textColumn_);
    column->addSpacing(12);
    column->addLayout(buttonRow_);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(20, 20, 20, 16);
    row->setSpacing(16);
    row->addWidget(iconLabel_, 0, Qt::AlignTop);
    row->addLayout(column, 1);
    setMinimumWidth(420);
    // Builds the icon for the default Warning style.
    updateIcon();
}

void QVAlert::setMessageText(const QString &text)
{
    messageLabel_->setText(text);
}

QString QVAlert::messageText() const
{
    return messageLabel_->text();
}

void QVAlert::setInformativeText(const QString &text)
{
    informativeLabel_->setText(text);
    informativeLabel_->setVisible(!text.isEmpty());
}

QString QVAlert::informativeText() const
{
    return informativeLabel_->text();
}

void QVAlert::setAlertStyle(Style style)
{
    style_ = style;
    updateIcon();
}

void QVAlert::updateIcon()
{
    QIcon icon;
    if (style_ == Style::Critical)
        icon = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    else if (style_ == Style::Warning)
        icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    else
        icon = QApplication::windowIcon();
    // A window icon or style icon that is missing falls back to the information icon.
    if (icon.isNull())
        icon = style()->standardIcon(QStyle::SP_MessageBoxInformation);
    iconLabel_->setPixmap(icon.pixmap(QSize(64, 64)));
}

QPushButton *QVAlert::addButton(const QString &title)
{
    auto *button = new QPushButton(QVLiteralMenuText(title));
    const int index = int(buttons_.size());
    buttons_.append(button);
    // The first button sits rightmost; later ones go to its left.
    buttonRow_->insertWidget(1, button);
    // With auto-default off, moving the focus does not change which button Return presses.
    button->setAutoDefault(false);
    if (index == 0) {
        button->setDefault(true);
        button->setFocus();
    }
    // The index is the button's order of addition, not its place in the row.
    connect(button, &QPushButton::clicked, this, [this, index] { buttonClicked(index); });
    return button;
}

void QVAlert::setDefaultButton(QPushButton *button)
{
    // A button that does not belong to this alert is ignored.
    if (!buttons_.contains(button))
        return;
    for (QPushButton *other : std::as_const(buttons_))
        other->setDefault(other == button);
    button->setFocus();
}

void QVAlert::setAccessoryView(QWidget *view)
{
    // Any earlier accessory is deleted, so callers must not keep a pointer to it.
    delete accessory_;
    accessory_ = view;
    if (view)
        textColumn_->addWidget(view);
}

void QVAlert::addDefaultButtonIfNone()
{
    if (buttons_.isEmpty())
        addButton(QStringLiteral("OK"));
}

void QVAlert::buttonClicked(int index)
{
    clickedIndex_ = index;
    done(QDialog::Accepted);
}

// When QVEscapeButton finds no dismissing button, Escape does nothing and the alert stays open.
void QVAlert::reject()
{
    // Escape: a way out only where a button means "dismiss".
    if (QPushButton *button = QVEscapeButton(buttons_))
        button->click();
}

void QVAlert::closeEvent(QCloseEvent *event)
{
    // Ignoring the close lets it follow the same rule as Escape.
    event->ignore();
    reject();
}

void QVAlert::prepareToShow()
{
    addDefaultButtonIfNone();
    if (accessory_ && accessory_->accessibleName().isEmpty())
        accessory_->setAccessibleName(messageText());
}

void QVAlert::beginSheetModal(QWidget *window, std::function<void(int)> completion)
{
    prepareToShow();
    // The completion receives the recorded index before the alert schedules its own deletion, so
    // callers must not use the alert afterwards.
    connect(this, &QDialog::finished, this, [this, completion = std::move(completion)] {
        if (completion)
            completion(clickedIndex_);
        deleteLater();
    });
    QVBeginSheet(this, window);
    // The accessory takes the focus once the sheet is showing.
    if (accessory_)
        accessory_->setFocus();
}

int QVAlert::runModal()
{
    prepareToShow();
    setWindowModality(Qt::ApplicationModal);
    exec();
    // Returns -1 if the dialog finished without a button click.
    return clickedIndex_;
}
