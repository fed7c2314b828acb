/*
 * A push button that doubles as the record of one disk row: the disk's URL string, its scan root
 * node, its total and available byte counts, and pointers to the gauge, the two amount labels and
 * the action menu button. The button owns none of those widgets. Each is held by a QPointer, so a
 * getter returns nullptr once its widget is gone. Every setter only stores its value; none
 * repaints, relabels or updates the gauge.
 */
#pragma once
// A disk row's main button: it carries the disk, its gauge and amount
// labels, its capacities and the result the row shows.

#include "engine/QVScanNode.h"
#include "overview/QVActionMenuButton.h"
#include "overview/QVHoverProgressIndicator.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>

#include <cstdint>
#include <string>


class QVURLButton : public QPushButton {
    Q_OBJECT
public:
    // Byte counts start at 0 and every widget pointer starts empty until its setter runs.
    explicit QVURLButton(QWidget *parent = nullptr) : QPushButton(parent) {}

    const std::string &URL() const { return url_; }
    // The string is taken by value and moved in, so a caller handing over a temporary pays no
    // copy.
    void setURL(std::string url) { url_ = std::move(url); }
    QVHoverProgressIndicator *gauge() const { return gauge_.data(); }
    void setGauge(QVHoverProgressIndicator *gauge);
    QLabel *usedLabel() const { return usedLabel_.data(); }
    void setUsedLabel(QLabel *label) { usedLabel_ = label; }
    QLabel *availableLabel() const { return availableLabel_.data(); }
    void setAvailableLabel(QLabel *label) { availableLabel_ = label; }
    QVScanNodePtr rootNode() const { return rootNode_; }
    void setRootNode(QVScanNodePtr root) { rootNode_ = std::move(root); }
    uint64_t totalBytes() const { return totalBytes_; }
    void setTotalBytes(uint64_t bytes) { totalBytes_ = bytes; }
    uint64_t availableBytes() const { return availableBytes_; }
    void setAvailableBytes(uint64_t bytes) { availableBytes_ = bytes; }
    QVActionMenuButton *actionMenuButton() const { return actionMenuButton_.data(); }
    void setActionMenuButton(QVActionMenuButton *button);

private:
    std::string url_;
    // Guarded pointers rather than owning ones: the row's layout owns these widgets, and callers
    // must check the getters for nullptr.
    QPointer<QVHoverProgressIndicator> gauge_;
    QPointer<QLabel> usedLabel_;
    QPointer<QLabel> availableLabel_;
    QVScanNodePtr rootNode_;
    uint64_t totalBytes_ = 0;
    uint64_t availableBytes_ = 0;
    QPointer<QVActionMenuButton> actionMenuButton_;
};
