#include "packaging/SetupScript.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string_view>

#include "core/OptionTable.h"
#include "core/PackageNames.h"
#include "obfuscation/obscurity/Obfuscation.h"
#include "packageformat/SetupSwitches.h"
#include "platform/BuildTime.h"
#include "platform/NewFile.h"
#include "platform/TextConversion.h"

namespace {

// Closes the script's string literal, inserts a double quote through Chr(34) and
// reopens the literal: the client's command line receives one double quote.
constexpr const wchar_t* kQuote = L"\" + Chr(34) + \"";

// The line that names the folder the package unpacks into on the client.
std::wstring DestinationLine()
{
    return std::wstring(L"sDstFolder = oFSO.GetSpecialFolder(2) + \"\\") + kClientFolderName.wide + L"\"\n";
}

// The suite's setup below the folder the package unpacks into.
std::wstring SetupProgram()
{
    return std::wstring(L"\\") + kCidFolderName.wide + L"\\" + kSuiteSetupName.wide;
}

// A switch of the setup line, after its blank.
std::wstring Switch(const SetupSwitchDefinition& setupSwitch)
{
    return L" " + std::wstring(setupSwitch.name.begin(), setupSwitch.name.end());
}

std::wstring ScriptPath(const std::wstring& workFolder)
{
    return workFolder + L"/" + kSetupScriptName.wide;
}

// Up to the destination line.
constexpr const wchar_t* kHead =
    L"Dim oArgs, oFSO, scriptArgs\n"
    L"Set oArgs = WScript.Arguments\n"
    L"Set oFSO = CreateObject(\"Scripting.FileSystemObject\")\n"
    L"\n"
    L"sSrcFolder = oFSO.GetParentFolderName(WScript.ScriptFullName)\n";

// Between the destination line and the client folder's name, which the marker file holds.
constexpr const wchar_t* kHeadMarker =
    L"\n"
    // A marker written before the client last started belongs to a run that a restart
    // ended: it blocks nothing. Without the start time the marker is kept.
    L"If oFSO.FileExists (sDstFolder + \"\\halvex.tmp\") Then\n"
    L"  bStale = False\n"
    L"  On Error Resume Next\n"
    L"  sBoot = GetObject(\"winmgmts:\\\\.\\root\\cimv2\").ExecQuery(\"Select LastBootUpTime From "
    L"Win32_OperatingSystem\").ItemIndex(0).LastBootUpTime\n"
    L"  bStale = oFSO.GetFile(sDstFolder + \"\\halvex.tmp\").DateLastModified < DateSerial(Left(sBoot, 4), "
    L"Mid(sBoot, 5, 2), Mid(sBoot, 7, 2)) + TimeSerial(Mid(sBoot, 9, 2), Mid(sBoot, 11, 2), Mid(sBoot, 13, 2))\n"
    L"  On Error GoTo 0\n"
    L"  If bStale Then oFSO.DeleteFile sDstFolder + \"\\halvex.tmp\"\n"
    L"End If\n"
    L"\n"
    // From here on a failed step ends the run with 1603 (a fatal error during installation)
    // instead of stopping the script where it stands: a marker left behind would block every
    // later package until the client restarts.
    L"On Error Resume Next\n"
    L"If Not oFSO.FolderExists(sDstFolder) Then\n"
    L"  Set oTempFolder = oFSO.CreateFolder(sDstFolder)\n"
    L"  Set oTempFolder = Nothing\n"
    L"Else\n"
    L"  If Not oFSO.FileExists (sDstFolder + \"\\halvex.tmp\") Then\n"
    L"    oFSO.DeleteFolder(sDstFolder)\n"
    L"    Set oTempFolder = oFSO.CreateFolder(sDstFolder)\n"
    L"\t   Set oTempFolder = Nothing\n"
    L"  End If\n"
    L"End If\n"
    L"If Err.Number <> 0 Then WScript.Quit(1603)\n"
    L"\n"
    L"If oFSO.FileExists (sDstFolder + \"\\halvex.tmp\") Then\n"
    // 1618: another installation is already in progress.
    L"  WSCript.Quit(1618)\n"
    L"Else\n"
    L"  Set oTempFile = oFSO.CreateTextFile(sDstFolder + \"\\halvex.tmp\")\n"
    L"  oTempFile.WriteLine(\"";

// After the marker's text: the setup line up to its options.
constexpr const wchar_t* kHeadSetup =
    L"\")\n"
    L"  oTempFile.Close\n"
    L"End If\n"
    L"QuitOnError\n"
    L"\n"
    L"oFSO.CopyFolder sSrcFolder , sDstFolder\n"
    L"QuitOnError\n"
    L"\n"
    // Each argument brings its own leading blank: with none, nothing follows the options.
    L"For Each listArg In oArgs\n"
    L"  scriptArgs = scriptArgs + Chr(32) + Chr(34) + listArg + Chr(34)\n"
    L"Next\n"
    L"QuitOnError\n"
    L"\n"
    L"Set wshShell = WScript.CreateObject (\"WSCript.shell\")\n"
    // The path in quotes: the client's temporary folder may hold a blank. Setup's exit code
    // becomes the script's.
    L"setupCode = wshShell.run(Chr(34) + sDstFolder + \"";

// Closes the quotes around the setup program; its options follow.
constexpr const wchar_t* kSetupAfterProgram = L"\" + Chr(34) + \"";

// Closes the setup line after its options: the script's own arguments follow.
constexpr const wchar_t* kSetupLineEnd = L"\" + scriptArgs,, true)";

// After a blank line and the destination line again, up to the removal of the package's
// own files.
constexpr const wchar_t* kTail =
    L"RemoveCopy\n"
    L"oFSO.DeleteFile sDstFolder + \"\\halvex.tmp\"\n"
    // A failed configuration after a successful setup (3010: a restart is needed) is the
    // package's result.
    L"If (setupCode = 0 Or setupCode = 3010) And toolCode <> 0 Then setupCode = toolCode\n"
    L"WScript.Quit(setupCode)\n"
    L"\n"
    // The script carries the update credentials and the copy holds the whole suite: neither stays
    // on the client. The marker is not touched here, so that its removal is the run's last act.
    L"Sub RemoveCopy\n"
    L"  On Error Resume Next\n"
    L"  oFSO.DeleteFile sDstFolder + \"\\";

// After the script's own name in the removal.
constexpr const wchar_t* kTailRemoval =
    L"\", True\n"
    L"  oFSO.DeleteFile sDstFolder + \"\\";

// After the tool's name in the removal: the rest of the script.
constexpr const wchar_t* kTailEnd =
    L"\", True\n"
    L"  oFSO.DeleteFolder sDstFolder + \"\\*\", True\n"
    L"End Sub\n"
    L"\n"
    // Its own error handling only once the failure is known: it resets Err, and an error
    // raised here must not resume the caller as if nothing had failed.
    L"Sub QuitOnError\n"
    L"  If Err.Number <> 0 Then\n"
    L"    On Error Resume Next\n"
    L"    RemoveCopy\n"
    L"    oFSO.DeleteFile sDstFolder + \"\\halvex.tmp\", True\n"
    L"    WScript.Quit(1603)\n"
    L"  End If\n"
    L"End Sub\n"
    L"\n";

// A user value as the inside of a VBScript string literal: a double quote is doubled
// and a control character is spliced in with Chr(n), so no value can end the literal
// or the line, and the client's command line receives it exactly as typed.
std::wstring Literal(const std::wstring& value)
{
    std::wstring text;
    for (const wchar_t c : value) {
        if (c == L'"')
            text += L"\"\"";
        else if (c < 0x20 || c == 0x7F)
            text += L"\" + Chr(" + std::to_wstring(static_cast<int>(c)) + L") + \"";
        else
            text += c;
    }
    return text;
}

std::wstring ObscuredToken(const std::wstring& password)
{
    std::string token;
    {
        Obscurity::Obfuscation obfuscation;
        obfuscation.obscure(password, token);
    }
    std::erase_if(token, [](char c) { return c == '\n' || c == '\r' || c == '\t' || c == ' '; });
    return Platform::WidenHostText(token);
}

// One value of the setup line, after its space: in quotes when it holds a blank, so it
// reaches setup as one argument.
std::wstring SetupValue(const std::wstring& value)
{
    if (value.find(L' ') != std::wstring::npos)
        return std::wstring(L" ") + kQuote + Literal(value) + kQuote;
    return L" " + Literal(value);
}

void DropTrailingBackslash(std::wstring& text)
{
    if (!text.empty() && text.back() == L'\\')
        text.pop_back();
}

}  // namespace

