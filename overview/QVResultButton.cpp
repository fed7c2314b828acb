/*
 * Stores the row's action menu button behind a QPointer, which reads null once that button is
 * destroyed.
 */
#include "overview/QVResultButton.h"

#include "overview/QVActionMenuButton.h"

QVActionMenuButton *QVResultButton::actionMenuButton() const
{
    return actionMenuButton_.data();
}

void QVResultButton::setActionMenuButton(QVActionMenuButton *button)
{
    actionMenuButton_ = button;
}
