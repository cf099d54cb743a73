#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"

namespace Platform {

// How a run relies on a file or folder, which says who else may write to it.
enum class PlaceUse {
    // A file of the run's own (its log, a lock, an administrator's file it reads): a regular
    // file no one else may write to.
    File,
    // A folder the run's own files live in: no one else may write to it.
    Folder,
    // A folder above the run's own that users may share, as /tmp: others may write to it
    // only when it is sticky, so that they cannot rename or replace what is not theirs.
    SharedFolder,
    // A folder for the run alone: this user's, and no one else may even look into it.
    PrivateFolder,
};

// The one rule for every file and folder a run creates or relies on: it is of the kind
// `use` names, it belongs to this user or to the administrator (root; a private folder to
// this user only), and no one else may write to it beyond what `use` allows. Checked on the
// descriptor the run goes on to use, so what was checked is what is used. Empty when the
// place may be relied on, else why not ("it belongs to another user (uid 1000)").
std::string UntrustedReason(int descriptor, PlaceUse use);

// Why an open that never follows a link failed: a link (or another kind of entry) at the
// name is said as such, any other error by its text.
std::string OpenFailureReason(int code);
// The same for the entry `name` of the folder open at `folder`, said by what the entry is
// where that tells more: a link, or a file or folder of another user.
std::string OpenFailureReason(int folder, const std::string& name, int code);

// A chain of folders a run keeps its own files in, opened one below the other.
struct OwnFolders {
    // The last folder, held; not held when `reason` says why the chain cannot be used.
    FileDescriptor folder;
    // Which folder failed and why, as "/var/lib/Veskor: it belongs to another user (uid 7)".
    std::string reason;
    // The folders this call made, outermost first, by path.
    std::vector<std::string> created;
};

// Opens `base` (following links: it is the administrator's to choose) as a SharedFolder,
// then each of `parts` below it, never through a link, each checked as a Folder; a
// missing one is made with exactly `mode`, whatever the umask. A missing base is made the
// same way below the nearest folder above it that exists, which is then the shared one.
OwnFolders OpenOwnFolders(const std::string& base, const std::vector<std::string>& parts, unsigned mode);

// True when `path` is a regular file of this user's own, seen without following a link:
// one a run may have left and may remove.
bool IsOwnFile(const std::string& path);

// A file the run reads and relies on, held open.
struct TrustedFile {
    FileDescriptor file;
    std::uint64_t size = 0;
    // Why the file may not be used; empty when it is held.
    std::string reason;
};

// Opens the file `name` in the folder at `folder` (following links to the folder itself:
// it is the administrator's to choose) for reading: the folder checked as a Folder, the file
// as a File, never through a link and never waiting on a pipe.
TrustedFile OpenTrustedFile(const std::string& folder, const std::string& name);

// At most `count` bytes from `offset` of the open file, fewer at its end; empty on an error.
std::string ReadAt(int descriptor, std::uint64_t offset, std::size_t count);

}  // namespace Platform
