// The options a client script carries, read back and written again with the writer the
// build uses: a script halvex wrote comes out byte for byte, anything else shows where it
// differs.
#include <functional>

#include <gtest/gtest.h>

#include "inspect/ScriptOptions.h"
#include "packaging/SetupScript.h"

namespace {

std::string Written(const PackageOptions& options)
{
    return CSetupScript(options).ScriptText();
}

ScriptOptions ReadBack(const std::string& script)
{
    const ScriptReading reading = ReadSetupScript(script);
    EXPECT_TRUE(reading.facts) << reading.problem;
    return reading.facts ? ReadScriptOptions(*reading.facts) : ScriptOptions{};
}

// The option sets the script writer's own tests build, hostile values included.
TEST(ScriptOptions, EveryOptionSetComesBackAsItWasWritten)
{
    const struct {
        const char* name;
        std::function<void(PackageOptions&)> set;
    } cases[] = {
        {"defaults", [](PackageOptions&) {}},
        {"unmanaged with both locations",
         [](PackageOptions& o) {
             o.SetSilent(true);
             o.SetNonInteractive(true);
             o.SetPrimaryUpdateLocation(L"\\\\srv\\upd\\\\");
             o.SetPrimaryUserName(L"admin");
             o.SetPrimaryPassword(L"s3cret pw");
             o.SetUseSecondaryLocation(true);
             o.SetSecondaryUpdateLocation(L"http://mirror/upd");
             o.GetSetupParameters().emplace(L"/ncd", L"");
             o.GetSetupParameters().emplace(L"-login", L"");
             o.GetSetupParameters().emplace(L"-g", L"Sales Team");
             o.GetSetupParameters().emplace(L"-bexu", L"x");
         }},
        {"managed with a location",
         [](PackageOptions& o) {
             o.SetManaged(true);
             o.SetPrimaryUpdateLocation(L"\\\\srv\\upd");
         }},
        {"every switch, components downloaded",
         [](PackageOptions& o) {
             o.SetFirewall(true);
             o.SetPatch(true);
             o.SetManagementServerUrl(L"http://mgmt:8080/x");
             o.SetExploitPrevention(true);
             o.SetIncludeComponents(false);
             o.SetPrimaryUpdateLocation(L"\\\\srv\\u\\\\\\");
             o.SetPrimaryUserName(L"dom\\ad min");
             o.SetPrimaryPassword(L"pw");
             o.SetUseSecondaryLocation(true);
             o.SetSecondaryUpdateLocation(L"\\\\b\\u");
             o.SetSecondaryUserName(L"second user");
             o.SetSecondaryPassword(L"pw2");
         }},
        {"values that could end the literal",
         [](PackageOptions& o) {
             o.SetPatch(true);
             o.SetManagementServerUrl(L"http://m/\"q\"");
             o.SetIncludeComponents(false);
             o.SetPrimaryUpdateLocation(L"\\\\srv\\\"u");
             o.SetPrimaryUserName(L"x\" + CreateObject(\"WScript.Shell\").Run(\"calc\") + \"");
             o.GetSetupParameters().emplace(L"-g", L"line\r\nbreak \"quoted\"");
             o.GetSetupParameters().emplace(L"-x\"y", L"tab\there");
         }},
        {"text outside ASCII",
         [](PackageOptions& o) {
             o.SetIncludeComponents(false);
             o.SetPrimaryUpdateLocation(L"\\\\srv\\upd");
             o.SetPrimaryUserName(L"J\u00FCrgen\u20AC\u4E2D");
             o.SetPrimaryPassword(L"p\u00E4ss");
         }},
        {"a long group",
         [](PackageOptions& o) { o.GetSetupParameters().emplace(L"-group", std::wstring(4000, L'g')); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackageOptions options;
        c.set(options);
        const std::string script = Written(options);
        const ScriptOptions read = ReadBack(script);
        ASSERT_TRUE(read.options) << read.problem;
        EXPECT_EQ(TextDifference(script, RewrittenScript(*read.options)), std::nullopt);
        EXPECT_EQ(read.options->GetManaged(), options.GetManaged());
        EXPECT_EQ(read.options->GetUseSecondaryLocation(), options.GetUseSecondaryLocation());
        EXPECT_EQ(read.options->GetSecondaryUserName(), options.GetSecondaryUserName());
    }
}

TEST(ScriptOptions, AnythingElseIsNamed)
{
    PackageOptions options;
    options.SetManaged(true);
    const std::string script = Written(options);
    const auto changed = [&](const std::string& from, const std::string& to) {
        std::string text = script;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const std::string extraLine = "CreateObject(\"WScript.Shell\").Run \"cmd /c evil\"\r\n";
    const struct {
        const char* name;
        std::string script;
        const char* problem;  // from reading the options, or
        const char* difference;  // from writing them again
    } cases[] = {
        {"an extra line", extraLine + script, "", "line 1 is \"CreateObject("},
        {"a line at the end", script + extraLine, "", "where halvex's text has ended"},
        {"a switch out of order", changed("-bexu R -mng yes", "-mng yes -bexu R"), "", "where halvex writes"},
        {"a token that is no token", changed("-mng yes", "-mng yes -opwd \"\"x"), "obscured token", ""},
        {"a password in plain text", changed("-mng yes", "-mng yes -pwd secret"), "-pwd", ""},
        {"a word that is no switch", changed("-mng yes", "-mng yes evil"), "no switch", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptReading reading = ReadSetupScript(c.script);
        ASSERT_TRUE(reading.facts) << reading.problem;
        const ScriptOptions read = ReadScriptOptions(*reading.facts);
        if (*c.problem) {
            EXPECT_FALSE(read.options);
            EXPECT_NE(read.problem.find(c.problem), std::string::npos) << read.problem;
            continue;
        }
        ASSERT_TRUE(read.options) << read.problem;
        const auto difference = TextDifference(c.script, RewrittenScript(*read.options));
        ASSERT_TRUE(difference);
        EXPECT_NE(difference->find(c.difference), std::string::npos) << *difference;
    }
}

}  // namespace