CSetupScript::CSetupScript(const PackageOptions& options) : CSetupScript(options, ObscuredToken)
{}

CSetupScript::CSetupScript(const PackageOptions& options, TokenSource tokens)
    : options(options),
      tokens(std::move(tokens))
{}

std::string CSetupScript::ScriptText()
{
    std::wstring location = options.GetPrimaryUpdateLocation();
    DropTrailingBackslash(location);
    options.SetPrimaryUpdateLocation(location);

    std::wstring script = kHead + DestinationLine() + kHeadMarker + kClientFolderName.wide + kHeadSetup +
                          SetupProgram() + kSetupAfterProgram;
    AppendSetupOptions(script);
    script +=
        L"\n" + DestinationLine() + kTail + kSetupScriptName.wide + kTailRemoval + kConfigToolName.wide + kTailEnd;

    // The client's script host reads Windows-1252 with CR LF line ends.
    std::wstring windowsText;
    for (const wchar_t c : script) {
        if (c == L'\n')
            windowsText += L'\r';
        windowsText += c;
    }
    return Platform::ToWindows1252(windowsText);
}

int CSetupScript::WriteScript(const std::wstring& workFolder)
{
    // Composed outside the guard: the obscuring library's exceptions leave the step.
    const std::string text = ScriptText();
    int error = 0;
    try {
        error = Platform::WriteNewFile(ScriptPath(workFolder), text);
    } catch (const std::exception& thrown) {
        std::cout << "Error" << thrown.what() << std::endl;
        return EIO;
    }
    // The script carries the build's time, not the moment it was written: two builds of
    // one CID with one SOURCE_DATE_EPOCH give the same package.
    if (error == 0 && (error = Platform::StampWithBuildTime(ScriptPath(workFolder))) != 0)
        std::remove(Platform::NarrowHostText(ScriptPath(workFolder)).c_str());
    return error;
}

