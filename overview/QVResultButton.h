/*
 * Declares a push button that holds a URL string, a shared QVScanNodePtr root and a link to an
 * action menu button. The root and URL are plain stored values, replaced by their setters. The
 * link is a QPointer, so it turns null when that menu button is destroyed.
 */
#pragma once
// A folder row's main button: it carries the folder and its result.

#include "engine/QVScanNode.h"
#include "overview/QVActionMenuButton.h"

#include <QPointer>
#include <QPushButton>

#include <string>


class QVResultButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVResultButton(QWidget *parent = nullptr) : QPushButton(parent) {}

    QVScanNodePtr rootNode() const { return rootNode_; }
    void setRootNode(QVScanNodePtr root) { rootNode_ = std::move(root); }
    const std::string &URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    QVActionMenuButton *actionMenuButton() const;
    void setActionMenuButton(QVActionMenuButton *button);

private:
    QVScanNodePtr rootNode_;
    std::string url_;
    QPointer<QVActionMenuButton> actionMenuButton_;
};
