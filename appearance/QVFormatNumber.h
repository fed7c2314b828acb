#pragma once
// Numbers with a fixed count of decimals ("%.1f" of C's printf) for the
// figures the reports show (percentages, days, hours): rounded as printf
// rounds the exact binary value, half to even on exact ties, and written
// with a decimal point in every locale. Safe to call from any thread.

#include <QString>

// `value` with `decimals` decimals (0 to 17): 1.25 with 1 is "1.2", 0.05
// is "0.1", 1e-9 is "0.0", 12.5 with 0 is "12".
QString QVFormatFixed(double value, int decimals);
