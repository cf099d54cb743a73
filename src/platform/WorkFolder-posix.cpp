#include "platform/WorkFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include <pwd.h>
#include <sys/sysmacros.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileStatus-posix.h"
#include "platform/TextConversion.h"
#include "platform/TrustedPlace.h"

namespace Platform {

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A link, or something else than the file or folder wanted, at a lock's name: EPERM, as for
// another user's.
int NotOwnName(int code)
{
    return code == ELOOP || code == ENOTDIR || code == EISDIR ? EPERM : code;
}

// The process that holds a lock on the file `held` is, as the system lists its locks.
std::string LockHolder(const struct stat& held)
{
    std::ifstream locks("/proc/locks");
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(held.st_dev), minor(held.st_dev),
                  static_cast<unsigned long long>(held.st_ino));
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        fields >> number >> kind >> mode >> access >> pid >> where;
        if (kind == "FLOCK" && where == device)
            return "process " + pid;
    }
    return {};
}

}  // namespace

RunLock::RunLock(const FileDescriptor& heldFolder, const std::string& name, unsigned permissions, File lockFileUse)
    : leaf(name),
      file(lockFileUse),
      folder(::fcntl(heldFolder.Get(), F_DUPFD_CLOEXEC, 0))
{
    if (!Lock(permissions)) {
        fd.Reset();
        state = State::Unusable;
    }
}

bool RunLock::Fail(int code, std::string why)
{
    error = code;
    reason = why.empty() ? OpenFailureReason(code) : std::move(why);
    return false;
}

bool RunLock::Lock(unsigned permissions)
{
    const bool onlyALock = file == File::OnlyALock;
    // A run that removes its lock file as it ends may do so between this open and this
    // lock: the lock is then on a file no other run can find, so it is taken again on the
    // file now at the name. Each turn means another run ended, so few turns are needed.
    for (int turn = 0; turn < 16; ++turn) {
        struct stat info{};
        // Made for the user alone; the mode it is meant to have is set once it is held.
        fd.Reset(::openat(folder.Get(), leaf.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
        if (fd.Get() < 0) {
            const int code = errno;
            return Fail(NotOwnName(code), OpenFailureReason(folder.Get(), leaf, code));
        }
        if (std::string why = UntrustedReason(fd.Get(), PlaceUse::File); !why.empty())
            return Fail(EPERM, std::move(why));
        if (::fstat(fd.Get(), &info) != 0)
            return Fail(errno);
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK)
                return Fail(errno);
            error = errno;
            state = State::Busy;
            if (onlyALock)
                ReadHolder();
            return true;
        }
        struct stat named{};
        if (::fstatat(folder.Get(), leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, info)) {
            state = State::Held;
            error = 0;
            if (info.st_uid == ::geteuid())
                ::fchmod(fd.Get(), static_cast<mode_t>(permissions));
            if (onlyALock)
                WriteHolder();
            return true;
        }
    }
    return Fail(EAGAIN);
}

int RunLock::Empty() const
{
    return ::ftruncate(fd.Get(), 0) == 0 ? 0 : errno;
}

// The holder's process id and when it took the lock, so that a refused run can say who
// holds it and whether that is still the same process.
void RunLock::WriteHolder()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y/%m/%d %H:%M:%S", &local);
    const std::string text = "process " + std::to_string(::getpid()) + " since " + when + "\n";
    if (::ftruncate(fd.Get(), 0) == 0)
        WriteAll(fd.Get(), text.data(), text.size());
}

void RunLock::ReadHolder()
{
    char text[128];
    const ssize_t got = ::pread(fd.Get(), text, sizeof text, 0);
    if (got <= 0)
        return;
    holder.assign(text, static_cast<std::size_t>(got));
    holder.resize(std::min(holder.find('\n'), holder.size()));
}

RunLock::~RunLock()
{
    // Removed while still locked, and only while the name is still this file: a run that
    // opened it meanwhile finds the name gone once it has the lock, and starts again.
    struct stat named{}, held{};
    if (state == State::Held && file == File::OnlyALock &&
        ::fstatat(folder.Get(), leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd.Get(), &held) == 0 &&
        SameFile(named, held))
        ::unlinkat(folder.Get(), leaf.c_str(), 0);
}

