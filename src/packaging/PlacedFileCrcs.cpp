#include "packaging/PlacedFileCrcs.h"

#include <chrono>

#include "platform/TextConversion.h"

namespace {

// Files handed over at once: one lock for many small files.
constexpr std::size_t kBatch = 16;
// Batches queued before the copy waits: a bound on the memory held for paths.
constexpr std::size_t kQueued = 256;
constexpr std::chrono::milliseconds kPoll(50);

}  // namespace

PlacedFileCrcs::PlacedFileCrcs(const std::wstring& workFolder)
    : workFolder(Platform::NarrowHostText(workFolder)),
      worker(std::async(std::launch::async, [this] { Work(); }))
{
    pending.reserve(kBatch);
}

PlacedFileCrcs::~PlacedFileCrcs()
{
    {
        const std::lock_guard lock(mutex);
        closed = true;
        stopping = true;
    }
    changed.notify_all();
    if (worker.valid())
        worker.wait();
}

void PlacedFileCrcs::Placed(std::string_view path, const std::function<void()>& between)
{
    pending.emplace_back(path);
    if (pending.size() == kBatch)
        Hand(between);
}

void PlacedFileCrcs::Hand(const std::function<void()>& between)
{
    {
        std::unique_lock lock(mutex);
        while (queue.size() >= kQueued) {
            changed.wait_for(lock, kPoll);
            if (between) {
                lock.unlock();
                between();
                lock.lock();
            }
        }
        queue.push_back(std::move(pending));
    }
    changed.notify_all();
    pending = {};
    pending.reserve(kBatch);
}

void PlacedFileCrcs::Finish(const std::function<void()>& between, const Known& known)
{
    if (!pending.empty())
        Hand(between);
    {
        const std::lock_guard lock(mutex);
        closed = true;
    }
    changed.notify_all();
    // The newest batches, while the thread goes on with the oldest.
    TreeFileReader reader(workFolder);
    while (true) {
        Batch batch;
        {
            const std::lock_guard lock(mutex);
            if (queue.empty())
                break;
            batch = std::move(queue.back());
            queue.pop_back();
        }
        ReadBatch(batch, reader, between);
    }
    while (worker.wait_for(kPoll) != std::future_status::ready)
        if (between)
            between();
    worker.get();
    std::size_t offset = 0;
    for (const auto& [length, facts] : read) {
        known(std::string_view(readPaths).substr(offset, length), facts);
        offset += length;
    }
}

void PlacedFileCrcs::Work()
{
    TreeFileReader reader(workFolder);
    while (true) {
        Batch batch;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [this] { return closed || !queue.empty(); });
            if (stopping || queue.empty())
                return;
            batch = std::move(queue.front());
            queue.pop_front();
        }
        // There is room for the copy again.
        changed.notify_all();
        ReadBatch(batch, reader, {});
    }
}

void PlacedFileCrcs::ReadBatch(const Batch& batch, TreeFileReader& reader, const std::function<void()>& between)
{
    std::string paths;
    std::vector<std::pair<std::size_t, EntryFacts>> facts;
    facts.reserve(batch.size());
    for (const std::string& path : batch) {
        EntryFacts found;
        const int error = reader.Read(path, found, [&] {
            if (between)
                between();
            return !stopping;
        });
        if (stopping)
            return;
        if (error == 0) {
            paths += path;
            facts.emplace_back(path.size(), found);
        }
    }
    const std::lock_guard lock(mutex);
    readPaths += paths;
    read.insert(read.end(), facts.begin(), facts.end());
}
