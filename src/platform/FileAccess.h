#pragma once

#include <string>

namespace Platform {

// What a check asks of a file or folder before the work that needs it.
enum class Access {
    Read,
    // Making, replacing and removing entries in a folder.
    WriteEntries,
};

// 0 when this process has that access to the file or folder at `path` (by its real user),
// otherwise the system's error code for why not.
int AccessError(const std::wstring& path, Access access);

}  // namespace Platform
