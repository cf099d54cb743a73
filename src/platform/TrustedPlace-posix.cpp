#include "platform/TrustedPlace.h"

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {
namespace {

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

}  // namespace

std::string UntrustedReason(int descriptor, PlaceUse use)
{
    struct stat status{};
    if (::fstat(descriptor, &status) != 0)
        return std::generic_category().message(errno);
    const bool file = use == PlaceUse::File;
    if (file && !S_ISREG(status.st_mode))
        return "it is not a regular file";
    if (!file && !S_ISDIR(status.st_mode))
        return "it is not a folder";
    const uid_t self = ::geteuid();
    const bool ownerTrusted = status.st_uid == self || (use != PlaceUse::PrivateFolder && status.st_uid == 0);
    if (!ownerTrusted)
        return "it belongs to another user (uid " + std::to_string(status.st_uid) + ")";
    const mode_t othersWrite = status.st_mode & (S_IWGRP | S_IWOTH);
    if (use == PlaceUse::PrivateFolder && (status.st_mode & 077) != 0)
        return "others may reach into it (mode " + ModeText(status.st_mode) + ")";
    if (othersWrite != 0 && !(use == PlaceUse::SharedFolder && (status.st_mode & S_ISVTX) != 0))
        return "others may write to it (mode " + ModeText(status.st_mode) + ")";
    return {};
}

std::string OpenFailureReason(int code)
{
    if (code == ELOOP)
        return "it is a link";
    if (code == ENOTDIR)
        return "it, or a folder on its way, is not a folder";
    return std::generic_category().message(code);
}

std::string OpenFailureReason(int folder, const std::string& name, int code)
{
    struct stat status{};
    if (code != ENOENT && ::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            return "it is a link";
        if (status.st_uid != ::geteuid() && status.st_uid != 0)
            return "it belongs to another user (uid " + std::to_string(status.st_uid) + ")";
    }
    return OpenFailureReason(code);
}

OwnFolders OpenOwnFolders(const std::string& given, const std::vector<std::string>& below, unsigned mode)
{
    OwnFolders result;
    // A missing base is made too, from the nearest folder above it that exists.
    std::string base = given;
    std::vector<std::string> parts = below;
    struct stat found{};
    while (::stat(base.c_str(), &found) != 0 && errno == ENOENT) {
        const std::size_t slash = base.find_last_of('/');
        if (slash == std::string::npos || slash == 0)
            break;
        const std::string part = base.substr(slash + 1);
        base.erase(base.find_last_not_of('/', slash) + 1);
        if (!part.empty())
            parts.insert(parts.begin(), part);
    }
    std::string path = base;
    result.folder.Reset(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string why = result.folder.Get() < 0 ? OpenFailureReason(errno)
                                              : UntrustedReason(result.folder.Get(), PlaceUse::SharedFolder);
    for (const auto& part : parts) {
        if (!why.empty())
            break;
        path += (path.ends_with('/') ? "" : "/") + part;
        const bool made = ::mkdirat(result.folder.Get(), part.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            why = OpenFailureReason(result.folder.Get(), part, errno);
            break;
        }
        FileDescriptor next(
            ::openat(result.folder.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.Get() < 0) {
            why = OpenFailureReason(result.folder.Get(), part, errno);
            break;
        }
        if (made) {
            result.created.push_back(path);
            ::fchmod(next.Get(), static_cast<mode_t>(mode));
        }
        why = UntrustedReason(next.Get(), PlaceUse::Folder);
        result.folder = std::move(next);
    }
    if (!why.empty()) {
        result.folder.Reset();
        result.reason = path + ": " + why;
    }
    return result;
}

bool IsOwnFile(const std::string& path)
{
    struct stat status{};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

TrustedFile OpenTrustedFile(const std::string& folder, const std::string& name)
{
    TrustedFile result;
    const FileDescriptor held(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (held.Get() < 0) {
        result.reason = folder + ": " + OpenFailureReason(errno);
        return result;
    }
    if (std::string why = UntrustedReason(held.Get(), PlaceUse::Folder); !why.empty()) {
        result.reason = folder + ": " + why;
        return result;
    }
    const std::string path = folder + "/" + name;
    result.file.Reset(::openat(held.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    std::string why = result.file.Get() < 0 ? OpenFailureReason(held.Get(), name, errno)
                                            : UntrustedReason(result.file.Get(), PlaceUse::File);
    struct stat status{};
    if (why.empty() && ::fstat(result.file.Get(), &status) != 0)
        why = OpenFailureReason(errno);
    if (!why.empty()) {
        result.file.Reset();
        result.reason = path + ": " + why;
        return result;
    }
    result.size = static_cast<std::uint64_t>(status.st_size);
    return result;
}

std::string ReadAt(int descriptor, std::uint64_t offset, std::size_t count)
{
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
        const ssize_t step = ::pread(descriptor, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0)
            return {};
        if (step == 0)
            break;
        got += static_cast<std::size_t>(step);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace Platform
