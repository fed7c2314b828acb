#pragma once
// What the sunburst chart tells its owner (the browser), on the main thread.

#include "engine/QVScanNode.h"

class QVSunburstViewDelegate {
public:
    virtual ~QVSunburstViewDelegate() = default;
    // The user clicked a segment; the chart has already selected its node.
    virtual void sunburstDidChooseNode(const QVScanNodePtr &node) = 0;
    // The user clicked the centre disc while the root has a parent.
    virtual void sunburstDidRequestParent() = 0;
    // The pointer has rested 1.0 s on a segment (its node), or a preview
    // that was shown has ended (null).
    virtual void sunburstDidPreviewNode(const QVScanNodePtr &node) = 0;
};
