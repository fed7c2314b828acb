#pragma once
// The result view of one scan. A new browser is made for every result
// shown and never reused for another. The application delegate forwards the
// browser's menu commands to it; the browser reaches the delegate only
// through the handlers the delegate installs.

#include "engine/QVScanNode.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

class QWidget;

class QVScanBrowserViewController : public QObject {
    Q_OBJECT
public:
    explicit QVScanBrowserViewController(QVScanNodePtr rootNode, QObject *parent = nullptr);
    ~QVScanBrowserViewController() override;

    QWidget *view() const;
    QVScanNodePtr rootNode() const { return rootNode_; }

    // Menu commands (the sender is the menu item, unused).
    virtual void navigateBack(QObject *sender);
    virtual void navigateForward(QObject *sender);
    virtual void navigateToParent(QObject *sender);
    virtual void showCurrentFolderInFinder(QObject *sender);
    virtual void openCurrentFolderInTerminal(QObject *sender);
    virtual void collectSelectedItem(QObject *sender);
    virtual void removeAllCollectedItems(QObject *sender);

    // Handlers installed by the owner.
    const std::function<void()> &showOverviewHandler() const { return showOverviewHandler_; }
    void setShowOverviewHandler(std::function<void()> handler) { showOverviewHandler_ = std::move(handler); }
    const std::function<void(const std::string &url)> &scanDroppedURLHandler() const { return scanDroppedURLHandler_; }
    void setScanDroppedURLHandler(std::function<void(const std::string &url)> handler)
    {
        scanDroppedURLHandler_ = std::move(handler);
    }
    const std::function<void(QVScanNodePtr root)> &snapshotDidChangeHandler() const { return snapshotDidChangeHandler_; }
    void setSnapshotDidChangeHandler(std::function<void(QVScanNodePtr root)> handler)
    {
        snapshotDidChangeHandler_ = std::move(handler);
    }

private:
    QVScanNodePtr rootNode_;
    QPointer<QWidget> view_;
    std::function<void()> showOverviewHandler_;
    std::function<void(const std::string &url)> scanDroppedURLHandler_;
    std::function<void(QVScanNodePtr root)> snapshotDidChangeHandler_;
};
