#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/PackageOptions.h"
#include "inspect/SetupScriptReading.h"

// The package options a client script carries, read back from the programs it runs: the
// setup switches and the configuration tool's runs. The password fields hold the obscured
// tokens found, never a password.
struct ScriptOptions {
    std::optional<PackageOptions> options;
    std::string problem;
};

ScriptOptions ReadScriptOptions(const ScriptFacts& facts);

// The script halvex writes for these options, with the tokens they hold written as they are.
std::string RewrittenScript(const PackageOptions& options);

// Where `found` differs from `expected`, line by line: nothing when they are the same bytes.
std::optional<std::string> TextDifference(std::string_view found, std::string_view expected);