FolderLock::FolderLock(const std::wstring& folder)
{
    const std::string path = NarrowHostText(folder);
    const std::string name = ".halvex-" + std::to_string(::geteuid()) + ".lock";
    lockPath = path + (path.ends_with('/') ? "" : "/") + name;
    const FileDescriptor held(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (held.Get() < 0) {
        error = errno;
        reason = SystemErrorText(error);
        return;
    }
    lock = std::make_unique<RunLock>(held, name, 0600, RunLock::File::OnlyALock);
    switch (lock->GetState()) {
    case RunLock::State::Held:
        state = State::Held;
        return;
    case RunLock::State::Busy:
        state = State::Busy;
        holder = lock->Holder();
        break;
    case RunLock::State::Unusable: {
        error = lock->Error();
        reason = lock->Reason();
        // Another user's entry at the name, which in a shared folder the system may even
        // refuse to open (a link, a pipe), only means this user's runs cannot meet there.
        struct stat info{};
        const bool othersEntry = ::fstatat(held.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 (info.st_uid != ::geteuid() || !S_ISREG(info.st_mode));
        state = error == EPERM || othersEntry ? State::Foreign : State::Unusable;
        break;
    }
    }
    lock.reset();
}

FolderLock::~FolderLock() = default;

std::vector<std::string> WorkFolderNames(const std::string& name)
{
    std::string user = std::to_string(::geteuid());
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    // A name with a slash or a leading dot could reach another folder: the number then.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name[0] != '\0' && found->pw_name[0] != '.' && std::strchr(found->pw_name, '/') == nullptr)
        user = found->pw_name;
    return {name, name + "-" + user};
}

WorkFolderClaim::WorkFolderClaim(const std::string& base, const std::string& name)
{
    OwnFolders above = OpenOwnFolders(base, {}, 0700);
    created = std::move(above.created);
    if (!above.reason.empty()) {
        reason = above.reason;
        return;
    }
    const std::string basePath = base.ends_with('/') ? base : base + "/";
    for (const std::string& leaf : WorkFolderNames(name)) {
        if (Claim(above.folder.Get(), basePath, leaf))
            return;
        if (state == State::Busy)
            return;
    }
    reason = "no work folder of this user's own could be had in " + base;
    for (const std::string& passed : passedOver)
        reason += "; " + passed;
}

// True when `leaf` in `base` is held; false with the name passed over, or Busy.
bool WorkFolderClaim::Claim(int base, const std::string& basePath, const std::string& leaf)
{
    path = basePath + leaf;
    // A run that removes its work folder as it ends may do so between this open and this
    // lock: the folder is then made again and taken anew. Each turn means another run
    // ended, so few turns are needed.
    for (int turn = 0; turn < 16; ++turn) {
        const bool made = ::mkdirat(base, leaf.c_str(), 0700) == 0;
        if (!made && errno != EEXIST) {
            passedOver.push_back(path + ": " + OpenFailureReason(base, leaf, errno));
            return false;
        }
        fd.Reset(::openat(base, leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat info{};
        if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0) {
            passedOver.push_back(path + ": " + OpenFailureReason(base, leaf, errno));
            fd.Reset();
            return false;
        }
        // This user's own folder is for this user alone, whatever mode an umask gave it.
        if (info.st_uid == ::geteuid())
            ::fchmod(fd.Get(), 0700);
        if (std::string why = UntrustedReason(fd.Get(), PlaceUse::PrivateFolder); !why.empty()) {
            passedOver.push_back(path + ": " + why);
            fd.Reset();
            return false;
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            if (code == EWOULDBLOCK) {
                state = State::Busy;
                holder = LockHolder(info);
            } else {
                reason = path + ": " + SystemErrorText(code);
            }
            fd.Reset();
            return false;
        }
        struct stat named{};
        if (::fstatat(base, leaf.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, info)) {
            state = State::Held;
            identity = IdentityOf(info);
            return true;
        }
    }
    reason = path + ": " + SystemErrorText(EAGAIN);
    fd.Reset();
    return false;
}

WorkFolderClaim::~WorkFolderClaim() = default;

std::string SystemErrorText(int code)
{
    return std::generic_category().message(code);
}

}  // namespace Platform
