// 7-Zip's listing as halvex reads it, whatever the archiver prints: the same entries
// whether it arrives whole or in pieces of any size, never a line held past its cap, never
// a crash. The first byte chooses the piece size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "packageformat/ArchiveListing.h"

namespace {

constexpr std::size_t kMaxLine = 256;

struct Read {
    std::vector<ListedEntry> entries;
    ListedArchive archive;
    bool ended = false;
    bool tooLong = false;
};

Read ReadInPieces(std::string_view text, std::size_t pieceSize)
{
    Read read;
    ArchiveListing listing(
        [&](const ListedEntry& entry) {
            if (entry.path.size() > kMaxLine)
                std::abort();
            read.entries.push_back(entry);
            return true;
        },
        kMaxLine);
    bool going = true;
    for (std::size_t at = 0; going && at < text.size(); at += pieceSize)
        going = listing.Feed(text.substr(at, pieceSize));
    read.ended = going && listing.End();
    read.archive = listing.Archive();
    read.tooLong = listing.LineTooLong();
    return read;
}

bool Same(const ListedEntry& a, const ListedEntry& b)
{
    return a.path == b.path && a.size == b.size && a.folder == b.folder && a.crc == b.crc &&
           a.unreadable == b.unreadable;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t pieceSize = data[0] % 64 + 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const Read whole = ReadInPieces(text, text.size() + 1);
    const Read pieces = ReadInPieces(text, pieceSize);
    if (whole.ended != pieces.ended || whole.tooLong != pieces.tooLong ||
        whole.entries.size() != pieces.entries.size() || whole.archive.offset != pieces.archive.offset ||
        whole.archive.tailSize != pieces.archive.tailSize || whole.archive.type != pieces.archive.type)
        std::abort();
    for (std::size_t i = 0; i < whole.entries.size(); ++i)
        if (!Same(whole.entries[i], pieces.entries[i]))
            std::abort();
    return 0;
}
