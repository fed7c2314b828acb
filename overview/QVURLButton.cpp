/*
 * Stores the row's gauge and action menu button in guarded pointers that read null once those
 * widgets are destroyed.
 */
#include "overview/QVURLButton.h"

#include "overview/QVActionMenuButton.h"
#include "overview/QVHoverProgressIndicator.h"

void QVURLButton::setGauge(QVHoverProgressIndicator *gauge)
{
    gauge_ = gauge;
}

void QVURLButton::setActionMenuButton(QVActionMenuButton *button)
{
    actionMenuButton_ = button;
}
