// Names a Windows client can hold, and how it compares them.
#include <gtest/gtest.h>

#include "packageformat/WindowsNames.h"

namespace {

TEST(WindowsNames, TellsWhyANameCannotBeHeld)
{
    const struct {
        const wchar_t* name;
        std::optional<std::wstring> problem;
    } cases[] = {
        {L"setup.vbs", std::nullopt},
        {L"naïve file", std::nullopt},
        {L"a\\b", L"(a reserved character)"},
        {L"a/b", L"(a reserved character)"},
        {L"C:x", L"(a reserved character)"},
        {L"what?", L"(a reserved character)"},
        {L"tab\there", L"(a control character)"},
        {L"name.", L"(a trailing dot or blank)"},
        {L"name ", L"(a trailing dot or blank)"},
        {L"..", L"(a trailing dot or blank)"},
        {L"CON", L"(a device name)"},
        {L"com1.txt", L"(a device name)"},
        {L"COM10", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.name)));
        EXPECT_EQ(WindowsNameProblem(c.name), c.problem);
    }
    EXPECT_EQ(WindowsUpperCase(L"Setup.vbs"), WindowsUpperCase(L"SETUP.VBS"));
    EXPECT_EQ(WindowsUpperCase(L"ärger"), L"ÄRGER");
}

}  // namespace
