#pragma once
// The Add Hard Disk sheet's content: the mounted disks not on the overview,
// one row each, with Open and Cancel. Open, Return and a double click hand
// the selected disk to `openHandler`; Cancel and Escape call `cancelHandler`.
// The disks' figures arrive later (a disk may be slow to answer): until
// then a row reads "Unknown capacity".

#include "platform/QVVolumeProbe.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class QVAddDiskCellView;
class QWidget;

class QVAddDiskViewController : public QObject {
    Q_OBJECT
public:
    explicit QVAddDiskViewController(std::vector<std::string> volumeURLs, QObject *parent = nullptr);
    ~QVAddDiskViewController() override;

    const std::vector<std::string> &volumeURLs() const { return volumeURLs_; }
    std::function<void(const std::string &url)> openHandler;
    std::function<void()> cancelHandler;

    // The content, built on first use (the caller shows it and owns it).
    QWidget *view();
    QListWidget *tableView() const { return tableView_; }
    QPushButton *openButton() const { return openButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }
    QLabel *emptyLabel() const { return emptyLabel_; }
    QVAddDiskCellView *cellForRow(int row) const;

    // The figures of one offered disk (name and capacity) as they arrive.
    void setVolumeFigures(const std::string &path, const QVVolumeFigures &figures);

    void openSelectedDisk(QObject *sender);
    void cancel(QObject *sender);

    // The detail line's parts.
    static QString capacityText(uint64_t totalBytes);
    static QString kindText(const std::string &path);
    // The shown name: the disk's name, else its folder's name; the startup
    // disk without a name is the "Startup Disk".
    static QString displayName(const std::string &path, const std::string &volumeName);

private:
    void loadView();
    void tableViewSelectionDidChange();
    void showDisk(int row);

    std::vector<std::string> volumeURLs_;
    std::map<std::string, QVVolumeFigures> figuresByPath_;
    QPointer<QWidget> view_;
    QListWidget *tableView_ = nullptr;
    QPushButton *openButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    QLabel *emptyLabel_ = nullptr;
};
