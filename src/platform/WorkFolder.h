#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/FileDescriptor.h"
#include "platform/OpenFolder.h"

namespace Platform {

// Keeps two runs of one user from using the same thing (the work folder, a log file) at
// once: an exclusive lock on a file of the user's own, held for the object's life and
// released by the system even when the process dies.
class RunLock {
public:
    enum class State { Held, Busy, Unusable };
    // What the lock file is: a file that holds something and stays (a log), or a file that
    // is only a lock, which names the run that holds it and goes when the lock is released.
    enum class File { Keep, OnlyALock };

    // Locks the file `name` in `folder`, a folder the caller has opened and checked, making
    // it when missing. Never waits: a lock held by another run gives Busy at once. A lock
    // file that fails UntrustedReason (a link, another kind of file, another user's, one
    // others may write to) gives Unusable and is not followed. A held file has exactly
    // `permissions`, whatever the umask.
    RunLock(const FileDescriptor& folder, const std::string& name, unsigned permissions, File file);
    ~RunLock();

    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    State GetState() const { return state; }
    // Why the lock is Unusable: the system error code, EPERM for a file that is not this
    // user's own as said above.
    int Error() const { return error; }
    // Why the lock is Unusable, in words: the rule it fails, or the system error's text.
    const std::string& Reason() const { return reason; }
    // The held file, for a lock that keeps what it holds (a log written through it).
    int Descriptor() const { return fd.Get(); }
    // Empties the held file. 0, or the system error code.
    int Empty() const;
    // Who holds a Busy lock file that is only a lock, as the holder wrote it into the file
    // ("process 1234 since 2026/12/11 04:40:26"); empty when it has not written it yet.
    const std::string& Holder() const { return holder; }

private:
    bool Lock(unsigned permissions);
    bool Fail(int code, std::string why = {});
    void WriteHolder();
    void ReadHolder();

    std::string leaf;
    File file;
    // The lock file's folder, held so the file is opened and removed where it was checked.
    FileDescriptor folder;
    FileDescriptor fd;
    int error = 0;
    std::string reason;
    std::string holder;
    State state = State::Unusable;
};

// Keeps two runs of one user from writing into the same output folder at once: a lock on a
// file of the user's own in the folder, named after the user (".halvex-1000.lock"), made by
// the run with mode 0600, checked by the one rule, naming the run that holds it, and gone
// when the run ends. Only this user (and root) can take it: reading the folder is not
// enough, and users who share the folder do not meet. Never waits.
class FolderLock {
public:
    // Foreign: another user's file, a link or something else sits at the lock's name, so
    // this user's runs cannot meet there; the folder is not held.
    enum class State { Held, Busy, Foreign, Unusable };

    explicit FolderLock(const std::wstring& folder);
    ~FolderLock();

    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    State GetState() const { return state; }
    // The system error code when Unusable.
    int Error() const { return error; }
    // Why the lock is Foreign or Unusable, in words.
    const std::string& Reason() const { return reason; }
    // Who holds a Busy lock ("process 1234 since 2026/12/11 04:40:26"), when it has said.
    const std::string& Holder() const { return holder; }
    // The lock file's path, for messages.
    const std::string& LockPath() const { return lockPath; }

private:
    std::unique_ptr<RunLock> lock;
    std::string lockPath;
    int error = 0;
    std::string reason;
    std::string holder;
    State state = State::Unusable;
};

// The names a run's work folder may have in the temporary base: `name` itself, and, for
// when that one is another user's, one named after this user ("Halvex-alice").
std::vector<std::string> WorkFolderNames(const std::string& name);

// A run's work folder in the temporary base, held for the object's life: a folder of this
// user's alone, locked on its own descriptor, so two runs of one user that would share it
// never both proceed, whatever else differs between them, and no other user can take the
// lock (only this user and root may open the folder). The first of WorkFolderNames(name)
// that is this user's own folder, or that can be made as one, is used; one that is a link,
// not a folder, another user's, or open to others is passed over with its reason and never
// entered. Nothing below the folder is touched here. Never waits.
class WorkFolderClaim {
public:
    enum class State { Held, Busy, Unusable };

    // Opens `base` as the shared folder above the run's own (a missing one is made for this
    // user as OpenOwnFolders makes it, and listed in CreatedFolders) and claims the folder.
    WorkFolderClaim(const std::string& base, const std::string& name);
    ~WorkFolderClaim();

    WorkFolderClaim(const WorkFolderClaim&) = delete;
    WorkFolderClaim& operator=(const WorkFolderClaim&) = delete;

    State GetState() const { return state; }
    // The folder held, or, when Busy, the one another run holds.
    const std::string& Path() const { return path; }
    // Which folder is held.
    FileIdentity Identity() const { return identity; }
    // Each name passed over, as "/tmp/Halvex: it belongs to another user (uid 7)".
    const std::vector<std::string>& PassedOver() const { return passedOver; }
    // Why the claim is Unusable.
    const std::string& Reason() const { return reason; }
    // Who holds a Busy folder ("process 1234"); empty when that cannot be told.
    const std::string& Holder() const { return holder; }
    // The folders above the work folder this claim made, outermost first, by path.
    const std::vector<std::string>& CreatedFolders() const { return created; }

private:
    bool Claim(int base, const std::string& basePath, const std::string& leaf);

    FileDescriptor fd;
    FileIdentity identity;
    std::string path;
    std::vector<std::string> passedOver;
    std::string reason;
    std::string holder;
    std::vector<std::string> created;
    State state = State::Unusable;
};

// The text of a system error code.
std::string SystemErrorText(int code);

}  // namespace Platform
