#pragma once
// The order a file browser shows names in: case-insensitive, digit runs
// compared by their value (file2 before file10), by the system's collation
// rules. Names that collate equal are ordered by their bytes, so the order
// is total and the same on every run.

#include <string_view>

class QLocale;

// <0, 0 or >0. Thread-safe.
int QVCompareNames(std::string_view a, std::string_view b);

// Whether QVCompareNames can order `name` against others of its kind from
// its weight table, without the system collator. A sort computes it once
// per name instead of at every comparison.
bool QVNameOrderedByTable(std::string_view name);

// QVCompareNames(a, b), given QVNameOrderedByTable() of each name: a
// name of its own, so that QVCompareNames stays one function to pass.
int QVCompareNamesGivenTable(std::string_view a, bool aByTable, std::string_view b, bool bByTable);

// The same order, always computed by the system collator. QVCompareNames
// answers ASCII names from a weight table learnt from that collator and
// must agree with this one on every pair.
int QVCompareNamesByCollator(std::string_view a, std::string_view b);

// Whether the collator's rules for ASCII passed the checks that let
// QVCompareNames answer ASCII names without it.
bool QVNameCollatorHasAsciiTable();

// Whether the same checks pass for the collation rules of `locale`: rules
// with contractions of ASCII letters (Czech "ch", Danish "aa") must fail.
bool QVNameCollatorAsciiTableFits(const QLocale &locale);
