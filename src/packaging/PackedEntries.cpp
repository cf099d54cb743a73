#include "packaging/PackedEntries.h"

#include <algorithm>

#include <zlib.h>

#include "platform/FolderTree.h"
#include "platform/TextConversion.h"

namespace {

// What opening and closing a file costs, in bytes read: many small files take their time
// even when they hold little.
constexpr std::uint64_t kFileCost = 4096;

}  // namespace

int WorkFolderEntries::List(const std::wstring& workFolder, bool stampFolders)
{
    folder = workFolder;
    paths.clear();
    entries.clear();
    next = 0;
    error = 0;
    failedPath.clear();
    reader.reset();
    const int listError =
        Platform::ListFolderTree(folder, stampFolders, [this](std::string_view path, Platform::TreeEntryKind kind) {
            Entry& entry = entries.emplace_back();
            entry.offset = paths.size();
            entry.length = path.size();
            entry.facts.folder = kind == Platform::TreeEntryKind::Folder;
            paths.append(path);
        });
    if (listError != 0) {
        paths.clear();
        entries.clear();
        return error = listError;
    }
    std::sort(entries.begin(), entries.end(), [this](const Entry& a, const Entry& b) {
        return std::string_view(paths).substr(a.offset, a.length) < std::string_view(paths).substr(b.offset, b.length);
    });
    return 0;
}

std::string_view WorkFolderEntries::Path(std::size_t index) const
{
    return std::string_view(paths).substr(entries[index].offset, entries[index].length);
}

std::optional<std::size_t> WorkFolderEntries::Find(std::string_view path) const
{
    const auto found =
        std::lower_bound(entries.begin(), entries.end(), path, [this](const Entry& entry, std::string_view p) {
            return std::string_view(paths).substr(entry.offset, entry.length) < p;
        });
    if (found == entries.end() || Path(static_cast<std::size_t>(found - entries.begin())) != path)
        return std::nullopt;
    return static_cast<std::size_t>(found - entries.begin());
}

void WorkFolderEntries::Know(std::string_view path, const EntryFacts& facts)
{
    if (const auto index = Find(path); index && !entries[*index].facts.folder) {
        entries[*index].facts = facts;
        entries[*index].known = true;
    }
}

bool WorkFolderEntries::HashShare(std::uint64_t share, const std::function<void()>& between)
{
    if (!reader)
        reader.emplace(Platform::NarrowHostText(folder));
    std::uint64_t read = 0;
    for (; error == 0 && next < entries.size() && read < share; ++next) {
        Entry& entry = entries[next];
        if (entry.facts.folder || entry.known)
            continue;
        error = reader->Read(Path(next), entry.facts, [&between] {
            if (between)
                between();
            return true;
        });
        if (error != 0) {
            failedPath = Path(next);
            break;
        }
        read += entry.facts.size + kFileCost;
    }
    // Nothing stays open once every file is read.
    if (error != 0 || next == entries.size())
        reader.reset();
    return error != 0 || next == entries.size();
}

int TreeFileReader::Read(std::string_view path, EntryFacts& facts, const std::function<bool()>& goOn,
                         const Platform::FileIdentity* listed)
{
    const std::size_t slash = path.rfind('/');
    const std::string_view parent = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
    if (!held.IsOpen() || parent != heldPath) {
        heldPath = parent;
        if (const int error = held.Open(top + (parent.empty() ? "" : "/") + heldPath)) {
            held = {};
            return error;
        }
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    std::uint64_t size = 0;
    const int error = Platform::ReadTreeFile(
        held, std::string(path.substr(slash + 1)),
        [&](std::string_view bytes) {
            crc = crc32_z(crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
            size += bytes.size();
            return !goOn || goOn();
        },
        listed);
    if (error != 0)
        return error;
    facts.folder = false;
    facts.size = size;
    facts.crc = size > 0 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(crc)) : std::nullopt;
    return 0;
}

ListingComparison::ListingComparison(const WorkFolderEntries& packed, std::size_t cap)
    : packed(packed),
      cap(cap),
      states(packed.Count(), State::Unlisted),
      // A path is as long as the file system lets it be.
      listing([this](const ListedEntry& entry) { return Entry(entry); }, std::size_t{1} << 20)
{}

void ListingComparison::Feed(std::string_view piece)
{
    listing.Feed(piece);
}

void ListingComparison::End()
{
    listing.End();
    // A listing cut short cannot show the package holds what it must.
    if (listing.LineTooLong())
        anyExtra = true;
}

bool ListingComparison::Entry(const ListedEntry& entry)
{
    // A size or CRC that cannot be read never matches a file's.
    const EntryFacts facts{entry.folder, entry.size.value_or(0), entry.crc};
    if (const auto index = packed.Find(entry.path)) {
        states[*index] = !entry.unreadable && facts == packed.Facts(*index) ? State::Same : State::Changed;
    } else {
        anyExtra = true;
        extras.insert(entry.path);
        if (extras.size() > cap)
            extras.erase(std::prev(extras.end()));
    }
    return true;
}

bool ListingComparison::Same() const
{
    return !anyExtra && std::all_of(states.begin(), states.end(), [](State state) { return state == State::Same; });
}

std::vector<ListingComparison::Difference> ListingComparison::Differences() const
{
    std::vector<Difference> differences;
    for (std::size_t index = 0; index < states.size() && differences.size() < cap; ++index)
        if (states[index] != State::Same)
            differences.push_back(
                {states[index] == State::Unlisted ? Difference::Kind::Missing : Difference::Kind::Changed,
                 std::string(packed.Path(index))});
    for (auto extra = extras.begin(); extra != extras.end() && differences.size() < cap; ++extra)
        differences.push_back({Difference::Kind::Extra, *extra});
    return differences;
}
