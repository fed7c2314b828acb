#pragma once
// The Edit menu's commands, sent to the widget that has the keyboard focus
// (a text field, a text view, a list), and whether that widget can perform
// them now.

class QWidget;

class QVEditCommand {
public:
    enum Command { Undo, Redo, Cut, Copy, Paste, SelectAll };

    static bool canPerform(Command command, QWidget *target);
    // Does nothing when `target` cannot perform the command.
    static void perform(Command command, QWidget *target);
};
