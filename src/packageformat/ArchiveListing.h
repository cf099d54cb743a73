#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// One entry of 7-Zip's technical listing (`7za l -slt`): the block of "Key = value" lines
// that starts with its "Path" line.
struct ListedEntry {
    std::string path;
    // Nothing when the listing gives no size or one that is not a number.
    std::optional<std::uint64_t> size;
    // "Folder = +", or attributes that start with 'D'.
    bool folder = false;
    // None for an empty file, which the archiver stores without.
    std::optional<std::uint32_t> crc;
    // A size or CRC line whose value is not a number: the entry cannot be judged.
    bool unreadable = false;
};

// What the lines before the first "----------" say about the archive itself.
struct ListedArchive {
    std::string type;
    // Where the archive starts in the file: what comes before it is the installer head.
    std::optional<std::uint64_t> offset;
    // Bytes after the archive that belong to none of it.
    std::uint64_t tailSize = 0;
};

// Reads the listing as it arrives, in pieces of any size, and hands over each entry as
// soon as its block has ended: only the entry being read is held, never the listing. A
// line longer than `maxLine` ends the reading, as does a handler that answers false.
class ArchiveListing {
public:
    using EntryHandler = std::function<bool(const ListedEntry&)>;

    explicit ArchiveListing(EntryHandler handler, std::size_t maxLine = 64 << 10);

    // False once the reading has ended early.
    bool Feed(std::string_view piece);
    // The listing has ended: its last entry is handed over. False when the reading ended early.
    bool End();

    const ListedArchive& Archive() const { return archive; }
    bool LineTooLong() const { return lineTooLong; }
    std::uint64_t EntryCount() const { return count; }

private:
    void Line(std::string_view line);
    void EndEntry();

    EntryHandler handler;
    std::size_t maxLine;
    std::string partialLine;
    ListedArchive archive;
    bool inEntries = false;
    std::optional<ListedEntry> entry;
    std::uint64_t count = 0;
    bool stopped = false;
    bool lineTooLong = false;
};
