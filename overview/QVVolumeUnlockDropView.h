#pragma once
// The drop target of the Unlock Disk sheet: a dashed rounded box showing
// the disk to drag onto it. Any dropped file URL is handed on; which disk it
// belongs to is the overview's question.

#include <QWidget>

#include <functional>
#include <string>

class QVVolumeUnlockDropView : public QWidget {
    Q_OBJECT
public:
    explicit QVVolumeUnlockDropView(QWidget *parent = nullptr);

    const std::string &expectedVolumeURL() const { return expectedVolumeURL_; }
    void setExpectedVolumeURL(std::string url);
    bool isDragActive() const { return dragActive_; }
    void setDragActive(bool active);
    // The name the box asks for: the disk's name, else its folder's name;
    // the startup disk without a name is the "Startup Disk".
    QString expectedVolumeName() const;

    // Called with the first dropped path.
    std::function<void(const std::string &url)> didDropVolume;

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    std::string expectedVolumeURL_;
    std::string volumeName_;
    bool dragActive_ = false;
};
