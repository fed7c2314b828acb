#pragma once
// Return and Enter on a focused button that Qt leaves them to (a tool
// button, a button of our own drawing): they press it, as Space does and
// as they do on the desktop's own buttons.

class QAbstractButton;
class QKeyEvent;

// Clicks `button` for Return or Enter (the keypad's too) pressed without
// other modifiers, once per press (a held key does not repeat it). True
// when the event was that key, which is then accepted.
bool QVClickOnReturn(QAbstractButton &button, QKeyEvent &event);
