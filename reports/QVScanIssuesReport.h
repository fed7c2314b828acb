#pragma once
// The Scan Issues report: the locations a scan could not read completely,
// each with the reason, as a visual table in recording order, under an
// orange card with their number.

#include "engine/QVScanIssue.h"
#include "reports/QVVisualTableReport.h"

#include <vector>

// The report for a scan root's issues (any number, none included).
QVVisualTableReport QVScanIssuesReport(const std::vector<QVScanIssue> &issues);
