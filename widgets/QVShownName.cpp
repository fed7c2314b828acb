/*
 * Builds the text that lists show for a node or a path: the bytes decoded for display with their
 * control characters made visible; a nameless node shows the last component of its path.
 */
#include "widgets/QVShownName.h"

#include "engine/QVScanNode.h"
#include "platform/QVPath.h"
#include "platform/gui/QVPlainText.h"

QString QVShownName(const QVScanNode &node)
{
    if (!node.nameView().empty())
        return QVShownPath(node.nameView());
    return QVShownPath(QVLastPathComponent(node.url()));
}

QString QVShownPath(std::string_view path)
{
    return QVVisibleText(QVDisplayString(path));
}
