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

Platform::FileIdentity IdentityOf(const fs::path& path)
{
    struct stat status{};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Files named with the identity they were listed with: each that is that file is read as
// any other, and each that is not (another file, a link to it, a pipe, nothing) is handed
// back by Settle unread, in the order named, more than a batch apart. Files named after
// Settle are read by Finish.
TEST(PlacedFileCrcs, SettleHandsBackWhatIsNotTheFileListed)
{
    const fs::path work = ScratchFolder() / "placed and listed identities";
    fs::remove_all(work);
    WriteBytes(work / "NORDAVIN/listed.bin", "the file listed\n");
    WriteBytes(work / "NORDAVIN/other.bin", "another file\n");
    WriteBytes(work / "late.bin", "named after Settle\n");
    const FactsByPath alone = ReadAlone(work);
    fs::create_symlink("listed.bin", work / "NORDAVIN/link.bin");
    ASSERT_EQ(::mkfifo((work / "NORDAVIN/pipe").c_str(), 0600), 0);
    const Platform::FileIdentity listed = IdentityOf(work / "NORDAVIN/listed.bin");

    PlacedFileCrcs crcs(work.wstring());
    const std::vector<std::string> strangers = {"NORDAVIN/other.bin", "NORDAVIN/link.bin", "NORDAVIN/pipe",
                                                "NORDAVIN/gone.bin"};
    for (const std::string& path : strangers) {
        crcs.Placed(path, {}, listed, "/cid/" + path);
        for (int filler = 0; filler < 100; ++filler)
            crcs.Placed("NORDAVIN/listed.bin", {}, listed, "/cid/NORDAVIN/listed.bin");
    }
    const auto unconfirmed = crcs.Settle({});
    ASSERT_EQ(unconfirmed.size(), strangers.size());
    for (std::size_t index = 0; index < strangers.size(); ++index) {
        EXPECT_EQ(unconfirmed[index].path, strangers[index]);
        EXPECT_EQ(unconfirmed[index].from, "/cid/" + strangers[index]);
        EXPECT_EQ(unconfirmed[index].listed, listed);
    }
    EXPECT_TRUE(crcs.Settle({}).empty());

    crcs.Placed("late.bin", {});
    FactsByPath known;
    crcs.Finish({}, [&](std::string_view path, const EntryFacts& facts) { known.emplace(path, facts); });
    EXPECT_EQ(known, (FactsByPath{{"NORDAVIN/listed.bin", alone.at("NORDAVIN/listed.bin")},
                                  {"late.bin", alone.at("late.bin")}}));
}

}  // namespace
