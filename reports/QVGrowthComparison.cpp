/*
 * Compares one folder with its earlier version child by child. QVGrowthChild::of gives each child
 * a key. QVCompareGrowth pairs the children now and then by that key, makes a row for every pair
 * whose size differs and totals what was added and removed. It then sorts and trims the rows and
 * formats the net change, the time span and, for a growing volume root, the days until full. Sizes
 * are unsigned and changes signed, so the helpers clamp differences and take magnitudes without
 * overflow.
 */
#include "reports/QVGrowthComparison.h"

#include "appearance/QVFormatByteCount.h"
#include "appearance/QVFormatNumber.h"
#include "appearance/QVLocalizedCount.h"
#include "platform/QVNameCollator.h"
#include "platform/QVPath.h"
#include "widgets/QVShownName.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

const QString emDash = QStringLiteral("\u2014");
const QString minusSign = QStringLiteral("\u2212");
constexpr double secondsPerDay = 86400;
// A projection of 36500 days or more is left out of the detail.
constexpr double projectionLimitDays = 36500;

// Either side may be null: no `now` means the child went, and no `then` means it appeared.
struct Pair {
    const QVGrowthChild *now = nullptr;
    const QVGrowthChild *then = nullptr;
};

// A later child with the same key replaces an earlier one.
void addChildren(std::map<std::string, Pair> &pairs, const std::vector<QVGrowthChild> &children, bool now)
{
    for (const QVGrowthChild &child : children) {
        // operator[] creates an empty pair for a new key, so a key found in only one list keeps
        // the other side null.
        Pair &pair = pairs[child.key];
        (now ? pair.now : pair.then) = &child;
    }
}

QString signedBytes(int64_t delta)
{
    // Negating delta + 1 avoids overflow at INT64_MIN. For example, delta −5 becomes 4, plus 1
    // gives 5.
    const uint64_t magnitude = delta < 0 ? uint64_t(-(delta + 1)) + 1 : uint64_t(delta);
    return (delta > 0 ? QStringLiteral("+") : minusSign) + QVFormatByteCount(magnitude);
}

QString locationName(const QVGrowthChild &child)
{
    std::string name = child.name;
    // A child with no name takes the last component of its key's path, which is the text before
    // the first NUL. A plain path key has no NUL, so npos keeps the whole key.
    if (name.empty())
        name = QVLastPathComponent(child.key.substr(0, child.key.find('\0')));
    return QVShownPath(name);
}

QVGrowthRow rowOf(const Pair &pair, int64_t delta)
{
    // The child now supplies the name and node. A child that went falls back to the earlier one,
    // whose node is null because baselines are built without nodes.
    const QVGrowthChild &named = pair.now ? *pair.now : *pair.then;
    QVGrowthRow row;
    row.location = locationName(named);
    row.previous = pair.then ? QVFormatByteCount(pair.then->size) : emDash;
    row.current = pair.now ? QVFormatByteCount(pair.now->size) : emDash;
    row.change = signedBytes(delta);
    row.delta = delta;
    row.node = named.node;
    row.present = pair.now && pair.now->queueable && pair.now->node;
    return row;
}

int64_t difference(uint64_t now, uint64_t then)
{
    // Clamped to INT64_MAX either way. For example, now 10 and then 3 give +7, while now 3 and
    // then 10 give −7.
    return now >= then ? int64_t(std::min<uint64_t>(now - then, INT64_MAX)) : -int64_t(std::min<uint64_t>(then - now, INT64_MAX));
}

uint64_t magnitude(int64_t value)
{
    return value < 0 ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
}

} // namespace

QVGrowthChild QVGrowthChild::of(const QVScanNodePtr &child, bool keepNode)
{
    QVGrowthChild made;
    const std::string path = QVStandardizePath(child->url());
    made.name = child->name();
    made.size = child->size();
    const bool synthetic = child->isAggregate() || child->isVirtualNode();
    // A NUL cannot occur in a path, so these keys never equal a real path's key. Virtual items
    // also carry their name, so several in one folder stay apart.
    if (path.empty())
        made.key = std::string(1, '\0') + made.name;
    else if (child->isAggregate())
        made.key = path + std::string(1, '\0') + "group";
    else if (child->isVirtualNode())
        made.key = path + std::string(1, '\0') + "virtual:" + made.name;
    else
        made.key = path;
    if (keepNode) {
        made.node = child;
        made.queueable = !synthetic && !path.empty();
    }
    return made;
}

