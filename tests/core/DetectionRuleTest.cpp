#include "core/DetectionRule.h"

#include <gtest/gtest.h>

namespace {

using Kind = DetectionRule::Kind;

TEST(DetectionRule, EachFormGivesTheRuleIntuneChecks)
{
    struct Case {
        const wchar_t* text;
        Kind kind;
        bool view32;
        const wchar_t* path;
        const wchar_t* name;
        const wchar_t* comparison;
        const wchar_t* version;
    };
    const Case cases[] = {
        {L"file:C:\\Program Files\\Veskor\\agent.exe", Kind::File, false, L"C:\\Program Files\\Veskor", L"agent.exe",
         L"", L""},
        {L"FILE32:%ProgramFiles%\\Veskor", Kind::File, true, L"%ProgramFiles%", L"Veskor", L"", L""},
        // A drive's root keeps its separator.
        {L"file:d:\\Veskor", Kind::File, false, L"d:\\", L"Veskor", L"", L""},
        {L"registry:HKLM\\SOFTWARE\\Veskor", Kind::Registry, false, L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Veskor", L"", L"",
         L""},
        {L"registry:hkey_local_machine\\SOFTWARE\\Veskor;Installed", Kind::Registry, false,
         L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Veskor", L"Installed", L"", L""},
        {L"registry32:HKCU\\Software\\V E;Display Version >= 1.3.3", Kind::Registry, true,
         L"HKEY_CURRENT_USER\\Software\\V E", L"Display Version", L"greaterThanOrEqual", L"1.3.3"},
        {L"registry:HKLM\\S;V=2", Kind::Registry, false, L"HKEY_LOCAL_MACHINE\\S", L"V", L"equal", L"2"},
        {L"registry:HKLM\\S;V!=1.2.3.4", Kind::Registry, false, L"HKEY_LOCAL_MACHINE\\S", L"V", L"notEqual",
         L"1.2.3.4"},
        {L"registry:HKLM\\S;V<10", Kind::Registry, false, L"HKEY_LOCAL_MACHINE\\S", L"V", L"lessThan", L"10"},
        {L"registry:HKLM\\S;V<=1.0", Kind::Registry, false, L"HKEY_LOCAL_MACHINE\\S", L"V", L"lessThanOrEqual", L"1.0"},
        {L"registry:HKLM\\S;V>0", Kind::Registry, false, L"HKEY_LOCAL_MACHINE\\S", L"V", L"greaterThan", L"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        std::wstring problem;
        const auto rule = ParseDetectionRule(c.text, &problem);
        ASSERT_TRUE(rule) << testing::PrintToString(problem);
        EXPECT_EQ(rule->kind, c.kind);
        EXPECT_EQ(rule->check32BitOn64System, c.view32);
        EXPECT_EQ(rule->path, c.path);
        EXPECT_EQ(rule->name, c.name);
        EXPECT_EQ(rule->comparison, c.comparison);
        EXPECT_EQ(rule->version, c.version);
    }
}

TEST(DetectionRule, WhatIntuneCouldNotUseIsRefusedWithItsReason)
{
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"", L"starts with file:"},
        {L"C:\\Veskor\\agent.exe", L"starts with file:"},
        {L"folder:C:\\Veskor", L"starts with file:"},
        {L"file:Veskor\\agent.exe", L"full Windows path"},
        {L"file:/opt/veskor/agent", L"full Windows path"},
        {L"file:C:\\Veskor/agent.exe", L"cannot hold"},
        {L"file:C:\\Vesk?r", L"cannot hold"},
        {L"file:C:\\a:b", L"cannot hold"},
        {L"file:C:\\Veskor\\\\agent.exe", L"empty folder name"},
        {L"file:C:\\Veskor\\", L"ends with \\"},
        {L"registry:SOFTWARE\\Veskor", L"start with its root"},
        {L"registry:HKLM", L"below its root"},
        {L"registry:HKLM\\", L"below its root"},
        {L"registry:HKLM\\SOFTWARE\\\\Veskor", L"below its root"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;", L"no value name"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;Version>=", L"not a version"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;Version>=1.3.x", L"not a version"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;Version>=1.2.3.4.5", L"not a version"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;Version>=.1", L"not a version"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;Version=>1", L"not a version"},
        {L"registry:HKLM\\SOFTWARE\\Veskor;Version!1", L"one of = != > >= < <="},
        {L"registry:HKLM\\SOFTWARE\\Ves\tkor;Version", L"control character"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        std::wstring problem;
        EXPECT_FALSE(ParseDetectionRule(text, &problem));
        EXPECT_NE(problem.find(reason), std::wstring::npos) << testing::PrintToString(problem);
    }
}

}  // namespace
