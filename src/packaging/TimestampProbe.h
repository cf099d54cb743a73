#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "packaging/PreflightProblem.h"

// Asks the RFC 3161 time-stamp server at `url` (http or https) for a stamp of a throw-away
// digest, as the signer will ask for the package's, and waits at most `bound` for the whole
// exchange. Nothing when it answers with a time stamp it granted; else why not. Touches
// neither the log nor any progress: it may run on a thread of its own.
std::optional<PreflightProblem> ProbeTimestampServer(const std::wstring& url, std::chrono::seconds bound);
