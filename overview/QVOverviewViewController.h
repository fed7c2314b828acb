#pragma once
// The start screen: the disks and folders, their last scans, and the scans
// running now. The application delegate owns it, creates it once and
// reaches it through the operations below; the overview reaches the delegate
// only through the handlers the delegate installs.

#include "engine/QVScanNode.h"
#include "platform/QVError.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

class QDialog;
class QVScanHistoryViewController;
class QWidget;

class QVOverviewViewController : public QObject {
    Q_OBJECT
public:
    using RootHandler = std::function<void(QVScanNodePtr root)>;
    using RemoveScansCompletion = std::function<void(std::optional<QVError> error)>;
    using RemoveScansHandler = std::function<void(const std::string &location, RemoveScansCompletion completion)>;
    using ScanDidEndHandler = std::function<void(bool flag)>;

    explicit QVOverviewViewController(QObject *parent = nullptr);
    ~QVOverviewViewController() override;

    // The view shown as the window's content. The controller keeps it while
    // another controller's view is shown.
    QWidget *view() const;

    // The scan result the shell regards as current.
    QVScanNodePtr cachedRoot() const { return cachedRoot_; }
    void setCachedRoot(QVScanNodePtr root);
    // The newest saved scan of each location, newest first, handed over at
    // launch.
    void restoreCachedScanRoots(QVScanNodeList roots);
    const QVScanNodeList &restoredScanRoots() const { return restoredScanRoots_; }
    // The user forgot or deleted this result: it is no longer shown.
    void forgetCachedScanRoot(QVScanNodePtr root);

    // Lets the user choose a folder to add to the overview.
    virtual void scanFolder(QObject *sender);
    // A folder or disk dropped onto the browser, handed over as if dropped here.
    virtual void scanDroppedURL(const std::string &url);
    // Re-reads which disks this user can read (the application became active).
    virtual void refreshAccessState();
    // Shows the retained scans of every location in a "Scan History" sheet
    // on the overview's window.
    void showScanHistory(QObject *sender);
    // The Scan History sheet and its controller while the sheet is open.
    QDialog *scanHistoryWindow() const;
    QVScanHistoryViewController *scanHistoryController() const;

    // Handlers installed by the owner.
    const RootHandler &showResultHandler() const { return showResultHandler_; }
    void setShowResultHandler(RootHandler handler) { showResultHandler_ = std::move(handler); }
    const RootHandler &forgetResultHandler() const { return forgetResultHandler_; }
    void setForgetResultHandler(RootHandler handler) { forgetResultHandler_ = std::move(handler); }
    const RemoveScansHandler &removeScansForURLHandler() const { return removeScansForURLHandler_; }
    void setRemoveScansForURLHandler(RemoveScansHandler handler) { removeScansForURLHandler_ = std::move(handler); }
    const std::function<void()> &scanDidBeginHandler() const { return scanDidBeginHandler_; }
    void setScanDidBeginHandler(std::function<void()> handler) { scanDidBeginHandler_ = std::move(handler); }
    const ScanDidEndHandler &scanDidEndHandler() const { return scanDidEndHandler_; }
    void setScanDidEndHandler(ScanDidEndHandler handler) { scanDidEndHandler_ = std::move(handler); }
    const RootHandler &scanCompletedHandler() const { return scanCompletedHandler_; }
    void setScanCompletedHandler(RootHandler handler) { scanCompletedHandler_ = std::move(handler); }

private:
    QPointer<QWidget> view_;
    QVScanNodePtr cachedRoot_;
    QVScanNodeList restoredScanRoots_;
    QPointer<QDialog> scanHistoryWindow_;
    QPointer<QVScanHistoryViewController> scanHistoryController_;
    RootHandler showResultHandler_;
    RootHandler forgetResultHandler_;
    RemoveScansHandler removeScansForURLHandler_;
    std::function<void()> scanDidBeginHandler_;
    ScanDidEndHandler scanDidEndHandler_;
    RootHandler scanCompletedHandler_;
};