std::optional<QString> QVGrowthSpanText(const std::optional<double> &now, const std::optional<double> &then)
{
    if (!now || !then)
        return std::nullopt;
    const double span = *now - *then;
    // 259200 seconds gives "3.0 days", and 18000 gives "5.0 hours". A negative span shows as 0.0
    // hours.
    if (span >= secondsPerDay)
        return QVFormatFixed(span / secondsPerDay, 1) + QStringLiteral(" days");
    return QVFormatFixed(std::max(0.0, span / 3600), 1) + QStringLiteral(" hours");
}

QVGrowthComparison QVCompareGrowth(const QVGrowthFolder &now, const QVGrowthFolder &then)
{
    QVGrowthComparison comparison;
    std::map<std::string, Pair> pairs;
    addChildren(pairs, then.children, false);
    // Earlier children are added first and children now second, so both fill the same entry. A
    // repeated key within one list keeps the later child.
    addChildren(pairs, now.children, true);
    for (const auto &[key, pair] : pairs) {
        // A missing side counts as size 0, so a new child's whole size is added and a gone child's
        // whole size is removed. A zero delta adds nothing and makes no row.
        const int64_t delta = difference(pair.now ? pair.now->size : 0, pair.then ? pair.then->size : 0);
        if (delta > 0)
            comparison.added += uint64_t(delta);
        else
            comparison.removed += magnitude(delta);
        if (delta != 0)
            comparison.rows.push_back(rowOf(pair, delta));
    }
    // Largest magnitude first, whether growth or shrinkage. A +10 MB row and a −10 MB row tie and
    // are ordered by collated name.
    std::sort(comparison.rows.begin(), comparison.rows.end(), [](const QVGrowthRow &a, const QVGrowthRow &b) {
        if (magnitude(a.delta) != magnitude(b.delta))
            return magnitude(a.delta) > magnitude(b.delta);
        const QByteArray nameA = a.location.toUtf8();
        const QByteArray nameB = b.location.toUtf8();
        return QVCompareNames({nameA.constData(), size_t(nameA.size())}, {nameB.constData(), size_t(nameB.size())}) < 0;
    });
    // The totals were summed before trimming, so they still cover rows beyond the limit. The
    // detail's count is of the rows kept.
    if (comparison.rows.size() > QVGrowthRowLimit)
        comparison.rows.resize(QVGrowthRowLimit);

    comparison.net = difference(now.size, then.size);
    comparison.tone = comparison.net > 0 ? QVGrowthTone::Grew
                    : comparison.net < 0 ? QVGrowthTone::Shrank
                                         : QVGrowthTone::Unchanged;
    // A zero net is formatted without a sign.
    comparison.netText = comparison.net == 0 ? QVFormatByteAmount(0) : signedBytes(comparison.net);

    const std::optional<QString> span = QVGrowthSpanText(now.scanDate, then.scanDate);
    comparison.detail = QStringLiteral("%1 \u2022 %2 %3")
                            .arg(span ? QStringLiteral("Compared over ") + *span
                                      : QStringLiteral("Compared with a scan without a date"))
                            .arg(comparison.rows.size())
                            .arg(QVNounForCount(comparison.rows.size(), "changed location", "changed locations"));
    // The projection needs both dates, a net growth, a volume root and known free space. For
    // example, 10 GB over 5 days is 2 GB a day, so 100 GB free gives "about 50 days".
    if (span && comparison.net > 0 && now.isVolumeRoot && now.volumeFreeSpace != 0) {
        const double seconds = *now.scanDate - *then.scanDate;
        // Guards against a zero or negative span, which would make the rate infinite or negative.
        if (seconds > 0) {
            const double rate = double(comparison.net) / (seconds / secondsPerDay);
            const double daysLeft = double(now.volumeFreeSpace) / rate;
            if (std::isfinite(daysLeft) && daysLeft < projectionLimitDays)
                comparison.detail += QStringLiteral(" \u2022 about %1 days until full at this rate")
                                         .arg(QVFormatFixed(daysLeft, 0));
        }
    }
    return comparison;
}
