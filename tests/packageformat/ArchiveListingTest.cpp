// 7-Zip's technical listing read as it arrives, in pieces of any size.
#include <gtest/gtest.h>

#include "packageformat/ArchiveListing.h"

namespace {

const std::string kListing =
    "\n7-Zip (a) 26.02 (x64)\n\nListing archive: p.exe\n\n--\nPath = p.exe\nType = 7z\nOffset = 201234\n"
    "Physical Size = 999\nTail Size = 12\n\n----------\nPath = NORDAVIN\nSize = 0\nFolder = +\nAttributes = D_ "
    "drwxr-xr-x\nCRC = \n\nPath = NORDAVIN/setup.exe\nSize = 1234\nFolder = -\nAttributes = A_ -rw-r--r--\n"
    "CRC = 0A1B2C3D\n\nPath = setup.vbs\r\nSize = 0\r\nAttributes = A\r\nCRC = \r\n\r\n"
    "Path = odd\nSize = 12x\nCRC = 12\n\nPath = last\nSize = 5\nCRC = FFFFFFFF";

std::vector<ListedEntry> Read(std::size_t pieceSize, ListedArchive& archive)
{
    std::vector<ListedEntry> entries;
    ArchiveListing listing([&](const ListedEntry& entry) {
        entries.push_back(entry);
        return true;
    });
    for (std::size_t at = 0; at < kListing.size(); at += pieceSize)
        EXPECT_TRUE(listing.Feed(std::string_view(kListing).substr(at, pieceSize)));
    EXPECT_TRUE(listing.End());
    archive = listing.Archive();
    return entries;
}

TEST(ArchiveListing, ReadsTheArchiveAndEachEntryWhateverThePieces)
{
    for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{7}, kListing.size()}) {
        SCOPED_TRACE(pieceSize);
        ListedArchive archive;
        const auto entries = Read(pieceSize, archive);
        EXPECT_EQ(archive.type, "7z");
        EXPECT_EQ(archive.offset, 201234u);
        EXPECT_EQ(archive.tailSize, 12u);
        ASSERT_EQ(entries.size(), 5u);
        EXPECT_EQ(entries[0].path, "NORDAVIN");
        EXPECT_TRUE(entries[0].folder);
        EXPECT_EQ(entries[1].path, "NORDAVIN/setup.exe");
        EXPECT_FALSE(entries[1].folder);
        EXPECT_EQ(entries[1].size, 1234u);
        EXPECT_EQ(entries[1].crc, 0x0A1B2C3Du);
        EXPECT_EQ(entries[2].path, "setup.vbs");
        EXPECT_EQ(entries[2].size, 0u);
        EXPECT_FALSE(entries[2].crc);
        EXPECT_FALSE(entries[2].unreadable);
        EXPECT_EQ(entries[3].path, "odd");
        EXPECT_TRUE(entries[3].unreadable) << "a size that is not a number is never taken as one";
        EXPECT_FALSE(entries[3].size);
        EXPECT_EQ(entries[4].crc, 0xFFFFFFFFu) << "the last line counts without its line end";
    }
}

TEST(ArchiveListing, StopsWhenTheReaderSaysSoOrALineIsTooLong)
{
    int seen = 0;
    ArchiveListing counted([&](const ListedEntry&) { return ++seen < 2; });
    EXPECT_FALSE(counted.Feed(kListing));
    EXPECT_EQ(seen, 2);
    EXPECT_FALSE(counted.End());
    EXPECT_EQ(seen, 2);

    ArchiveListing bounded([](const ListedEntry&) { return true; }, 16);
    EXPECT_TRUE(bounded.Feed("----------\nPath = short\n"));
    EXPECT_FALSE(bounded.Feed("Path = " + std::string(10, 'x')));
    EXPECT_FALSE(bounded.Feed(std::string(100, 'x')));
    EXPECT_TRUE(bounded.LineTooLong());
    EXPECT_FALSE(bounded.End());
}

}  // namespace
