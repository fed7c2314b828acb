// Feeds arbitrary bytes through everything a legacy scan file goes
// through before it reaches the database writer: the property list
// readers, the keyed archive, the scan tree decoder and the companion.
// Any crash, hang, leak, sanitizer report, or a failure without an error
// is a finding.

#include "engine/legacy/QVKeyedArchive.h"
#include "engine/legacy/QVLegacyScanArchive.h"
#include "engine/legacy/QVPropertyListReader.h"
#include "engine/legacy/QVScanNodeArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void expectError(const QVError &error)
{
    if (error.isNull() || error.localizedDescription.isEmpty())
        std::abort();
}

// Every node is reachable from its parent, and knows that parent.
void walkTree(const QVScanNodePtr &root)
{
    std::vector<const QVScanNode *> stack{root.get()};
    while (!stack.empty()) {
        const QVScanNode *node = stack.back();
        stack.pop_back();
        (void)node->url();
        for (QVScanNode *child : node->storedChildren()) {
            if (child->parent() != node || (child->isAggregate() && child->size() == 0))
                std::abort();
            stack.push_back(child);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QVError error;
    const std::optional<QVPropertyListValue> plist = QVPropertyListReader::read(bytes, &error);
    if (!plist) {
        expectError(error);
        return 0;
    }
    QVScanNodePtr companionTarget = QVScanNode::create("/fuzz", true);
    QVLegacyScanArchive::applyCompanion(*plist, *companionTarget);

    const std::optional<QVKeyedArchive> archive = QVKeyedArchive::fromPropertyList(*plist, &error);
    if (!archive) {
        expectError(error);
        return 0;
    }
    const QVScanNodePtr root = QVScanNodeArchive::decode(*archive, &error, QVScanNodeArchiveLimits().maxTreeDepth);
    if (!root) {
        expectError(error);
        return 0;
    }
    walkTree(root);
    return 0;
}
