#pragma once
// A row's "Row actions" button: it knows the row's location, whether that
// is a disk's or a folder's row, its result and its main button.

#include "engine/QVScanNode.h"

#include <QPointer>
#include <QPushButton>

#include <string>

class QVActionMenuButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVActionMenuButton(QWidget *parent = nullptr) : QPushButton(parent) {}
    // A new image-only button for the row of `url`, as tall as `primaryButton` beside it.
    static QVActionMenuButton *create(const std::string &url, QVScanNodePtr root, QAbstractButton *primaryButton,
                                      bool diskRow);

    const std::string &URL() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }
    bool isDiskRow() const { return diskRow_; }
    void setDiskRow(bool diskRow) { diskRow_ = diskRow; }
    QVScanNodePtr rootNode() const { return rootNode_; }
    void setRootNode(QVScanNodePtr root) { rootNode_ = std::move(root); }
    QAbstractButton *primaryButton() const { return primaryButton_.data(); }
    void setPrimaryButton(QAbstractButton *button) { primaryButton_ = button; }

private:
    std::string url_;
    bool diskRow_ = false;
    QVScanNodePtr rootNode_;
    QPointer<QAbstractButton> primaryButton_;
};
