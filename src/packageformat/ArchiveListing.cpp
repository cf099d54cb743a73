#include "packageformat/ArchiveListing.h"

#include <charconv>

namespace {

template <typename Number>
std::optional<Number> ParseNumber(std::string_view text, int base)
{
    Number value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

}  // namespace

ArchiveListing::ArchiveListing(EntryHandler handler, std::size_t maxLine)
    : handler(std::move(handler)),
      maxLine(maxLine)
{}

bool ArchiveListing::Feed(std::string_view piece)
{
    while (!piece.empty() && !stopped) {
        const std::size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            if (partialLine.size() + piece.size() > maxLine) {
                lineTooLong = stopped = true;
                break;
            }
            partialLine.append(piece);
            break;
        }
        if (partialLine.empty()) {
            Line(piece.substr(0, end));
        } else if (partialLine.size() + end > maxLine) {
            lineTooLong = stopped = true;
        } else {
            partialLine.append(piece.substr(0, end));
            Line(partialLine);
            partialLine.clear();
        }
        piece.remove_prefix(end + 1);
    }
    return !stopped;
}

bool ArchiveListing::End()
{
    // A last line without its line end still counts.
    if (!stopped && !partialLine.empty()) {
        Line(partialLine);
        partialLine.clear();
    }
    if (!stopped)
        EndEntry();
    return !stopped;
}

void ArchiveListing::Line(std::string_view line)
{
    if (line.size() > maxLine) {
        lineTooLong = stopped = true;
        return;
    }
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    if (line == "----------") {
        inEntries = true;
        return;
    }
    const std::size_t equals = line.find(" = ");
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view() : line.substr(equals + 3);
    if (!inEntries) {
        if (key == "Type")
            archive.type = value;
        else if (key == "Offset")
            archive.offset = ParseNumber<std::uint64_t>(value, 10);
        else if (key == "Tail Size")
            archive.tailSize = ParseNumber<std::uint64_t>(value, 10).value_or(0);
        return;
    }
    if (key == "Path") {
        EndEntry();
        if (stopped)
            return;
        entry.emplace();
        entry->path = value;
        return;
    }
    if (!entry)
        return;
    if (key == "Size") {
        entry->size = ParseNumber<std::uint64_t>(value, 10);
        entry->unreadable = entry->unreadable || !entry->size;
    } else if (key == "Folder") {
        entry->folder = entry->folder || value == "+";
    } else if (key == "Attributes") {
        entry->folder = entry->folder || value.starts_with('D');
    } else if (key == "CRC" && !value.empty()) {
        entry->crc = ParseNumber<std::uint32_t>(value, 16);
        entry->unreadable = entry->unreadable || !entry->crc;
    }
}

void ArchiveListing::EndEntry()
{
    if (!entry)
        return;
    ++count;
    if (!handler(*entry))
        stopped = true;
    entry.reset();
}
