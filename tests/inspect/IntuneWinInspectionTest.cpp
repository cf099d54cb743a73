// halvex-inspect over Intune content made from packages halvex builds: the content's
// checks, the package inside, the upload description beside it, and content or
// descriptions that do not check out.
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "intunewin/IntuneWinWriter.h"
#include "support/ChildRun.h"
#include "support/CidBuilder.h"
#include "support/Files.h"
#include "support/TestFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace TestSupport;

// An upload description as the packaging step writes it, with one detection rule.
const std::string kDescription = R"({
  "@odata.type": "#microsoft.graph.win32LobApp",
  "displayName": "Veskor Endpoint", "description": "Veskor Endpoint 1.3", "publisher": "Veskor",
  "displayVersion": "1.3", "fileName": "VeskorEndpoint.intunewin", "setupFilePath": "VeskorEndpoint.exe",
  "installCommandLine": "VeskorEndpoint.exe", "uninstallCommandLine": "msiexec /x {1234}",
  "applicableArchitectures": "x86,x64", "minimumSupportedWindowsRelease": "1809",
  "installExperience": {"@odata.type": "microsoft.graph.win32LobAppInstallExperience",
    "runAsAccount": "system", "deviceRestartBehavior": "basedOnReturnCode", "maxRunTimeInMinutes": 60},
  "returnCodes": [
    {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 0, "type": "success"},
    {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 1707, "type": "success"},
    {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 3010, "type": "softReboot"},
    {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 1641, "type": "hardReboot"},
    {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 1618, "type": "retry"}],
  "rules": [{"@odata.type": "#microsoft.graph.win32LobAppRegistryRule", "ruleType": "detection",
    "keyPath": "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veskor", "valueName": "Version", "check32BitOn64System": false,
    "operationType": "version", "operator": "greaterThanOrEqual", "comparisonValue": "1.3"}]
})";

class IntuneWinInspection : public testing::Test {
protected:
    void SetUp() override
    {
        root = ScratchFolder() / "intune";
        const fs::path cid = CidBuilder::Full(root / "srv");
        output = root / "out";
        fs::create_directories(output);
        const fs::path folder = MakeProgramFolder(root);
        fs::copy_file(HALVEX_MODULE, folder / "7za/7zSD.sfx", fs::copy_options::overwrite_existing);
        fs::copy_file(HALVEX_PROGRAM, folder / "halvex");
        fs::copy_file(HALVEX_INSPECT, folder / "halvex-inspect");
        inspect = folder / "halvex-inspect";
        package = output / "VeskorEndpoint.exe";
        ChildOptions options;
        options.environment = {{"ProgramData", (root / "appdata").string()}, {"TEMP", (root / "temp").string()}};
        options.input = "";
        const auto built = RunChild((folder / "halvex").string(),
                                    {"-cli", "-cidpath", cid.string(), "-sfxpath", package.string()}, options);
        ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
        content = output / "VeskorEndpoint.intunewin";
        const auto written = IntuneWin::WriteContent(package.string(), "VeskorEndpoint.exe", content.string(),
                                                     [](auto, auto) { return true; });
        ASSERT_TRUE(written) << written.reason;
        // The content is read alone: the package beside it must not be what is inspected.
        fs::rename(package, root / "elsewhere.exe");
    }

    ChildResult Inspect(const std::vector<std::string>& arguments)
    {
        ChildOptions options;
        options.input = "";
        options.environment = {{"TEMP", (root / "inspect-temp").string()}};
        fs::create_directories(root / "inspect-temp");
        return RunChild(inspect.string(), arguments, options);
    }

    // The content unpacked with unzip, changed, and zipped again with zip, so that the
    // outer ZIP's own checks pass and only the change is found.
    void Repack(const std::function<void(const fs::path& inner, const fs::path& xml)>& change)
    {
        const fs::path unpacked = root / "unpacked";
        fs::remove_all(unpacked);
        ASSERT_EQ(RunChild("/usr/bin/unzip", {"-q", content.string(), "-d", unpacked.string()}).exitCode, 0);
        change(unpacked / "IntuneWinPackage/Contents/IntunePackage.intunewin",
               unpacked / "IntuneWinPackage/Metadata/Detection.xml");
        fs::remove(content);
        ChildOptions options;
        options.workingFolder = unpacked.string();
        ASSERT_EQ(
            RunChild("/usr/bin/zip",
                     {"-q", "-X", "-D", "-0", content.string(), "IntuneWinPackage/Contents/IntunePackage.intunewin",
                      "IntuneWinPackage/Metadata/Detection.xml"},
                     options)
                .exitCode,
            0);
    }

