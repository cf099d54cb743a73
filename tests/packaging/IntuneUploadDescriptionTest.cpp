#include "packaging/IntuneUploadDescription.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/PackageOptions.h"

namespace {

using Json = nlohmann::json;

Json Described(const PackageOptions& options, const std::wstring& package = L"VeskorEndpoint.exe")
{
    std::wstring problem;
    const auto text = IntuneUploadDescription(options, package, &problem);
    EXPECT_TRUE(text) << testing::PrintToString(problem);
    return text ? Json::parse(*text) : Json();
}

// Every field Graph's win32LobApp body needs, with its type and, where the run fixes it, its
// value: the contract the inspector reads back.
TEST(IntuneUploadDescription, FieldsAndTypesAreGraphsWithTheDefaults)
{
    const Json body = Described(PackageOptions());
    struct Field {
        const char* pointer;
        Json::value_t type;
        Json value;  // null: any value of the type
    };
    const Field fields[] = {
        {"/@odata.type", Json::value_t::string, "#microsoft.graph.win32LobApp"},
        {"/displayName", Json::value_t::string, "Veskor Endpoint"},
        {"/description", Json::value_t::string, nullptr},
        {"/publisher", Json::value_t::string, "Veskor Plc"},
        {"/displayVersion", Json::value_t::string, ""},
        {"/fileName", Json::value_t::string, "VeskorEndpoint.intunewin"},
        {"/setupFilePath", Json::value_t::string, "VeskorEndpoint.exe"},
        {"/installCommandLine", Json::value_t::string, "VeskorEndpoint.exe"},
        {"/uninstallCommandLine", Json::value_t::string, ""},
        {"/applicableArchitectures", Json::value_t::string, "x86,x64"},
        {"/minimumSupportedWindowsRelease", Json::value_t::string, "1607"},
        {"/installExperience/@odata.type", Json::value_t::string, "microsoft.graph.win32LobAppInstallExperience"},
        {"/installExperience/runAsAccount", Json::value_t::string, "system"},
        {"/installExperience/deviceRestartBehavior", Json::value_t::string, "basedOnReturnCode"},
        {"/installExperience/maxRunTimeInMinutes", Json::value_t::number_integer, 60},
        {"/returnCodes", Json::value_t::array, nullptr},
        {"/rules", Json::value_t::array, Json::array()},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.pointer);
        const Json::json_pointer pointer(field.pointer);
        ASSERT_TRUE(body.contains(pointer));
        const Json& value = body.at(pointer);
        // nlohmann reads a non-negative number as unsigned.
        EXPECT_EQ(value.is_number_integer() ? Json::value_t::number_integer : value.type(), field.type);
        if (!field.value.is_null()) {
            EXPECT_EQ(value, field.value);
        }
    }
    const Json codes = Json::parse(R"([
        {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 0, "type": "success"},
        {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 1707, "type": "success"},
        {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 3010, "type": "softReboot"},
        {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 1641, "type": "hardReboot"},
        {"@odata.type": "microsoft.graph.win32LobAppReturnCode", "returnCode": 1618, "type": "retry"}])");
    EXPECT_EQ(body.at("returnCodes"), codes);
}

