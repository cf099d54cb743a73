#include "packaging/PlacedFileCrcs.h"

#include <algorithm>
#include <chrono>

#include "platform/TextConversion.h"

namespace {

// Files handed over at once: one lock, and at most one wake-up of the thread, for many
// small files.
constexpr std::size_t kBatch = 64;
// Batches queued before the copy waits: a bound on the memory held for paths.
constexpr std::size_t kQueued = 64;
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

void PlacedFileCrcs::Placed(std::string_view path, const std::function<void()>& between,
                            const Platform::FileIdentity& listed, std::string_view from)
{
    pending.push_back({std::string(path), std::string(from), listed, named++});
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

void PlacedFileCrcs::Drain(const std::function<void()>& between)
{
    if (!pending.empty())
        Hand(between);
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
    std::unique_lock lock(mutex);
    while (busy) {
        changed.wait_for(lock, kPoll);
        if (between) {
            lock.unlock();
            between();
            lock.lock();
        }
    }
}

std::vector<PlacedFileCrcs::Unconfirmed> PlacedFileCrcs::Settle(const std::function<void()>& between)
{
    Drain(between);
    std::vector<Item> items;
    {
        const std::lock_guard lock(mutex);
        items.swap(unconfirmed);
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.order < b.order; });
    std::vector<Unconfirmed> result;
    result.reserve(items.size());
    for (Item& item : items)
        result.push_back({std::move(item.path), std::move(item.from), item.listed});
    return result;
}

void PlacedFileCrcs::Finish(const std::function<void()>& between, const Known& known)
{
    Drain(between);
    {
        const std::lock_guard lock(mutex);
        closed = true;
    }
    changed.notify_all();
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
            busy = true;
        }
        // There is room for the copy again.
        changed.notify_all();
        ReadBatch(batch, reader, {});
        {
            const std::lock_guard lock(mutex);
            busy = false;
        }
        changed.notify_all();
    }
}

void PlacedFileCrcs::ReadBatch(const Batch& batch, TreeFileReader& reader, const std::function<void()>& between)
{
    std::string paths;
    std::vector<std::pair<std::size_t, EntryFacts>> facts;
    std::vector<Item> notListed;
    facts.reserve(batch.size());
    for (const Item& item : batch) {
        const bool confirm = item.listed != Platform::FileIdentity{};
        EntryFacts found;
        const int error = reader.Read(
            item.path, found,
            [&] {
                if (between)
                    between();
                return !stopping;
            },
            confirm ? &item.listed : nullptr);
        if (stopping)
            return;
        if (error == 0) {
            paths += item.path;
            facts.emplace_back(item.path.size(), found);
        } else if (confirm) {
            notListed.push_back(item);
        }
    }
    const std::lock_guard lock(mutex);
    readPaths += paths;
    read.insert(read.end(), facts.begin(), facts.end());
    unconfirmed.insert(unconfirmed.end(), notListed.begin(), notListed.end());
}
