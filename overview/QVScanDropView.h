#pragma once
// A root view that takes one folder or disk dragged onto it and hands it to
// its handler. While a usable drag is over it the content is hidden and a
// dashed drop target with "Drop the disk or folder here to scan it" is
// drawn; afterwards every child is shown or hidden exactly as before.

#include "platform/gui/QVDroppedFolderCheck.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QVScanDropView : public QWidget {
    Q_OBJECT
public:
    explicit QVScanDropView(QWidget *parent = nullptr);

    std::function<void(const std::string &url)> scanDropHandler;

    bool isScanDragActive() const { return scanDragActive_; }
    // What the file system said of the drag over the view.
    QVDroppedFolderCheck::Answer dragAnswer() const { return folderCheck_.answer(); }
    void setScanDragActive(bool on);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Takes a drag that brings one folder (as a copy), refuses any other,
    // from the answer the drag got when it entered.
    void answerDrag(QDragMoveEvent *event);

    QVDroppedFolderCheck folderCheck_;
    bool scanDragActive_ = false;
    std::vector<std::pair<QPointer<QWidget>, bool>> dragSubviewHiddenStates_;
};
