// The search itself logs, so it lives apart from the list of places: a program without the
// log (halvex-inspect) links the places alone and never opens, and so never empties, the log.
#include <boost/filesystem/operations.hpp>

#include "core/Logging.h"
#include "packaging/AdminFiles.h"

namespace fs = boost::filesystem;

std::optional<std::wstring> FindAdminFile(const std::vector<std::wstring>& places, AdminFileKind kind, const char* what,
                                          CLogging& log, std::wstring* refusal)
{
    const AdminFileChoice choice = ChooseAdminFile(places, kind);
    for (const auto& place : choice.missing)
        log << what << "not found at:" << place << "\n";
    if (!choice.refused.empty()) {
        const std::wstring line = (log << what << "at" << choice.refused
                                       << "is not used, and the run fails rather than take another:" << choice.problem)
                                      .WriteLine();
        if (refusal)
            *refusal = line;
        return std::nullopt;
    }
    boost::system::error_code error;
    if (fs::is_regular_file(choice.path, error)) {
        log << what << "found at:" << choice.path << "\n";
        return choice.path;
    }
    if (choice.missing.size() + 1 == places.size())
        log << what << "not found at:" << choice.path << "\n";
    return choice.path;
}
