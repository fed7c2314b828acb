#pragma once
// A root view that takes one folder or disk dragged onto it and hands it to
// its handler. While a usable drag is over it the content is hidden and a
// dashed drop target with "Drop the disk or folder here to scan it" is
// drawn; afterwards every child is shown or hidden exactly as before.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QMimeData;

class QVScanDropView : public QWidget {
    Q_OBJECT
public:
    explicit QVScanDropView(QWidget *parent = nullptr);

    std::function<void(const std::string &url)> scanDropHandler;

    bool isScanDragActive() const { return scanDragActive_; }
    void setScanDragActive(bool on);

    // The path of the one local folder the data names; nothing for several
    // items, for a file, or for anything that is not a local item.
    static std::optional<std::string> directoryURLFromMimeData(const QMimeData *data);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Takes a drag that brings one folder (as a copy), refuses any other.
    void answerDrag(QDragMoveEvent *event);

    bool scanDragActive_ = false;
    std::vector<std::pair<QPointer<QWidget>, bool>> dragSubviewHiddenStates_;
};
