/*
 * Turns an unmodified Return or Enter press into one click on a button, accepting the event even
 * when the button is disabled or repeating.
 */
#include "platform/gui/QVReturnKey.h"

#include <QAbstractButton>
#include <QKeyEvent>

bool QVClickOnReturn(QAbstractButton &button, QKeyEvent &event)
{
    const bool returnKey = event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
    if (!returnKey || (event.modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    event.accept();
    if (!event.isAutoRepeat() && button.isEnabled())
        button.click();
    return true;
}
