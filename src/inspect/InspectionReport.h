#pragma once

#include <string>

#include "inspect/IntuneWinInspection.h"
#include "inspect/PackageInspection.h"

// The report for people: one section per part of the package.
std::string ReportText(const PackageReport& report);

// The same facts as one JSON object, for scripts.
std::string ReportJson(const PackageReport& report);

// Intune content for people: the content's checks, the upload description's facts, then
// the package inside as ReportText gives it, with one result for all of it.
std::string IntuneWinReportText(const IntuneWinReport& report);

// The same as one JSON object: "intunewin", "deployment", "package" (the object ReportJson
// gives, or null), "inOrder" and "problems".
std::string IntuneWinReportJson(const IntuneWinReport& report);
