#include "packaging/AdminFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "core/Logging.h"
#include "packaging/PackagingTestSupport.h"
#include "platform/TextConversion.h"

namespace {

using namespace PackagingTest;

TEST(AdminConfigFolder, FollowsTheInstalledProgramsPrefix)
{
    struct Case {
        std::wstring programFolder;
        std::optional<std::wstring> config;
    };
    const Case cases[] = {
        {L"/usr/lib/halvex", L"/etc/halvex"},
        {L"/tmp/stage/usr/lib/halvex", L"/tmp/stage/etc/halvex"},
        {L"/usr/local/lib/halvex", L"/usr/local/etc/halvex"},
        {L"/opt/halvex/lib/halvex", L"/opt/halvex/etc/halvex"},
        {L"/srv/my tools/usr/lib/halvex", L"/srv/my tools/etc/halvex"},
        {L"/work/halvex/build", std::nullopt},
        {L"/usr/lib/other", std::nullopt},
        {L"/usr/halvex", std::nullopt},
        {L"halvex", std::nullopt},
        {L"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AdminConfigFolder(c.programFolder), c.config) << Platform::NarrowHostText(c.programFolder);
}

class AdminFileLookup : public testing::Test {
protected:
    void SetUp() override
    {
        root = ScratchFolder() / "stage";
        program = root / "usr/lib/halvex";
        config = root / "etc/halvex";
        fs::create_directories(program / "7za");
        fs::create_directories(config);
    }
    void TearDown() override { fs::remove_all(root); }

    std::optional<std::string> Find(const std::vector<std::wstring>& places,
                                    AdminFileKind kind = AdminFileKind::InstallerModule)
    {
        const auto found = FindAdminFile(places, kind, "Installer module 7zSD.sfx", GetLogging());
        if (!found)
            return std::nullopt;
        return Platform::NarrowHostText(*found);
    }

    // The least a Windows program holds: a DOS header naming where its PE header is.
    static std::string WindowsProgram(const std::string& tail = "")
    {
        std::string bytes(64, '\0');
        bytes[0] = 'M';
        bytes[1] = 'Z';
        bytes[0x3C] = 64;
        return bytes + std::string("PE\0\0", 4) + std::string(20, '\0') + tail;
    }

    fs::path root;
    fs::path program;
    fs::path config;
};

TEST_F(AdminFileLookup, TheConfigurationFolderFirstThenBesideTheProgram)
{
    const auto places = InstallerModulePlaces(program.wstring());
    ASSERT_EQ(places,
              (std::vector<std::wstring>{(config / "7zSD.sfx").wstring(), (program / "7za/7zSD.sfx").wstring()}));
    const std::string beside = (program / "7za/7zSD.sfx").string();
    const std::string configured = (config / "7zSD.sfx").string();

    struct Case {
        const char* name;
        bool besideFile;
        bool configFile;
        std::string found;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"beside only",
         true,
         false,
         beside,
         {"Installer module 7zSD.sfx not found at: " + configured + " ",
          "Installer module 7zSD.sfx found at: " + beside + " "}},
        {"both: the administrator's wins",
         true,
         true,
         configured,
         {"Installer module 7zSD.sfx found at: " + configured + " "}},
        {"configuration folder only",
         false,
         true,
         configured,
         {"Installer module 7zSD.sfx found at: " + configured + " "}},
        {"neither",
         false,
         false,
         beside,
         {"Installer module 7zSD.sfx not found at: " + configured + " ",
          "Installer module 7zSD.sfx not found at: " + beside + " "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(beside);
        fs::remove(configured);
        if (c.besideFile)
            WriteBytes(beside, "module beside");
        if (c.configFile)
            WriteBytes(configured, WindowsProgram("module configured"));
        LogRecord log;
        EXPECT_EQ(Find(places), c.found);
        EXPECT_EQ(log.Get(), c.lines);
    }
}

// An override that is there but may not be used fails the run with its reason: it is never
// passed over for the file beside the program.
TEST_F(AdminFileLookup, AnOverrideThatMayNotBeUsedIsARefusalNotAFallBack)
{
    const auto places = InstallerModulePlaces(program.wstring());
    const fs::path configured = config / "7zSD.sfx";
    const fs::path secret = root / "secret";
    WriteBytes(program / "7za/7zSD.sfx", WindowsProgram("beside"));
    WriteBytes(secret, WindowsProgram("root's secret"));
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string reason;  // the end of the refusal's line
        bool needsRoot = false;
    };
    const std::vector<Case> cases = {
        {"empty", [&] { WriteBytes(configured, ""); },
         "it is not a Windows program (no MZ header with a PE signature)"},
        {"text", [&] { WriteBytes(configured, "MZ is not enough\n"); },
         "it is not a Windows program (no MZ header with a PE signature)"},
        {"a link to a secret", [&] { fs::create_symlink(secret, configured); }, "it is a link"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(configured.c_str(), 0644), 0); }, "it is not a regular file"},
        {"a folder", [&] { fs::create_directories(configured); }, "it is not a regular file"},
        {"writable by all",
         [&] {
             WriteBytes(configured, WindowsProgram());
             fs::permissions(configured, fs::perms(0666));
         },
         "others may write to it (mode 0666)"},
        {"in a folder writable by all",
         [&] {
             WriteBytes(configured, WindowsProgram());
             fs::permissions(config, fs::perms(01777));
         },
         "others may write to it (mode 1777)"},
        {"another user's",
         [&] {
             WriteBytes(configured, WindowsProgram());
             ASSERT_EQ(::chown(configured.c_str(), 4242, 4242), 0);
         },
         "it belongs to another user (uid 4242)", true},
        {"larger than a module may be",
         [&] {
             WriteBytes(configured, WindowsProgram());
             fs::resize_file(configured, kMaxInstallerModuleSize + 1);
         },
         "more than the " + std::to_string(kMaxInstallerModuleSize) + " a Windows program of its kind may"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && !root)
            continue;
        fs::remove_all(configured);
        fs::permissions(config, fs::perms(0755));
        c.plant();
        LogRecord log;
        EXPECT_EQ(Find(places), std::nullopt);
        const auto lines = log.Get();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("Installer module 7zSD.sfx at " + configured.string() +
                                         " is not used, and the run fails rather than take another: "))
            << lines[0];
        EXPECT_TRUE(lines[0].ends_with(c.reason + " ")) << lines[0];
        fs::permissions(config, fs::perms(0755));
    }
}

TEST_F(AdminFileLookup, ABuildFolderLooksBesideItselfAlone)
{
    const fs::path build = ScratchFolder() / "build";
    EXPECT_EQ(ConfigToolPlaces(build.wstring()), std::vector<std::wstring>{(build / "ConfigUpdate.exe").wstring()});
    EXPECT_EQ(InstallerModulePlaces(build.wstring()), std::vector<std::wstring>{(build / "7za/7zSD.sfx").wstring()});
}

}  // namespace
