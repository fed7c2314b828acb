#pragma once
// Sorts a random-access range on several threads of a pool: the range is
// cut into pieces that are sorted at once, then merged pairwise, level by
// level. Ranges too small to gain from it are sorted on the calling thread.
// With a strict total order the result is the one std::sort gives. A merge
// needs room for its first half only.

#include "platform/QVParallelFor.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

inline constexpr size_t QVParallelSortThreshold = 65536;

// Merges the sorted runs [first, middle) and [middle, last): the first run
// moves aside and the two fill the range from its start, which never
// overtakes the unread part of the second run.
template <typename Iterator, typename Less>
void QVMergeSortedRuns(Iterator first, Iterator middle, Iterator last, Less less)
{
    using Value = typename std::iterator_traits<Iterator>::value_type;
    std::vector<Value> left(std::make_move_iterator(first), std::make_move_iterator(middle));
    auto from = left.begin();
    Iterator out = first;
    for (Iterator right = middle; from != left.end() && right != last; ++out) {
        if (less(*right, *from))
            *out = std::move(*right++);
        else
            *out = std::move(*from++);
    }
    std::move(from, left.end(), out);
}

template <typename Iterator, typename Less>
void QVParallelSort(Iterator first, Iterator last, Less less, size_t threads,
                    QVParallelFor::Dispatch dispatch = nullptr)
{
    const size_t count = size_t(last - first);
    if (threads <= 1 || count < QVParallelSortThreshold) {
        std::sort(first, last, less);
        return;
    }
    // The merges pair runs level by level, each level halving their count,
    // so the count of runs must be a power of two (doubled from 1 here):
    // otherwise a level would leave its last run unpaired and it would
    // never be merged in.
    size_t pieces = 1;
    while (pieces < threads)
        pieces *= 2;
    std::vector<size_t> bounds(pieces + 1);
    for (size_t piece = 0; piece <= pieces; ++piece)
        bounds[piece] = count * piece / pieces;
    QVParallelFor::run(
        pieces, threads, [&](size_t piece) { std::sort(first + bounds[piece], first + bounds[piece + 1], less); },
        dispatch);
    for (size_t width = 1; width < pieces; width *= 2) {
        QVParallelFor::run(
            pieces / (2 * width), threads,
            [&](size_t merge) {
                const size_t low = bounds[2 * merge * width];
                const size_t middle = bounds[2 * merge * width + width];
                const size_t high = bounds[2 * merge * width + 2 * width];
                QVMergeSortedRuns(first + low, first + middle, first + high, less);
            },
            dispatch);
    }
}
