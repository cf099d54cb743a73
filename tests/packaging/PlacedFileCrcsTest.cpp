#include "packaging/PlacedFileCrcs.h"

#include <map>

#include <sys/stat.h>

#include "PackagingTestSupport.h"

namespace {

using namespace PackagingTest;

using FactsByPath = std::map<std::string, EntryFacts, std::less<>>;

// Each file's facts as the work folder's own reading gives them.
FactsByPath ReadAlone(const fs::path& work)
{
    WorkFolderEntries entries;
    EXPECT_EQ(entries.List(work.wstring(), false), 0);
    EXPECT_TRUE(entries.HashShare(UINT64_MAX, {}));
    EXPECT_EQ(entries.Error(), 0);
    FactsByPath facts;
    for (std::size_t index = 0; index < entries.Count(); ++index)
        if (!entries.Facts(index).folder)
            facts.emplace(entries.Path(index), entries.Facts(index));
    return facts;
}

// More files than the queue holds, their folders taking turns, an empty file and one of
// several read pieces: the thread and Finish together read every file named as the work
// folder's own reading does, each once; what cannot be read (gone, a pipe) is left to the
// caller.
TEST(PlacedFileCrcs, EveryPlacedFileIsReadAsTheWorkFolderHoldsIt)
{
    const fs::path work = ScratchFolder() / "placed crcs";
    fs::remove_all(work);
    std::vector<std::string> placed;
    for (int index = 0; index < 4500; ++index) {
        const std::string path =
            std::string(index % 3 == 0 ? "NORDAVIN/lorv" : "NORDAVIN/with blank") + "/f" + std::to_string(index);
        WriteBytes(work / path,
                   std::string(static_cast<std::size_t>(index * 37 % 5000), static_cast<char>('a' + index % 26)));
        placed.push_back(path);
    }
    WriteBytes(work / "large.bin", std::string((3 << 20) + 5, 'L'));
    placed.push_back("large.bin");
    const FactsByPath expected = ReadAlone(work);
    ASSERT_EQ(::mkfifo((work / "pipe").c_str(), 0600), 0);
    placed.push_back("pipe");
    placed.push_back("gone/never");

    FactsByPath known;
    PlacedFileCrcs crcs(work.wstring());
    for (const std::string& path : placed)
        crcs.Placed(path, {});
    crcs.Finish({}, [&](std::string_view path, const EntryFacts& facts) {
        EXPECT_TRUE(known.emplace(path, facts).second) << path;
    });
    EXPECT_EQ(known.size(), expected.size());
    EXPECT_TRUE(known == expected);
}

// The listing takes what was read for the files listed, and reads only the others: a file
// changed in place after its CRC was read keeps the facts read then, which the package is
// set against. What names no file listed changes nothing.
TEST(PlacedFileCrcs, TheListingTakesWhatWasReadAndReadsOnlyTheRest)
{
    const fs::path work = ScratchFolder() / "placed and listed";
    fs::remove_all(work);
    WriteBytes(work / "NORDAVIN/setup.exe", "fixture\n");
    WriteBytes(work / "setup.vbs", "script\n");
    const FactsByPath before = ReadAlone(work);

    PlacedFileCrcs crcs(work.wstring());
    crcs.Placed("NORDAVIN/setup.exe", {});
    WorkFolderEntries entries;
    ASSERT_EQ(entries.List(work.wstring(), false), 0);
    crcs.Finish({}, [&](std::string_view path, const EntryFacts& facts) { entries.Know(path, facts); });
    const EntryFacts someFile{false, 3, 7};
    entries.Know("NORDAVIN", someFile);
    entries.Know("NORDAVIN/missing", someFile);
    WriteBytes(work / "NORDAVIN/setup.exe", "fixturX\n");
    WriteBytes(work / "setup.vbs", "Script\n");
    EXPECT_TRUE(entries.HashShare(UINT64_MAX, {}));
    ASSERT_EQ(entries.Error(), 0);

    ASSERT_EQ(entries.Count(), 3u);
    EXPECT_EQ(entries.Facts(*entries.Find("NORDAVIN")), (EntryFacts{true, 0, std::nullopt}));
    EXPECT_EQ(entries.Facts(*entries.Find("NORDAVIN/setup.exe")), before.at("NORDAVIN/setup.exe"));
    EXPECT_EQ(entries.Facts(*entries.Find("setup.vbs")), ReadAlone(work).at("setup.vbs"));
    EXPECT_NE(entries.Facts(*entries.Find("setup.vbs")), before.at("setup.vbs"));
}

}  // namespace
