// Measures the per-name work of a scan: ordering names (the ASCII table
// against the collator it was learnt from) and testing exclusion rules.
//
//   qv-bench-names [count]     (default 1,000,000 names)

#include "engine/QVExclusionRules.h"
#include "platform/QVNameCollator.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Time since `start` on the steady clock, in seconds, so a change of the wall clock cannot skew
// the figures.
double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// File names of the kinds a disk holds: numbered photos and logs, source
// files, dotfiles, version-numbered libraries; with `accented`, one stem in
// twelve is not ASCII.
std::vector<std::string> makeNames(size_t count, unsigned seed, bool accented)
{
    // The stem list is built per call because one entry depends on `accented`. With the same seed,
    // both of main's lists draw the same random sequence, so the mixed names differ from the ASCII
    // ones only in that stem, one pick in twelve.
    const char *const stems[] = {"IMG_", "file", "Report ", "libfoo.so.", "node_modules", ".cache",
                                 "Screenshot 2024-05-", "track", "README", "build-",
                                 accented ? "café " : "cafe ", "data_"};
    // The empty entry leaves a name without an extension.
    static const char *const extensions[] = {".JPG", ".txt", ".log", "", ".cpp", ".h", ".json", ".tar.gz"};
    std::mt19937 random(seed);
    // Uniform in 0 to n - 1, so `n` must be at least 1.
    auto pick = [&](size_t n) { return size_t(std::uniform_int_distribution<size_t>(0, n - 1)(random)); };
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t k = 0; k < count; ++k) {
        std::string name = stems[pick(std::size(stems))];
        // Two names in three get a number, half of them below 100 and half below 100,000; for
        // example "IMG_" with 4821 and ".JPG" gives "IMG_4821.JPG".
        if (pick(3) != 0)
            name += std::to_string(pick(pick(2) ? 100 : 100000));
        // One name in four gets a single letter, lower or upper case with equal odds.
        if (pick(4) == 0)
            name += char(pick(2) ? 'a' + pick(26) : 'A' + pick(26));
        name += extensions[pick(std::size(extensions))];
        names.push_back(std::move(name));
    }
    return names;
}

template <typename Compare>
void measureOrdering(const char *label, const std::vector<std::string> &names, Compare compare)
{
    // Neighbouring pairs: one comparison each.
    Clock::time_point start = Clock::now();
    // Summing the results keeps the loop's work in use and lets runs be compared by the printed
    // value.
    long long checksum = 0;
    for (size_t k = 1; k < names.size(); ++k)
        checksum += compare(names[k - 1], names[k]);
    const double pairSeconds = secondsSince(start);

    // A copy, so each measure sorts the same unsorted order.
    std::vector<std::string> sorted = names;
    start = Clock::now();
    std::sort(sorted.begin(), sorted.end(),
              [&](const std::string &a, const std::string &b) { return compare(a, b) < 0; });
    const double sortSeconds = secondsSince(start);
    std::printf("%-24s %7.1f ns/compare   sort of %zu names: %7.3f s   (checksum %lld)\n", label,
                pairSeconds * 1e9 / double(names.size() - 1), names.size(), sortSeconds, checksum);
}

void measureExclusion(const std::vector<std::string> &names)
{
    std::vector<std::string> paths;
    paths.reserve(names.size());
    // Names are spread over 50 project folders; for example name 51 goes below "app1/src".
    for (size_t k = 0; k < names.size(); ++k)
        paths.push_back("/home/user/Projects/app" + std::to_string(k % 50) + "/src/" + names[k]);
    const QVExclusionRules rules({"~/Library/Caches", "/home/user/.cache"},
                                 {"*.log", "Projects/*/build", "node_modules"});
    const Clock::time_point start = Clock::now();
    size_t excluded = 0;
    // Every path is tested against "/home/user" as the home folder.
    for (const std::string &path : paths)
        excluded += rules.isExcluded(path, "/home/user") ? 1 : 0;
    const double seconds = secondsSince(start);
    std::printf("%-24s %7.1f ns/item      (%zu of %zu excluded)\n", "exclusion rules", seconds * 1e9 / double(paths.size()),
                excluded, paths.size());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Without an argument, one million names are made; text `strtoull` cannot read gives 0.
    const size_t count = argc > 1 ? size_t(std::strtoull(argv[1], nullptr, 10)) : 1000000;
    const std::vector<std::string> names = makeNames(count, 1, false);
    const std::vector<std::string> mixed = makeNames(count, 1, true);

    Clock::time_point start = Clock::now();
    // The time printed covers this call alone.
    const bool table = QVNameCollatorHasAsciiTable();
    std::printf("ASCII table %s, learnt in %.1f ms\n", table ? "in use" : "NOT in use", secondsSince(start) * 1e3);

    std::printf("ASCII names:\n");
    // Each comparison is run on both lists, so the ASCII table's gain shows with and without
    // accented names.
    measureOrdering("  with the ASCII table", names, QVCompareNames);
    measureOrdering("  collator only", names, QVCompareNamesByCollator);
    std::printf("Names, one in twelve accented:\n");
    measureOrdering("  with the ASCII table", mixed, QVCompareNames);
    measureOrdering("  collator only", mixed, QVCompareNamesByCollator);
    measureExclusion(names);
    return 0;
}
