#pragma once
// Skipping a test for want of something the machine lacks: root, a tmpfs or
// a loop-mounted file system, a mount namespace, a session bus, a program
// that tools/install-deps.sh installs. Where they are all promised (CI=true:
// the packages installed, the tests run as root) such a skip would pass a
// test that checked nothing, so there it fails, with its reason.
//
//     if (!mount)
//         QV_SKIP_WITHOUT_FACILITY() << whyNot;
//
// A skip for any other reason (the build leaves out what the test
// measures, as the sanitizers replace the allocator) stays GTEST_SKIP.

#include <gtest/gtest.h>

namespace qvtest {

// Whether every facility the tests use must be present: CI=true.
bool facilitiesPromised();

// What QV_SKIP_WITHOUT_FACILITY reports: a skip, or under CI=true a failure.
::testing::TestPartResult::Type missingFacilityOutcome();
const char *missingFacilityHeading();

} // namespace qvtest

// Ends the test (or the SetUp or helper it is used in) as GTEST_SKIP does;
// the reason is streamed after it.
#define QV_SKIP_WITHOUT_FACILITY() \
    return GTEST_MESSAGE_(::qvtest::missingFacilityHeading(), ::qvtest::missingFacilityOutcome())
