#pragma once

#include <cstdint>

#include <sys/stat.h>

#include "platform/OpenFolder.h"

namespace Platform {

// The device and inode a status call found.
inline FileIdentity IdentityOf(const struct stat& status)
{
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Whether a status call found the regular file `identity`.
inline bool IsRegularFile(const struct stat& status, const FileIdentity& identity)
{
    return S_ISREG(status.st_mode) && IdentityOf(status) == identity;
}

}  // namespace Platform
