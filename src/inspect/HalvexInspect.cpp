// halvex-inspect: shows what a package will do on a client, read from the package
// without running anything in it, and whether it is the package that was built.
#include <cstdio>
#include <string>
#include <string_view>

#include "core/ExitCode.h"
#include "inspect/InspectionReport.h"
#include "inspect/IntuneWinInspection.h"
#include "inspect/PackageInspection.h"
#include "platform/HostFolders.h"
#include "platform/TextConversion.h"

namespace {

constexpr const char* kUsage =
    "usage: halvex-inspect PACKAGE|CONTENT.intunewin [-json] [-cafile FILE] [-tsacafile FILE]\n"
    "       halvex-inspect --help | --version\n"
    "Shows what a package made by halvex will do on a client: the installer module, its\n"
    "configuration, the setup command line and what each switch means, the update locations,\n"
    "the components and architectures, the checksum file beside it and its Authenticode\n"
    "signature. Nothing in the package is run. Only what halvex writes is in order: the script\n"
    "and the configuration must be the very bytes halvex writes for the options they carry.\n"
    "-json prints the same as one JSON object; -cafile trusts the certificates in FILE for the\n"
    "signature and its time stamp; -tsacafile trusts those in FILE for the time stamp instead.\n"
    "Given Intune content (a .intunewin), it checks the ZIP's layout, Detection.xml, the sizes,\n"
    "the MAC and the digest, decrypts the package into a private temporary folder, inspects it\n"
    "as above, and shows the deployment facts of the upload description beside it\n"
    "(NAME.intune.json: install and uninstall command, return codes, detection rules), or says\n"
    "that there is none. A wrong MAC, digest or size is not in order.\n"
    "Exit status: 0 everything present checks out; 82 not a package of halvex, not in order (a\n"
    "script, configuration or entry halvex does not write, a checksum that differs, a signature\n"
    "or time stamp that is not valid, Intune content or an upload description that does not\n"
    "check out), or a wrong command line (the reason is on standard error).\n";

constexpr const char* kVersion = "halvex-inspect " HALVEX_VERSION "\n";

int Print(const std::string& text)
{
    return std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0 ? 0 : kFailureExitCode;
}

int Refuse(const std::string& reason)
{
    std::fprintf(stderr, "halvex-inspect: %s\n", reason.c_str());
    return kFailureExitCode;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "--help")
        return Print(kUsage);
    if (argc == 2 && std::string_view(argv[1]) == "--version")
        return Print(kVersion);
    InspectionSettings settings;
    bool json = false;
    bool havePackage = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-json") {
            json = true;
        } else if (argument == "-cafile" || argument == "-tsacafile") {
            if (++i == argc || std::string_view(argv[i]).empty()) {
                std::fputs(kUsage, stderr);
                return Refuse(std::string(argument) + " needs a file");
            }
            (argument == "-cafile" ? settings.caFile : settings.tsaCaFile) = Platform::WidenHostText(argv[i]);
        } else if (argument.starts_with('-') || havePackage || argument.empty()) {
            std::fputs(kUsage, stderr);
            return Refuse(havePackage && !argument.starts_with('-') ? "one package at a time"
                                                                    : "unknown option " + std::string(argument));
        } else {
            settings.package = Platform::WidenHostText(argument);
            havePackage = true;
        }
    }
    if (!havePackage) {
        std::fputs(kUsage, stderr);
        return Refuse("no package given");
    }
    settings.programFolder = Platform::ProgramFolder();

    if (IsIntuneWinPath(Platform::NarrowHostText(settings.package))) {
        const IntuneWinInspection inspection = InspectIntuneWin(settings);
        if (!inspection.report)
            return Refuse(inspection.failure);
        const IntuneWinReport& report = *inspection.report;
        if (Print(json ? IntuneWinReportJson(report) : IntuneWinReportText(report)) != 0)
            return Refuse("cannot write the report to standard output");
        for (const auto& problem : report.problems)
            std::fprintf(stderr, "halvex-inspect: %s\n", problem.c_str());
        return report.problems.empty() ? 0 : kFailureExitCode;
    }

    const Inspection inspection = InspectPackage(settings);
    if (!inspection.report)
        return Refuse(inspection.failure);
    const PackageReport& report = *inspection.report;
    if (Print(json ? ReportJson(report) : ReportText(report)) != 0)
        return Refuse("cannot write the report to standard output");
    for (const auto& problem : report.problems)
        std::fprintf(stderr, "halvex-inspect: %s\n", problem.c_str());
    return report.problems.empty() ? 0 : kFailureExitCode;
}
