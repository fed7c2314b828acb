#pragma once
// The content of the Scan History window: the retained scans (the History
// folder's scan databases), newest first, read from their metadata in the
// background the first time the view is shown. The presenter builds the
// window, shows this controller's view in it and ends it in closeHandler.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QTreeWidget;
class QWidget;

class QVScanHistoryViewController : public QObject {
    Q_OBJECT
public:
    // One retained scan as listed.
    struct Entry {
        std::string url;
        std::string locationPath;
        std::string locationName;
        double scanDate = 0;
        uint64_t logicalSize = 0;
    };

    // An empty scope path lists every location's scans; otherwise only
    // those of that location (compared after standardizing), under its name.
    QVScanHistoryViewController(const std::optional<std::string> &scopePath, const std::optional<QString> &scopeName,
                                const std::optional<std::string> &currentScanURL,
                                std::optional<double> currentScanDate, QObject *parent = nullptr);
    ~QVScanHistoryViewController() override;

    QWidget *view();
    QString subtitle() const;
    const std::vector<Entry> &entries() const { return entries_; }
    bool hasLoaded() const { return loaded_; }

    // Run by the close action, which does nothing else.
    const std::function<void()> &closeHandler() const { return closeHandler_; }
    void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }
    void close(QObject *sender);

    // The retained scans of `historyDirectory`, newest first; with a scope,
    // only that location's.
    static std::vector<Entry> retainedScans(const std::string &historyDirectory, const std::string &scopePath);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildView();
    void loadEntries();
    void showEntries(std::vector<Entry> entries);

    std::string scopePath_;
    QString scopeName_;
    std::optional<std::string> currentScanURL_;
    std::optional<double> currentScanDate_;
    QPointer<QWidget> view_;
    QTreeWidget *list_ = nullptr;
    std::vector<Entry> entries_;
    bool loadStarted_ = false;
    bool loaded_ = false;
    std::function<void()> closeHandler_;
};
