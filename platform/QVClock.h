#pragma once
// The wall clock as the program stores dates: seconds since 1970-01-01 UTC,
// with the fraction.

double QVSecondsSince1970();
