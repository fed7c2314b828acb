#pragma once
// The system beep. Tests install a handler to observe beeps instead of
// sounding them.

#include <functional>

void QVBeep();

// Replaces the beep with `handler`; an empty handler restores the sound.
// Main thread only.
void QVSetBeepHandler(std::function<void()> handler);
