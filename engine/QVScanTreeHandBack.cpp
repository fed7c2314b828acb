#include "engine/QVScanTreeHandBack.h"

#include "engine/QVReleasedElsewhere.h"
#include "platform/QVDispatch.h"

#include <QCoreApplication>
#include <QThread>

namespace {
thread_local QVScanTreeHandBack *innermost = nullptr;

// On the main thread: cuts the nodes something still holds loose, then
// sends the rest back to the pool, where nobody can see it go.
void cutLooseAndReleaseElsewhere(QVScanNodeList &trees)
{
    for (QVScanNodePtr &tree : trees) {
        tree->detachHeldDescendants();
        QVReleaseElsewhere(std::move(tree));
    }
}
} // namespace

QVScanTreeHandBack::QVScanTreeHandBack() : outer_(innermost)
{
    innermost = this;
}

// Takes apart here each kept tree nobody else can see, and hands the others
// to the main thread. Once the application object is going its pending
// callbacks are dropped unrun, and nothing holds nodes any more: then
// every tree goes here.
QVScanTreeHandBack::~QVScanTreeHandBack()
{
    innermost = outer_;
    QVScanNodeList mainThreadTrees;
    for (QVScanNodePtr &tree : kept_) {
        if (tree->isTreeUniquelyReferenced())
            tree = nullptr;
        else
            mainThreadTrees.push_back(std::move(tree));
    }
    kept_.clear();
    if (mainThreadTrees.empty())
        return;
    const QCoreApplication *app = QCoreApplication::instance();
    if (!app || QCoreApplication::closingDown() || QThread::currentThread() == app->thread()) {
        mainThreadTrees.clear();
        return;
    }
    QVDispatchMain([trees = std::move(mainThreadTrees)]() mutable { cutLooseAndReleaseElsewhere(trees); });
}

QVScanTreeHandBack *QVScanTreeHandBack::current()
{
    return innermost;
}

void QVScanTreeHandBack::keep(QVScanNode *top)
{
    kept_.push_back(QVScanNodePtr(top));
}
