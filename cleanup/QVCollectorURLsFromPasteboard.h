#pragma once
// What a drag onto the Delete Queue carries (its QMimeData: the
// "pasteboard" of the name). The queue's drop targets take
// two formats: file URLs (text/uri-list, from a file manager or from the
// browser's own list) and the scan-node format the browser's list writes
// beside them, which lists the dragged items' paths as bytes. A drag from
// the list carries each item in both, so the two are merged into one list.

#include <functional>
#include <string>
#include <vector>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;

// Called once per drop with the dropped paths in order; answers whether
// the queue took any of them.
using QVCollectorDropHandler = std::function<bool(const std::vector<std::string> &paths)>;
// Told true when a drag comes over a drop target, false when it leaves,
// ends or drops.
using QVCollectorDragStateHandler = std::function<void(bool active)>;

// The dragged items' paths: first those of the scan-node format in its
// order (a list of paths, or a single path; empty entries skipped, repeated
// ones kept), then the local file URLs whose standardized path is not
// already among them or among the file URLs before them. Never fails: a
// payload it cannot read adds nothing.
std::vector<std::string> QVCollectorURLsFromPasteboard(const QMimeData *data);

// Whether a drag carries either of the two formats.
bool QVCollectorCarriesItems(const QMimeData *data);

// Hands the dropped items to `handler` and gives its answer: false when
// there is no handler or nothing to hand over.
bool QVCollectorDeliverDrop(const QMimeData *data, const QVCollectorDropHandler &handler);

// How the queue's drop targets answer a drag entering or moving over them:
// one that carries items is taken as a copy, any other refused. Whether it
// was taken.
bool QVCollectorAnswerDrag(QDragMoveEvent *event);

// How they answer the drop: the items go to `handler`, and the drop is
// taken as a copy when it took any.
void QVCollectorAnswerDrop(QDropEvent *event, const QVCollectorDropHandler &handler);
