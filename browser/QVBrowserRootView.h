#pragma once
// The browser's root widget: the dark background, the pieces placed by the
// browser whenever the size changes (layoutHandler), and a drop target for
// one folder dragged in from outside, handed to scanDropHandler. Rows
// dragged out of the browser's own lists are not taken for a new scan.

#include "platform/gui/QVDroppedFolderCheck.h"

#include <QWidget>

#include <functional>
#include <string>

class QVBrowserRootView : public QWidget {
    Q_OBJECT
public:
    explicit QVBrowserRootView(QWidget *parent = nullptr);

    std::function<void()> layoutHandler;
    std::function<void(const std::string &url)> scanDropHandler;

    // What the file system said of the drag over the view.
    QVDroppedFolderCheck::Answer dragAnswer() const { return folderCheck_.answer(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QVDroppedFolderCheck folderCheck_;
};
