/*
 * Gives every overview row its common look and behavior: the list's background, a fixed height,
 * and labels that let mouse clicks fall through to the row. A left click on the row, or the
 * accessibility press action, goes to pressPrimaryButton, which clicks the row's primary button
 * unless the row is scanning, and beeps when that button is missing or disabled. An accessibility
 * factory, installed once, presents each row as a button with that press action. reportPresses
 * turns clicks on a row's main and actions buttons into its buttonPressed and actionsPressed
 * callbacks.
 */
#include "overview/QVOverviewRowView.h"

#include "appearance/QVColors.h"
#include "platform/gui/QVBeep.h"
#include "platform/gui/QVElidedLabel.h"
#include "platform/gui/QVLabelStyle.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <algorithm>

namespace {

class RowAccessibility : public QAccessibleWidget {
public:
    explicit RowAccessibility(QWidget *row) : QAccessibleWidget(row, QAccessible::Button)
    {
        addControllingSignal(QStringLiteral("destroyed()"));
    }

    QStringList actionNames() const override { return {QAccessibleActionInterface::pressAction()}; }

    void doAction(const QString &name) override
    {
        if (name == QAccessibleActionInterface::pressAction())
            static_cast<QVOverviewRowView *>(widget())->pressPrimaryButton();
    }
};

QAccessibleInterface *rowAccessibilityFactory(const QString &className, QObject *object)
{
    // Other classes get nullptr, leaving them to other factories or Qt's own.
    if (className == QLatin1String("QVOverviewRowView") && object && object->isWidgetType())
        return new RowAccessibility(static_cast<QWidget *>(object));
    return nullptr;
}

} // namespace

QColor QVOverviewRowView::listBackgroundColor()
{
    return QColor::fromRgbF(0.15f, 0.16f, 0.19f, 1.0f);
}

QVOverviewRowView::QVOverviewRowView(QWidget *parent) : QWidget(parent)
{
    installAccessibility();
    setFixedHeight(rowHeight);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, listBackgroundColor());
    setPalette(palette);
}

void QVOverviewRowView::installAccessibility()
{
    // The static flag means the factory is added once, however many rows are made.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(rowAccessibilityFactory);
}

void QVOverviewRowView::passClicksToRow(QWidget *child)
{
    // The child no longer takes mouse events, so a click on it reaches the row beneath and presses
    // its primary button.
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool QVOverviewRowView::pressPrimaryButton()
{
    // A scanning row answers false silently, without the beep a missing or disabled button gets.
    if (scanning_)
        return false;
    QAbstractButton *button = primaryButton_.data();
    if (!button || !button->isEnabled()) {
        QVBeep();
        return false;
    }
    button->click();
    return true;
}

void QVOverviewRowView::mousePressEvent(QMouseEvent *event)
{
    // Only the left button presses the row; other buttons keep QWidget's handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepted even when the press does nothing, so it does not travel on to the parent.
    event->accept();
    pressPrimaryButton();
}

QVElidedLabel *QVOverviewRowView::makeNameLabel()
{
    auto *label = new QVElidedLabel(Qt::ElideMiddle);
    QVStyleLabel(label, 15, QFont::Medium, QVPrimaryTextColor());
    passClicksToRow(label);
    return label;
}

QVElidedLabel *QVOverviewRowView::makeSecondLine(const QColor &color)
{
    auto *label = new QVElidedLabel(Qt::ElideRight);
    QVSetTextColor(label, color);
    passClicksToRow(label);
    return label;
}

QLabel *QVOverviewRowView::makeIcon(const QPixmap &picture, const QString &name)
{
    auto *label = new QLabel;
    label->setAccessibleName(name);
    label->setFixedSize(34, 34);
    label->setPixmap(picture);
    passClicksToRow(label);
    return label;
}

// Wide enough for every title the button shows, never narrower than 62.
void QVOverviewRowView::sizeMainButton(QPushButton *button)
{
    constexpr int minimumWidth = 62;
    const QFontMetrics metrics(button->font());
    int widest = 0;
    for (const char *title : {"Scan", "View", "Unlock", "Cancel", "Checking\u2026"})
        widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(title)));
    // Example: if the widest title measures 50, the button is 74 wide; any width under 38 gives
    // the minimum 62.
    button->setFixedWidth(std::max(minimumWidth, widest + 24));
}

void QVOverviewRowView::setSpokenName(const QString &name, const QString &title)
{
    // Example: name "Data" and title "Scan" give "Data, Scan".
    setAccessibleName(QStringLiteral("%1, %2").arg(name, title));
}

void QVOverviewRowView::reportPresses(QAbstractButton *main, QAbstractButton *actions)
{
    connect(main, &QAbstractButton::clicked, this, [this] {
        if (buttonPressed)
            buttonPressed();
    });
    connect(actions, &QAbstractButton::clicked, this, [this] {
        if (actionsPressed)
            actionsPressed();
    });
}