TEST(IntuneUploadDescription, AdministratorsFactsAndChoicesGoIn)
{
    struct Case {
        const char* name;
        void (*set)(PackageOptions&);
        std::wstring package;
        const char* pointer;
        Json value;
    };
    const Case cases[] = {
        {"name", [](PackageOptions& o) { o.SetIntuneName(L"Endpoint \u00e4"); }, L"a.exe", "/displayName",
         "Endpoint \xC3\xA4"},
        {"publisher", [](PackageOptions& o) { o.SetIntunePublisher(L"IT"); }, L"a.exe", "/publisher", "IT"},
        {"version", [](PackageOptions& o) { o.SetIntuneVersion(L"1.3.3"); }, L"a.exe", "/displayVersion", "1.3.3"},
        {"uninstall", [](PackageOptions& o) { o.SetIntuneUninstall(L"\"C:\\V\\un.exe\" /S"); }, L"a.exe",
         "/uninstallCommandLine", "\"C:\\V\\un.exe\" /S"},
        {"32-bit only", [](PackageOptions& o) { o.SetInclude64Bit(false); }, L"a.exe", "/applicableArchitectures",
         "x86"},
        {"64-bit only", [](PackageOptions& o) { o.SetInclude32Bit(false); }, L"a.exe", "/applicableArchitectures",
         "x64"},
        // Intune starts the setup file by its name: one with a blank goes between quotes.
        {"blank in the name", [](PackageOptions&) {}, L"Client Setup.exe", "/installCommandLine",
         "\"Client Setup.exe\""},
        {"blank in the name", [](PackageOptions&) {}, L"Client Setup.exe", "/setupFilePath", "Client Setup.exe"},
        {"blank in the name", [](PackageOptions&) {}, L"Client Setup.exe", "/fileName", "Client Setup.intunewin"},
        {"no extension", [](PackageOptions&) {}, L"setup", "/fileName", "setup.intunewin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageOptions options;
        c.set(options);
        EXPECT_EQ(Described(options, c.package).at(Json::json_pointer(c.pointer)), c.value);
    }
}

TEST(IntuneUploadDescription, DetectionRuleBecomesGraphsRule)
{
    const std::pair<const wchar_t*, const char*> cases[] = {
        {L"file:C:\\Program Files\\Veskor\\agent.exe", R"({
            "@odata.type": "#microsoft.graph.win32LobAppFileSystemRule", "ruleType": "detection",
            "path": "C:\\Program Files\\Veskor", "fileOrFolderName": "agent.exe", "check32BitOn64System": false,
            "operationType": "exists", "operator": "notConfigured"})"},
        {L"registry32:HKLM\\SOFTWARE\\Veskor;Installed", R"({
            "@odata.type": "#microsoft.graph.win32LobAppRegistryRule", "ruleType": "detection",
            "keyPath": "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veskor", "valueName": "Installed", "check32BitOn64System": true,
            "operationType": "exists", "operator": "notConfigured"})"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;Version >= 1.3.3", R"({
            "@odata.type": "#microsoft.graph.win32LobAppRegistryRule", "ruleType": "detection",
            "keyPath": "HKEY_LOCAL_MACHINE\\SOFTWARE\\Veskor", "valueName": "Version", "check32BitOn64System": false,
            "operationType": "version", "operator": "greaterThanOrEqual", "comparisonValue": "1.3.3"})"},
    };
    for (const auto& [text, rule] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        PackageOptions options;
        options.SetIntuneDetection(text);
        EXPECT_EQ(Described(options).at("rules"), Json::array({Json::parse(rule)}));
    }
    PackageOptions options;
    options.SetIntuneDetection(L"folder:C:\\Veskor");
    std::wstring problem;
    EXPECT_FALSE(IntuneUploadDescription(options, L"a.exe", &problem));
    EXPECT_NE(problem.find(L"starts with file:"), std::wstring::npos);
}

// Whatever secrets the options hold, none reaches the description.
TEST(IntuneUploadDescription, HoldsNoSecret)
{
    PackageOptions options;
    options.SetPrimaryPassword(L"primary-secret");
    options.SetSecondaryPassword(L"secondary-secret");
    options.SetSignPassword("key-secret");
    options.SetSignPkcs12(L"/keys/signer-secret.p12");
    options.SetPrimaryUserName(L"user-secret");
    options.SetManaged(true);
    options.SetFirewall(true);
    options.SetPatch(true);
    options.SetManagementServerUrl(L"https://server-secret.example/");
    std::wstring problem;
    const std::string text = IntuneUploadDescription(options, L"a.exe", &problem).value_or("");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_NE(text.find("client firewall"), std::string::npos) << "the description names the components";
}

}  // namespace