    fs::path root, output, inspect, package, content;
};

TEST_F(IntuneWinInspection, ShowsTheChecksThePackageAndTheDeploymentFacts)
{
    WriteBytes(output / "VeskorEndpoint.intune.json", kDescription);
    const ChildResult text = Inspect({content.string()});
    EXPECT_EQ(text.exitCode, 0) << text.out << text.err;
    EXPECT_EQ(text.err, "");
    for (const std::string& line : std::vector<std::string>{
             "Intune content: " + content.string() + "\n",
             "  outer ZIP: exactly IntuneWinPackage/Contents/IntunePackage.intunewin and "
             "IntuneWinPackage/Metadata/Detection.xml\n",
             std::string("  MAC: HMAC-SHA256 over the IV and the ciphertext matches Detection.xml's Mac\n"),
             std::string("  install command: VeskorEndpoint.exe\n"),
             std::string("  uninstall command: msiexec /x {1234}\n"),
             std::string("  return codes: 0 success, 1707 success, 3010 softReboot, 1641 hardReboot, 1618 retry\n"),
             std::string(
                 "    registry: the registry value HKEY_LOCAL_MACHINE\\SOFTWARE\\Veskor\\Version, as a version, "
                 "greaterThanOrEqual 1.3\n"),
             "Package: " + package.string() + "\n", std::string("Setup command line:\n"),
             std::string("Result: in order\n")})
        EXPECT_NE(text.out.find(line), std::string::npos) << line << "\nin:\n" << text.out;
    // halvex's checksum file is beside the content, where the package was published.
    EXPECT_NE(text.out.find("  checksum file: matches"), std::string::npos) << text.out;
    EXPECT_TRUE(fs::is_empty(root / "inspect-temp")) << "the private folder is removed";

    const ChildResult json = Inspect({"-json", content.string()});
    EXPECT_EQ(json.exitCode, 0) << json.err;
    ChildOptions parse;
    parse.input = json.out;
    EXPECT_EQ(RunChild("/usr/bin/python3", {"-m", "json.tool"}, parse).exitCode, 0) << json.out;
    for (const std::string& field : std::vector<std::string>{
             "\"state\": \"present\"", "\"installCommandLine\": \"VeskorEndpoint.exe\"",
             "{\"returnCode\": 3010, \"type\": \"softReboot\"}", "\"kind\": \"registry\"",
             "\"setupFile\": \"VeskorEndpoint.exe\"", "\n  \"inOrder\": true,", "\n    \"setupCommandLine\": "})
        EXPECT_NE(json.out.find(field), std::string::npos) << field << "\nin:\n" << json.out;

    const ChildResult help = Inspect({"--help"});
    EXPECT_NE(help.out.find("CONTENT.intunewin"), std::string::npos) << help.out;

    // Without the description the content is still in order, and the report says what
    // is missing.
    fs::remove(output / "VeskorEndpoint.intune.json");
    const ChildResult alone = Inspect({content.string()});
    EXPECT_EQ(alone.exitCode, 0) << alone.err;
    EXPECT_NE(alone.out.find("  absent: no deployment facts"), std::string::npos) << alone.out;
}

