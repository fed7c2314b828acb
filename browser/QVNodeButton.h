#pragma once
// A breadcrumb button standing for one folder of the scan. Its title is the
// folder's name shown as plain text: elided in the middle when the button
// is narrower than the name, "&" never read as a mnemonic, the full name as
// its tooltip and accessible name. Return and Enter press it, as Space does.

#include "engine/QVScanNode.h"

#include <QToolButton>

class QVNodeButton : public QToolButton {
    Q_OBJECT
public:
    explicit QVNodeButton(QVScanNodePtr node, QWidget *parent = nullptr);

    const QVScanNodePtr &node() const { return node_; }
    void setNode(QVScanNodePtr node) { node_ = std::move(node); }

    QString title() const { return title_; }
    void setTitle(const QString &title);

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int textRoom(int buttonWidth) const;
    void updateShownText();

    QVScanNodePtr node_;
    QString title_;
};
