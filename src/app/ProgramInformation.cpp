#include "app/ProgramInformation.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/OptionTable.h"

namespace {

constexpr std::string_view kHelpHead =
    "Usage: halvex [OPTION]...\n"
    "       halvex -cli -cidpath FOLDER -sfxpath PATH [OPTION]...\n"
    "       halvex --help | --version\n"
    "Builds one self-extracting Windows installer of the Veskor endpoint-security\n"
    "suite from its distribution folder (the CID, the folder holding cidsync.upd).\n"
    "Without -cli a dialog opens with the options filled in. Option names match in\n"
    "any case; values are kept as given.\n"
    "\n";

// Each group's heading; its options follow in the table's order.
constexpr std::pair<OptionGroup, std::string_view> kHelpGroups[] = {
    {OptionGroup::Program, "Program options:\n"},
    {OptionGroup::Signing,
     "Signing options (Authenticode, by osslsigncode; the key's password never as a\n"
     "value, never logged):\n"},
    {OptionGroup::Intune,
     "Intune options (a Win32 app beside the package NAME.exe; the others need\n"
     "-intunewin):\n"},
    {OptionGroup::Setup, "Setup options, for the suite's setup on the client:\n"},
};

constexpr std::string_view kHelpTail =
    "Any other -switch goes to setup as it is, with the argument after it as its\n"
    "value unless that begins with -: a misspelt option is no error, so check the\n"
    "log for \"Unknown argument\". A /switch is accepted and dropped.\n"
    "\n"
    "Exit status:\n"
    "  0   the package was built (-cli), or the dialog was closed\n"
    "  82  the options are missing or wrong, the build failed, or an error occurred\n"
    "\n"
    "Log: Veskor/Zastrel/Log/log.txt under $ProgramData, else /var/lib, else\n"
    "~/.local/state (log-2.txt, ... while another run writes it). The installer\n"
    "module 7zSD.sfx and ConfigUpdate.exe are taken from /etc/halvex when there,\n"
    "else from beside the program. See halvex(1).\n";

// The column the options' descriptions start in, after the two-blank indent; a longer
// usage keeps two blanks before its description.
constexpr std::size_t kHelpColumn = 19;

std::string ComposeHelp()
{
    std::string text(kHelpHead);
    for (const auto& [group, heading] : kHelpGroups) {
        text += heading;
        for (const OptionRow& row : kOptions) {
            if (row.group != group)
                continue;
            text += "  ";
            text += row.usage;
            text.append(std::max<std::size_t>(2, kHelpColumn - std::min(kHelpColumn, row.usage.size())), ' ');
            text += row.help;
            text += '\n';
        }
    }
    return text += kHelpTail;
}

constexpr std::string_view kVersion = "halvex " HALVEX_VERSION
                                      "\n"
                                      "Copyright 2026 The Halvex developers; the Expat (MIT) licence.\n"
                                      "Installer module 7zSD.sfx: 7-Zip " HALVEX_7ZIP_VERSION
                                      " (SFX for installers),\n"
                                      "GNU LGPL 2.1 or later. See /usr/share/doc/halvex/copyright.\n";

}  // namespace

std::optional<std::string_view> InformationRequested(int argc, const char* const* argv)
{
    if (argc != 2)
        return std::nullopt;
    const std::string_view argument = argv[1];
    if (argument == "--help")
        return HelpText();
    if (argument == "--version")
        return VersionText();
    return std::nullopt;
}

std::string_view HelpText()
{
    static const std::string help = ComposeHelp();
    return help;
}

std::string_view VersionText()
{
    return kVersion;
}
