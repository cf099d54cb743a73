#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class CLogging;

// The files an administrator supplies for every package, the installer module and the
// configuration tool, are looked for in the configuration folder of an installed program
// first, then beside the program: the administrator's own files win over the shipped ones,
// and a package upgrade, which replaces what is beside the program, never touches them.

// The configuration folder that belongs to a program installed as <prefix>/lib/halvex:
// <prefix>/etc/halvex, except that a prefix named "usr" keeps it beside itself
// (/usr -> /etc/halvex, <root>/usr -> <root>/etc/halvex). Nothing for a program outside
// that layout, such as one run from its build folder.
std::optional<std::wstring> AdminConfigFolder(const std::wstring& programFolder);

// Every place the installer module 7zSD.sfx is looked for, in order.
std::vector<std::wstring> InstallerModulePlaces(const std::wstring& programFolder);
// Every place ConfigUpdate.exe is looked for, in order.
std::vector<std::wstring> ConfigToolPlaces(const std::wstring& programFolder);

// Which of the administrator's files a place holds: it says how large the file may be.
enum class AdminFileKind { InstallerModule, ConfigTool };

// The most bytes each may hold: a module is read whole into memory.
inline constexpr std::uint64_t kMaxInstallerModuleSize = 16 << 20;
inline constexpr std::uint64_t kMaxConfigToolSize = 256 << 20;

// Why the override at `path` may not be used, or nothing when it may: it must be a regular
// file, opened without following a link, of root or this user, that no one else may write
// to, in a folder of the same kind (Platform::OpenTrustedFile), and a Windows program (an MZ
// header whose PE signature is in the file) of at most the kind's size.
std::optional<std::wstring> AdminOverrideProblem(const std::wstring& path, AdminFileKind kind);

// Where a run takes an administrator's file from: the first override there is, when it
// may be used; else the place beside the program (the last place). An override that is
// there but may not be used is the run's failure, never passed over for the next place.
struct AdminFileChoice {
    std::wstring path;
    // The override that was meant to win and why it may not be used; empty when none.
    std::wstring refused;
    std::wstring problem;
    // The places before `path` that hold no file.
    std::vector<std::wstring> missing;
};
AdminFileChoice ChooseAdminFile(const std::vector<std::wstring>& places, AdminFileKind kind);

// ChooseAdminFile, named in the log: the place chosen, each override not there, or the
// refused override with its reason, which is then the run's failure (nothing, and the line
// logged in `refusal` when given). When no place holds the file, logs `what` with each place
// looked at and answers the last place, so the step that reads it fails there as it always has.
std::optional<std::wstring> FindAdminFile(const std::vector<std::wstring>& places, AdminFileKind kind, const char* what,
                                          CLogging& log, std::wstring* refusal = nullptr);
