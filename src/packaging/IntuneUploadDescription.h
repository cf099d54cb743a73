#pragma once

#include <optional>
#include <string>

class PackageOptions;

// The upload description of the Intune app that holds the package `packageName`: the JSON
// body Microsoft Graph takes to create a Win32 app (win32LobApp), from the options and the
// administrator's facts in them, with the defaults where they give none. It names files and
// commands only: no password, key or token of any kind goes into it. Nothing, with the
// reason in `problem`, when the options' detection rule does not parse.
std::optional<std::string> IntuneUploadDescription(const PackageOptions& options, const std::wstring& packageName,
                                                   std::wstring* problem);

// The command line Intune starts the setup file with: its name, between double quotes when
// it holds a blank.
std::wstring IntuneInstallCommand(const std::wstring& setupName);
