#pragma once
// The "Tools" button and the chevron button beside it, which both open a
// Tools menu: the overview's bar and the browser's footer show the same
// pair. Each screen sizes, places and connects them.

class QPushButton;
class QWidget;

struct QVToolsButtons {
    // A push button titled "Tools".
    QPushButton *tools = nullptr;
    // An image-only push button with a downward chevron, named "Tools menu".
    QPushButton *menu = nullptr;
};

// A new pair, children of `parent`. Like every button of the bars, neither
// takes the keyboard focus on a click.
QVToolsButtons QVMakeToolsButtons(QWidget *parent = nullptr);
