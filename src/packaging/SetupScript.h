#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "core/PackageOptions.h"

// Writes setup.vbs, the script the package runs on the client: it copies the unpacked
// package to a fixed temporary folder (a marker file keeps a second run out), runs the
// suite's setup with the chosen options, configures the update locations with
// ConfigUpdate.exe for an unmanaged package, and cleans up. Passwords are written only
// as obscured tokens; every other value is written so that it cannot end the VBScript
// string it sits in.
class CSetupScript {
public:
    // Turns a password into the token the script carries.
    using TokenSource = std::function<std::wstring(const std::wstring& password)>;

    explicit CSetupScript(const PackageOptions& options);
    // With the tokens taken from `tokens` instead of obscured anew: the inspector's
    // options carry the tokens a package holds, and the script must come out as it was
    // written.
    CSetupScript(const PackageOptions& options, TokenSource tokens);

    // Writes setup.vbs into `workFolder` as a new file. 0, or the system error code; a
    // script that was not wholly written is not left behind.
    int WriteScript(const std::wstring& workFolder);

    // The script's bytes as WriteScript writes them; once per object, as WriteScript.
    std::string ScriptText();

    // The length of the command line the script runs the suite's setup with on the client,
    // counting the longest temporary folder path a client can have (the script's own
    // arguments, unknown here, not counted). Windows runs at most 32,767 characters.
    std::size_t SetupCommandLength() const;

private:
    void AppendSetupOptions(std::wstring& script);
    std::wstring ConfigUpdateCommand(const std::wstring& location, const std::wstring& userName,
                                     const std::wstring& password, const std::wstring& index);

    PackageOptions options;
    TokenSource tokens;
};