std::size_t CSetupScript::SetupCommandLength() const
{
    CSetupScript composer(*this);
    std::wstring location = composer.options.GetPrimaryUpdateLocation();
    DropTrailingBackslash(location);
    composer.options.SetPrimaryUpdateLocation(location);
    std::wstring line;
    composer.AppendSetupOptions(line);
    // The setup line is the first line; its closing text follows the options.
    line.resize(std::min(line.find(L'\n'), line.size()) - std::wstring_view(kSetupLineEnd).size());

    // The options sit inside a VBScript string literal: "" stands for one quote, and
    // a closed literal is continued by " + Chr(n) + ", which stands for one character.
    std::size_t length = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == L'"') {
            if (i + 1 < line.size() && line[i + 1] == L'"') {
                ++i;
            } else {
                i = line.find(L'"', i + 1);
                if (i == std::wstring::npos)
                    break;
            }
        }
        ++length;
    }
    // A client's temporary folder path holds up to MAX_PATH (260) characters.
    constexpr std::size_t kTemporaryFolderRoom = 260;
    const std::wstring setup = std::wstring(L"\"\\") + kClientFolderName.wide + SetupProgram() + L"\"";
    return kTemporaryFolderRoom + setup.size() + length;
}

void CSetupScript::AppendSetupOptions(std::wstring& script)
{
    std::wstring primaryLocation = options.GetPrimaryUpdateLocation();
    DropTrailingBackslash(primaryLocation);
    options.SetPrimaryUpdateLocation(primaryLocation);

    script += Switch(SetupSwitches::kRemovalTool) + L" R";
    // The options' switches, each at its place on the line.
    for (const SetupSwitchDefinition& setupSwitch : SetupSwitches::kAll) {
        const OptionRow* row = FindOption(std::wstring(setupSwitch.name.begin(), setupSwitch.name.end()));
        if (row->script == ScriptForm::Switch && (options.*row->getFlag)())
            script += Switch(setupSwitch);
        else if (row->script == ScriptForm::YesNo)
            script += Switch(setupSwitch) + ((options.*row->getFlag)() ? L" yes" : L" no");
        else if (setupSwitch.name == SetupSwitches::kPatch.name && options.GetPatch())
            script += Switch(setupSwitch) + SetupValue(options.GetManagementServerUrl());
    }
    if (!options.GetIncludeComponents()) {
        if (!primaryLocation.empty())
            script += Switch(SetupSwitches::kUpdateLocation) + L" " + kQuote + Literal(primaryLocation) + kQuote;
        if (!options.GetPrimaryUserName().empty())
            script += Switch(SetupSwitches::kUserName) + SetupValue(options.GetPrimaryUserName());
        if (!options.GetPrimaryPassword().empty())
            script += Switch(SetupSwitches::kPasswordToken) + L" " + tokens(options.GetPrimaryPassword());
    }
    for (const auto& [name, value] : options.GetSetupParameters()) {
        if (name.empty() || name.front() != L'-')
            continue;
        script += L" " + Literal(name);
        if (!value.empty())
            script += SetupValue(value);
    }
    script += kSetupLineEnd;
    // Setup that cannot be started is a failed step like any other.
    script += L"\nQuitOnError";

    if (options.GetManaged())
        return;
    if (options.GetIncludeComponents() && !primaryLocation.empty()) {
        script += L"\n\nWScript.Sleep 45000";
        script +=
            ConfigUpdateCommand(primaryLocation, options.GetPrimaryUserName(), options.GetPrimaryPassword(), L"0");
        if (options.GetUseSecondaryLocation()) {
            script += L"\n\nWScript.Sleep 500";
            script += ConfigUpdateCommand(options.GetSecondaryUpdateLocation(), options.GetSecondaryUserName(),
                                          options.GetSecondaryPassword(), L"1");
        }
    } else if (!options.GetIncludeComponents() && !primaryLocation.empty() && options.GetUseSecondaryLocation()) {
        script += L"\n\nWScript.Sleep 45000";
        script += ConfigUpdateCommand(options.GetSecondaryUpdateLocation(), options.GetSecondaryUserName(),
                                      options.GetSecondaryPassword(), L"1");
    }
    script += std::wstring(L"\n\noFSO.DeleteFile sDstFolder + \"\\") + kConfigToolName.wide + L"\"\n";
}

std::wstring CSetupScript::ConfigUpdateCommand(const std::wstring& location, const std::wstring& userName,
                                               const std::wstring& password, const std::wstring& index)
{
    const std::wstring token = password.empty() ? std::wstring() : tokens(password);
    // The path in quotes, as on the setup line; the first failure is kept for the script's end.
    return std::wstring(L"\n\nrunCode = wshShell.run(Chr(34) + sDstFolder + \"\\") + kConfigToolName.wide +
           L"\" + Chr(34) + \" " + kQuote + Literal(location) + kQuote + L" " + kQuote + Literal(userName) + kQuote +
           L" " + kQuote + token + kQuote + L" " + kQuote + index + L"\" + Chr(34),, true)\nQuitOnError\n" +
           L"If runCode <> 0 And toolCode = 0 Then toolCode = runCode\n";
}
