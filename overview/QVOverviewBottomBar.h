#pragma once
// The bar at the bottom of the overview: Configure Permissions (shown
// while something is not permitted), the status line, a progress bar and
// a Cancel button (both kept hidden), Add Hard Disk, and the Tools buttons.
// Its owner connects the buttons.

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

class QVOverviewBottomBar : public QWidget {
    Q_OBJECT
public:
    explicit QVOverviewBottomBar(QWidget *parent = nullptr);

    QLabel *statusLabel() const { return statusLabel_; }
    QPushButton *configurePermissionsButton() const { return configurePermissionsButton_; }
    QPushButton *addHardDiskButton() const { return addHardDiskButton_; }
    QPushButton *toolsButton() const { return toolsButton_; }
    QPushButton *toolsMenuButton() const { return toolsMenuButton_; }
    QProgressBar *progressIndicator() const { return progress_; }
    QPushButton *cancelButton() const { return cancelButton_; }

private:
    QLabel *statusLabel_ = nullptr;
    QPushButton *configurePermissionsButton_ = nullptr;
    QPushButton *addHardDiskButton_ = nullptr;
    QPushButton *toolsButton_ = nullptr;
    QPushButton *toolsMenuButton_ = nullptr;
    QProgressBar *progress_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
};
