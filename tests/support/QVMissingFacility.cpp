/*
 * Decides from the CI environment variable whether a missing facility skips a test or fails it.
 * Only the exact value "true" makes it a fatal failure with a heading; otherwise the heading is
 * empty.
 */
#include "support/QVMissingFacility.h"

#include <cstdlib>
#include <cstring>

namespace qvtest {

bool facilitiesPromised()
{
    const char *ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

::testing::TestPartResult::Type missingFacilityOutcome()
{
    return facilitiesPromised() ? ::testing::TestPartResult::kFatalFailure : ::testing::TestPartResult::kSkip;
}

const char *missingFacilityHeading()
{
    return facilitiesPromised() ? "Under CI=true the machine must provide what this test needs; it lacks it:" : "";
}

} // namespace qvtest
