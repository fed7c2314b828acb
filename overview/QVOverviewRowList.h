#pragma once
// The overview's list of rows in its scroll view: first the disk rows, by
// their mount points' standardized paths in the order they were added,
// then the folder rows. It builds and places rows from the states it is
// given and hands each press on a row's buttons to its handlers; it
// decides nothing itself.

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct QVDiskRowState;
struct QVFolderRowState;
class QScrollArea;
class QVActionMenuButton;
class QVBoxLayout;
class QVDiskRowView;
class QVFavoriteButton;
class QVFolderRowView;
class QVOverviewRowView;
class QVResultButton;
class QVURLButton;
class QWidget;

class QVOverviewRowList : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(QVURLButton *button)> diskButtonPressed;
        std::function<void(QVResultButton *button)> folderButtonPressed;
        std::function<void(QVFavoriteButton *star)> starPressed;
        std::function<void(QVActionMenuButton *button)> actionsPressed;
    };

    explicit QVOverviewRowList(QObject *parent = nullptr) : QObject(parent) {}

    void setHandlers(Handlers handlers) { handlers_ = std::move(handlers); }
    // The scroll view that shows the rows, made once.
    QScrollArea *makeScrollView(QWidget *parent);

    // Disk rows.
    void clearDiskRows();
    QVDiskRowView *addDiskRow(const std::string &path, const QVDiskRowState &state);
    QVDiskRowView *diskRow(const std::string &path) const;
    QVURLButton *volumeButtonForPath(const std::string &path) const;
    // The disk rows' paths, in their order.
    std::vector<std::string> diskRowPaths() const;
    const std::vector<QPointer<QVOverviewRowView>> &volumeRows() const { return volumeRows_; }

    // Folder rows. A row may be the one whose click led to its removal: it
    // is hidden at once and goes once the click is done.
    void addFolderRow(const QVFolderRowState &state);
    // Shows `states` as the folder rows, in their order. A folder that has a
    // row keeps it and shows its new state there, so a control of it keeps
    // the keyboard focus and a key press on its way to it; a new folder gets
    // a row; the rows of folders no longer among `states` go. Tab then
    // walks the folder rows top down, after the disk rows.
    void showFolderRows(const std::vector<QVFolderRowState> &states);
    // Shows `state` in its folder's row; false when the folder has no row.
    bool showFolderRowState(const QVFolderRowState &state);
    const std::vector<QPointer<QVOverviewRowView>> &folderRows() const { return folderRows_; }

private:
    QVFolderRowView *makeFolderRow(const QVFolderRowState &state);
    QVFolderRowView *folderRow(const std::string &path) const;
    void orderFolderRowTabStops();
    void dropRow(QVOverviewRowView *row);
    void dropRows(std::vector<QPointer<QVOverviewRowView>> &rows);

    Handlers handlers_;
    QVBoxLayout *rows_ = nullptr;
    std::vector<std::pair<std::string, QPointer<QVDiskRowView>>> diskRows_;
    std::vector<QPointer<QVOverviewRowView>> volumeRows_;
    std::vector<QPointer<QVOverviewRowView>> folderRows_;
    // The folder of each of `folderRows_`.
    std::vector<std::string> folderRowPaths_;
};
