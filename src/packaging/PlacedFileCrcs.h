#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "packaging/PackedEntries.h"
#include "platform/OpenFolder.h"

// The sizes and CRC-32s of the files a copy places in the work folder, read while the
// copy goes on, so that they are known before the archiver starts and nothing of ours
// reads files while it compresses. The copy names each file it has placed; a thread of
// its own reads it there, in the work folder (what the archiver packs, not its source).
// The copy's thread waits only when that thread has fallen far behind, and Settle and
// Finish read what is left on the caller's thread as well, from the other end, so both
// cores take a share. A file that cannot be read is left out, for the caller to read
// again and report. The thread touches neither the log nor the progress.
//
// A file linked by its name in the source may since have become another: named with the
// identity listed for it, it is read only when the descriptor opened on it has that
// identity, which confirms the link with no status call of its own. Those the read could
// not confirm are handed back by Settle.
class PlacedFileCrcs {
public:
    using Known = std::function<void(std::string_view path, const EntryFacts& facts)>;

    // A file named with a listed identity that the read did not find to be that file:
    // another file, something else, or nothing it could open.
    struct Unconfirmed {
        std::string path;  // as named to Placed
        std::string from;  // where it was linked from, as named to Placed
        Platform::FileIdentity listed;
    };

    // Starts the thread for the work folder `workFolder`.
    explicit PlacedFileCrcs(const std::wstring& workFolder);
    // Stops the thread between two pieces of a file and waits for it.
    ~PlacedFileCrcs();
    PlacedFileCrcs(const PlacedFileCrcs&) = delete;
    PlacedFileCrcs& operator=(const PlacedFileCrcs&) = delete;

    // The file at `path` (relative to the work folder, '/' between the parts, in the
    // host's text) has been placed. While the queue is full, `between` is called every few
    // tens of milliseconds. A `listed` identity other than zero is the file `path` must
    // be, linked from `from`.
    void Placed(std::string_view path, const std::function<void()>& between, const Platform::FileIdentity& listed = {},
                std::string_view from = {});
    // Waits until every file named so far is read, reading from the other end meanwhile
    // and calling `between` as Finish does; then the files named with a listed identity
    // that were not confirmed, in the order they were named. More may be named after.
    std::vector<Unconfirmed> Settle(const std::function<void()>& between);
    // No more files come: reads the rest, calling `between` after every piece and every
    // few tens of milliseconds while it waits for the thread, then passes each file read to
    // `known`, in no set order. Once only.
    void Finish(const std::function<void()>& between, const Known& known);

private:
    struct Item {
        std::string path;
        std::string from;
        Platform::FileIdentity listed;
        std::size_t order = 0;
    };
    using Batch = std::vector<Item>;

    // Queues `pending`, waiting for room first.
    void Hand(const std::function<void()>& between);
    // Reads the queued batches from the newest while the thread takes the oldest, then
    // waits until the thread has read what it took.
    void Drain(const std::function<void()>& between);
    void Work();
    void ReadBatch(const Batch& batch, TreeFileReader& reader, const std::function<void()>& between);

    std::string workFolder;
    // The files placed since the last batch was queued, and how many were named before;
    // the copy's thread only.
    Batch pending;
    std::size_t named = 0;
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Batch> queue;
    // The thread is reading a batch it took.
    bool busy = false;
    bool closed = false;
    std::atomic<bool> stopping{false};
    // What was read: the paths one after another, each with its length and facts.
    std::string readPaths;
    std::vector<std::pair<std::size_t, EntryFacts>> read;
    std::vector<Item> unconfirmed;
    // Last: the thread starts once everything above is there.
    std::future<void> worker;
};
