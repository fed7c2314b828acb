// qv-sunburst-shot: scans a folder as the application does and saves the
// sunburst chart of the result twice, drawn offscreen: at rest, and in the
// middle of the zoom into its largest subfolder. A developer tool for
// looking at the chart without a display.
//
//   qv-sunburst-shot FOLDER REST.png ZOOM.png [WIDTH HEIGHT]

#include "appearance/QVColors.h"
#include "browser/sunburst/QVSunburstManualClock.h"
#include "browser/sunburst/QVSunburstView.h"
#include "platform/QVOpenFileLimit.h"
#include "platform/gui/QVReduceMotion.h"
#include "tools/QVToolScan.h"

#include <QApplication>
#include <QPixmap>

#include <chrono>
#include <cstdio>
#include <thread>
#include <string>

namespace {


// The largest child that is a folder of its own (not a group), if any.
QVScanNodePtr largestFolder(const QVScanNode &root)
{
    for (const QVScanNodePtr &child : root.children())
        if (child->isDirectory() && !child->isAggregate() && !child->children().empty())
            return child;
    return nullptr;
}

// The picture at rest of a crowded chart is drawn off the main thread:
// wait for it before saving.
QPixmap settledGrab(QVSunburstView &view)
{
    (void)view.grab();
    while (view.isRenderingStaticChart())
        {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return view.grab();
}

} // namespace

int main(int argc, char **argv)
{
    QVRaiseOpenFileLimit();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4 && argc != 6) {
        std::fprintf(stderr, "usage: qv-sunburst-shot FOLDER REST.png ZOOM.png [WIDTH HEIGHT]\n");
        return 2;
    }
    QApplication::setPalette(QVDarkPalette());
    QVSetReduceMotionOverride(false);
    const QVScanNodePtr root = QVToolScanFolder(argv[1]);
    if (!root) {
        std::fprintf(stderr, "qv-sunburst-shot: the scan of %s did not complete\n", argv[1]);
        return 1;
    }

    QVSunburstView view;
    auto manual = std::make_unique<QVSunburstManualClock>();
    QVSunburstManualClock *clock = manual.get();
    view.setClock(std::move(manual));
    view.resize(argc == 6 ? std::atoi(argv[4]) : 900, argc == 6 ? std::atoi(argv[5]) : 640);
    view.setRootNode(root);
    view.show();
    if (!settledGrab(view).save(QString::fromLocal8Bit(argv[2]))) {
        std::fprintf(stderr, "qv-sunburst-shot: cannot write %s\n", argv[2]);
        return 1;
    }

    const QVScanNodePtr target = largestFolder(*root);
    if (!target) {
        std::fprintf(stderr, "qv-sunburst-shot: %s has no subfolder to zoom into\n", argv[1]);
        return 1;
    }
    view.setRootNode(target, true);
    clock->advance(0.68 * 0.6); // the middle of the zoom's movement
    if (!view.grab().save(QString::fromLocal8Bit(argv[3]))) {
        std::fprintf(stderr, "qv-sunburst-shot: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("segments at rest: %zu, zoomed into %s\n", view.segments().size(), target->name().c_str());
    return 0;
}
