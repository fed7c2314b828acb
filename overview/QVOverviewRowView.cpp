#include "overview/QVOverviewRowView.h"

#include "platform/gui/QVBeep.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>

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
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(rowAccessibilityFactory);
}

void QVOverviewRowView::passClicksToRow(QWidget *child)
{
    child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool QVOverviewRowView::pressPrimaryButton()
{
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
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    pressPrimaryButton();
}
