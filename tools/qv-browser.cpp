// qv-browser: opens one scan in the scan browser, in a window of its own,
// without the overview: a folder is scanned as the application does, or a
// saved scan database is loaded. A developer tool for looking at the
// browser on a display (Xvfb included).
//
//   qv-browser PATH                 scan PATH and show it
//   qv-browser --load DB            show a saved scan
//   options: --enter NAME (repeatable: open that child of the folder shown),
//            --select NAME (select that row), --preview (preview the
//            selected row), --collect NAME (repeatable: put that child of
//            the folder shown in the Delete Queue), --open-queue (open the
//            queue's panel), --size WIDTHxHEIGHT

#include "appearance/QVApplicationStyle.h"
#include "browser/QVScanBrowserViewController.h"
#include "engine/store/QVScanStore.h"
#include "platform/QVOpenFileLimit.h"
#include "widgets/QVBrowserListModel.h"
#include "widgets/QVKeyTableView.h"

#include "tools/QVToolScan.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string path;
    std::string loadPath;
    std::vector<std::string> enter;
    std::string select;
    std::vector<std::string> collect;
    bool preview = false;
    bool openQueue = false;
    QSize size{1200, 780};
};


QVScanNodePtr load(const std::string &path)
{
    QVError error;
    std::shared_ptr<QVScanStore> store = QVScanStore::storeWithURL(path, &error);
    return store ? store->rootNode() : QVScanNodePtr();
}

int rowNamed(const QVBrowserListModel &model, const std::string &name)
{
    for (size_t row = 0; row < model.children().size(); ++row)
        if (model.children()[row]->nameView() == name)
            return int(row);
    return -1;
}

bool parse(int argc, char **argv, Options &options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--load" && hasValue)
            options.loadPath = argv[++i];
        else if (argument == "--enter" && hasValue)
            options.enter.push_back(argv[++i]);
        else if (argument == "--select" && hasValue)
            options.select = argv[++i];
        else if (argument == "--collect" && hasValue)
            options.collect.push_back(argv[++i]);
        else if (argument == "--preview")
            options.preview = true;
        else if (argument == "--open-queue")
            options.openQueue = true;
        else if (argument == "--size" && hasValue) {
            int width = 0, height = 0;
            if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2)
                return false;
            options.size = QSize(width, height);
        } else if (!argument.starts_with("--"))
            options.path = argument;
        else
            return false;
    }
    return !options.path.empty() || !options.loadPath.empty();
}

} // namespace

int main(int argc, char **argv)
{
    QVRaiseOpenFileLimit();
    QApplication application(argc, argv);
    QVApplyDarkAppearance();
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: qv-browser [--enter NAME]... [--select NAME] [--preview] [--collect NAME]... "
                             "[--open-queue] [--size WxH] (PATH | --load DB)\n");
        return 2;
    }
    const QVScanNodePtr root = options.loadPath.empty() ? QVToolScanFolder(options.path) : load(options.loadPath);
    if (!root) {
        std::fprintf(stderr, "qv-browser: nothing to show\n");
        return 1;
    }
    QVScanBrowserViewController browser(root);
    browser.setShowOverviewHandler([] { QApplication::quit(); });
    QWidget *view = browser.view();
    view->setWindowTitle(QStringLiteral("Quorvane"));
    view->resize(options.size);
    view->show();
    QTimer::singleShot(900, &browser, [&] {
        for (const std::string &name : options.enter) {
            const int row = rowNamed(*browser.listModel(), name);
            if (row >= 0)
                browser.navigateToNode(browser.listModel()->children()[size_t(row)], true);
        }
        const int row = options.select.empty() ? -1 : rowNamed(*browser.listModel(), options.select);
        if (row >= 0)
            browser.tableView()->selectRow(row);
        if (options.preview)
            browser.showQuickLook();
        for (const std::string &name : options.collect) {
            const int collected = rowNamed(*browser.listModel(), name);
            if (collected >= 0)
                browser.collectURL(browser.listModel()->children()[size_t(collected)]->url());
        }
        if (options.openQueue)
            browser.toggleCollector();
    });
    return QApplication::exec();
}
