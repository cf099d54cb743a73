#include "platform/OpenFile.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileStatus-posix.h"

namespace Platform {
namespace {

// O_NONBLOCK: opening a pipe for reading would wait for a writer.
constexpr int kFileFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

}  // namespace

int OpenFile::Hold(int opened)
{
    fd.Reset(opened);
    if (opened < 0)
        return errno;
    struct stat status{};
    int error = 0;
    if (::fstat(opened, &status) != 0)
        error = errno;
    else if (!S_ISREG(status.st_mode))
        error = EOPNOTSUPP;
    if (error != 0) {
        fd.Reset();
        return error;
    }
    size = static_cast<std::uint64_t>(status.st_size);
    identity = IdentityOf(status);
    mode = status.st_mode & 07777;
    modifiedSeconds = status.st_mtim.tv_sec;
    modifiedNanoseconds = status.st_mtim.tv_nsec;
    return 0;
}

int OpenFile::OpenIn(const OpenFolder& folder, const std::string& name)
{
    return Hold(::openat(folder.Descriptor(), name.c_str(), kFileFlags | O_NOFOLLOW));
}

int OpenFile::ReadAt(std::uint64_t offset, std::size_t size, std::string& bytes) const
{
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t step = ::pread(fd.Get(), bytes.data() + got, size - got, static_cast<off_t>(offset + got));
        if (step < 0 && errno == EINTR)
            continue;
        if (step < 0) {
            const int error = errno;
            bytes.clear();
            return error;
        }
        if (step == 0)
            break;
        got += static_cast<std::size_t>(step);
    }
    bytes.resize(got);
    return 0;
}

std::string OpenFile::ProcessPath() const
{
    return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd.Get());
}

int OpenFile::Open(const std::string& path)
{
    // A device is not even opened: opening one can act.
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0)
        return errno;
    if (!S_ISREG(status.st_mode))
        return EOPNOTSUPP;
    return Hold(::open(path.c_str(), kFileFlags));
}

}  // namespace Platform
