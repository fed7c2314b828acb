#pragma once
// A row's "Row actions" button: it knows the row's location, its result and
// its main button.

#include "engine/QVScanNode.h"

#include <QPointer>
#include <QPushButton>

#include <string>

class QVActionMenuButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVActionMenuButton(QWidget *parent = nullptr) : QPushButton(parent) {}

    const std::string &URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    QVScanNodePtr rootNode() const { return rootNode_; }
    void setRootNode(QVScanNodePtr root) { rootNode_ = std::move(root); }
    QAbstractButton *primaryButton() const { return primaryButton_.data(); }
    void setPrimaryButton(QAbstractButton *button) { primaryButton_ = button; }

private:
    std::string url_;
    QVScanNodePtr rootNode_;
    QPointer<QAbstractButton> primaryButton_;
};
