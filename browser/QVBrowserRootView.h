#pragma once
// The browser's root widget: the dark background, the pieces placed by the
// browser whenever the size changes (layoutHandler), and a drop target for
// one folder dragged in from outside, handed to scanDropHandler. Rows
// dragged out of the browser's own lists are not taken for a new scan.

#include <QWidget>

#include <functional>
#include <optional>
#include <string>

class QMimeData;

class QVBrowserRootView : public QWidget {
    Q_OBJECT
public:
    explicit QVBrowserRootView(QWidget *parent = nullptr);

    std::function<void()> layoutHandler;
    std::function<void(const std::string &url)> scanDropHandler;

    // The path of the one local folder `data` names; nothing for several
    // items, a file, something not local, or rows of the browser's lists.
    static std::optional<std::string> droppedFolder(const QMimeData *data);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};