// A changed byte anywhere that matters is not in order, with the reason on standard error
// and in the report, in text and in JSON.
TEST_F(IntuneWinInspection, ContentThatDoesNotCheckOutIsNotInOrder)
{
    const auto flip = [](const fs::path& file, std::ptrdiff_t at) {
        std::string bytes = ReadBytes(file);
        const auto index = at < 0 ? bytes.size() - static_cast<std::size_t>(-at) : static_cast<std::size_t>(at);
        bytes[index] = static_cast<char>(bytes[index] ^ 0x20);
        WriteBytes(file, bytes);
    };
    const auto editXml = [](const fs::path& xml, const std::string& pattern, const std::string& replacement) {
        WriteBytes(xml, std::regex_replace(ReadBytes(xml), std::regex(pattern), replacement));
    };
    const struct {
        const char* what;
        std::function<void()> change;
        std::string said;
    } cases[] = {
        {"a byte of the file itself", [&] { flip(content, static_cast<std::ptrdiff_t>(fs::file_size(content) / 2)); },
         "CRC error"},
        {"a byte of the inner file",
         [&] { Repack([&](const fs::path& inner, const fs::path&) { flip(inner, 5000); }); }, "the MAC does not match"},
        {"the MAC", [&] { Repack([&](const fs::path& inner, const fs::path&) { flip(inner, 3); }); },
         "MAC at the head"},
        {"the digest in Detection.xml",
         [&] {
             Repack([&](const fs::path&, const fs::path& xml) {
                 // Whatever the digest's first character is, it becomes another one.
                 std::string text = ReadBytes(xml);
                 const std::size_t first = text.find("<FileDigest>") + std::string_view("<FileDigest>").size();
                 text[first] = text[first] == 'A' ? 'B' : 'A';
                 WriteBytes(xml, text);
             });
         },
         "digest"},
        {"the size in Detection.xml",
         [&] {
             Repack([&](const fs::path&, const fs::path& xml) {
                 editXml(xml, "<UnencryptedContentSize>", "<UnencryptedContentSize>1");
             });
         },
         "sizes do not match"},
    };
    const std::string pristine = ReadBytes(content);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(content, pristine);
        c.change();
        const ChildResult text = Inspect({content.string()});
        EXPECT_EQ(text.exitCode, 82) << text.out;
        EXPECT_NE(text.out.find("Result: NOT in order\n"), std::string::npos) << text.out;
        EXPECT_NE(text.err.find(c.said), std::string::npos) << text.err;
        EXPECT_EQ(text.out.find("Package: "), std::string::npos) << "nothing that failed its checks is inspected";
        const ChildResult json = Inspect({content.string(), "-json"});
        EXPECT_EQ(json.exitCode, 82);
        EXPECT_NE(json.out.find("\n  \"inOrder\": false,"), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\n  \"package\": null,"), std::string::npos) << json.out;
    }
}

// Upload descriptions as anyone may write them: each is not in order with a line naming
// what is wrong, and the content and the package are still shown.
TEST_F(IntuneWinInspection, DescriptionsThatDoNotCheckOut)
{
    const auto replaced = [](const std::string& pattern, const std::string& replacement) {
        return std::regex_replace(kDescription, std::regex(pattern), replacement);
    };
    const struct {
        const char* what;
        std::string text;
        std::string said;
    } cases[] = {
        {"not JSON", "{\"displayName\": ", "is not a JSON object"},
        {"an array", "[1, 2]", "is not a JSON object"},
        {"a number as a name", replaced("\"displayName\": \"Veskor Endpoint\"", "\"displayName\": 7"),
         "displayName is not a string"},
        {"no install command", replaced("\"installCommandLine\": \"VeskorEndpoint.exe\",", ""),
         "has no installCommandLine"},
        {"another content file",
         replaced("\"fileName\": \"VeskorEndpoint.intunewin\"", "\"fileName\": \"x.intunewin\""),
         "names the content file"},
        {"another setup file", replaced("\"setupFilePath\": \"VeskorEndpoint.exe\"", "\"setupFilePath\": \"x.exe\""),
         "names the setup file"},
        {"a return code missing", replaced(R"(,\s*\{[^{}]*"returnCode": 1618[^{}]*\})", ""),
         "return codes are not exactly"},
        {"a return code as text", replaced("\"returnCode\": 3010", "\"returnCode\": \"3010\""), "returnCode is not"},
        {"an unknown rule", replaced("win32LobAppRegistryRule", "win32LobAppScriptRule"), "neither a file nor"},
        {"a rule that is no object", replaced(R"("rules": \[)", "\"rules\": [7, "), "rule 1 is not an object"},
        {"huge", "{\"displayName\": \"" + std::string(std::size_t{2} << 20, 'x') + "\"}", "larger than"},
        {"nested deeply", std::string(100000, '['), "is not a JSON object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteBytes(output / "VeskorEndpoint.intune.json", c.text);
        const ChildResult text = Inspect({content.string()});
        EXPECT_EQ(text.exitCode, 82) << text.out;
        EXPECT_NE(text.err.find("the upload description"), std::string::npos) << text.err;
        EXPECT_NE(text.err.find(c.said), std::string::npos) << text.err;
        EXPECT_NE(text.out.find("Package: "), std::string::npos) << "the package is still inspected";
        EXPECT_NE(text.out.find("Result: NOT in order\n"), std::string::npos) << text.out;
    }
}

}  // namespace
