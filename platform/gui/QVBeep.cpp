/*
 * Beeps through a test-installed handler when one is set, and otherwise through the system beep.
 */
#include "platform/gui/QVBeep.h"

#include <QApplication>

static std::function<void()> &beepHandler()
{
    static std::function<void()> handler;
    return handler;
}

void QVBeep()
{
    if (beepHandler())
        beepHandler()();
    else
        QApplication::beep();
}

void QVSetBeepHandler(std::function<void()> handler)
{
    beepHandler() = std::move(handler);
}
