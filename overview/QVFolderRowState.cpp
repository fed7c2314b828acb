/*
 * Turns a folder's facts into what its row shows. `make` takes the name from the result, else from
 * the path, and picks the status line through `statusFor`. It formats the size and chooses the
 * button title and its enabled state through `titleFor`, with a running scan overriding a
 * user-started check.
 */
#include "overview/QVFolderRowState.h"

#include "appearance/QVColors.h"
#include "appearance/QVFormatByteCount.h"
#include "platform/QVPath.h"

// Checking a stale or undated result still says "checking for changes…", but in orange rather than
// grey.
QVFolderRowState::Status QVFolderRowState::statusFor(bool scanning, bool checking, bool stale, bool undated)
{
    if (scanning)
        return {QStringLiteral("Scanning\u2026"), QVSystemBlueColor()};
    if (checking)
        return {QStringLiteral("checking for changes\u2026"),
                (stale || undated) ? QVSystemOrangeColor() : QVSecondaryTextColor()};
    if (stale || undated)
        return {QStringLiteral("Rescan recommended"), QVSystemOrangeColor()};
    return {QStringLiteral("local folder"), QVSecondaryTextColor()};
}

QString QVFolderRowState::titleFor(bool scanning, bool userChecking, bool hasResult)
{
    if (scanning)
        return QStringLiteral("Cancel");
    // A check the user started shows "Checking…" in place of View or Scan.
    if (userChecking)
        return QStringLiteral("Checking\u2026");
    return hasResult ? QStringLiteral("View") : QStringLiteral("Scan");
}

QVFolderRowState QVFolderRowState::make(const Facts &facts)
{
    QVFolderRowState state;
    state.path = facts.path;
    state.root = facts.root;
    const QVScanNodePtr &root = facts.root;
    // The result's own name, else the folder's.
    if (root && !root->nameView().empty()) {
        state.name = QVDisplayString(root->name());
    } else {
        const std::string last = QVLastPathComponent(facts.path);
        state.name = QVDisplayString(last.empty() ? facts.path : last);
    }
    // Only an existing result can be undated. A folder with no result is never flagged as undated.
    const bool undated = root && !root->scanDate();
    state.status = statusFor(facts.scanning, facts.checking, facts.stale, undated);
    // Blank without a result. A zero-byte result says "empty" rather than a formatted zero.
    state.sizeText = root ? (root->size() == 0 ? QStringLiteral("empty") : QVFormatByteCount(root->size())) : QString();
    // A scan overrides a user check, so the button then reads Cancel and stays enabled.
    const bool userChecking = !facts.scanning && facts.userChecking;
    state.title = titleFor(facts.scanning, userChecking, root != nullptr);
    state.buttonEnabled = !userChecking;
    state.starred = facts.starred;
    state.scanning = facts.scanning;
    return state;
}
