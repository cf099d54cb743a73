#include "packaging/AdminFiles.h"

#include <cerrno>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>

#include "platform/TextConversion.h"
#include "platform/TrustedPlace.h"

namespace fs = boost::filesystem;

namespace {

// The installed program's folder below its prefix; the install rules use the same text.
constexpr const char* kProgramSubfolder = HALVEX_PROGRAM_SUBFOLDER;

}  // namespace

std::optional<std::wstring> AdminConfigFolder(const std::wstring& programFolder)
{
    fs::path prefix(programFolder);
    const fs::path subfolder(kProgramSubfolder);
    for (auto part = subfolder.end(); part != subfolder.begin();) {
        --part;
        if (prefix.filename() != *part)
            return std::nullopt;
        prefix = prefix.parent_path();
    }
    if (prefix.empty())
        return std::nullopt;
    const fs::path root = prefix.filename() == "usr" ? prefix.parent_path() : prefix;
    return (root / "etc/halvex").wstring();
}

std::vector<std::wstring> InstallerModulePlaces(const std::wstring& programFolder)
{
    std::vector<std::wstring> places;
    if (const auto config = AdminConfigFolder(programFolder))
        places.push_back(*config + L"/7zSD.sfx");
    places.push_back(programFolder + L"/7za/7zSD.sfx");
    return places;
}

std::vector<std::wstring> ConfigToolPlaces(const std::wstring& programFolder)
{
    std::vector<std::wstring> places;
    if (const auto config = AdminConfigFolder(programFolder))
        places.push_back(*config + L"/ConfigUpdate.exe");
    places.push_back(programFolder + L"/ConfigUpdate.exe");
    return places;
}

std::optional<std::wstring> AdminOverrideProblem(const std::wstring& path, AdminFileKind kind)
{
    const fs::path place(path);
    const Platform::TrustedFile file = Platform::OpenTrustedFile(
        Platform::NarrowHostText(place.parent_path().wstring()), Platform::NarrowHostText(place.filename().wstring()));
    if (!file.reason.empty())
        return Platform::WidenHostText(file.reason);
    const std::uint64_t limit = kind == AdminFileKind::InstallerModule ? kMaxInstallerModuleSize : kMaxConfigToolSize;
    if (file.size > limit)
        return path + L": it holds " + std::to_wstring(file.size) + L" bytes, more than the " + std::to_wstring(limit) +
               L" a Windows program of its kind may";
    // The DOS header names where the PE header is; both must be in the file.
    const std::string dosHeader = Platform::ReadAt(file.file.Get(), 0, 64);
    std::uint64_t peOffset = 0;
    if (dosHeader.size() == 64 && dosHeader.starts_with("MZ"))
        for (int i = 3; i >= 0; --i)
            peOffset = peOffset << 8 | static_cast<unsigned char>(dosHeader[0x3C + i]);
    if (peOffset < 64 || peOffset + 24 > file.size ||
        Platform::ReadAt(file.file.Get(), peOffset, 4) != std::string_view("PE\0\0", 4))
        return path + L": it is not a Windows program (no MZ header with a PE signature)";
    return std::nullopt;
}

AdminFileChoice ChooseAdminFile(const std::vector<std::wstring>& places, AdminFileKind kind)
{
    AdminFileChoice choice;
    for (std::size_t i = 0; i + 1 < places.size(); ++i) {
        boost::system::error_code error;
        if (fs::symlink_status(places[i], error).type() == fs::file_not_found) {
            choice.missing.push_back(places[i]);
            continue;
        }
        choice.path = places[i];
        if (auto problem = AdminOverrideProblem(places[i], kind)) {
            choice.refused = places[i];
            choice.problem = std::move(*problem);
        }
        return choice;
    }
    choice.path = places.back();
    return choice;
}
