// intunewin-tool, for the tests and the bench to run the library as a program of its own:
//   intunewin-tool write SETUP NAME TARGET   writes the Intune content of SETUP, known to the
//                                            client as NAME, to TARGET
//   intunewin-tool read CONTENT FOLDER       checks CONTENT and extracts its setup file into
//                                            FOLDER, printing each check and problem
#include <cstdio>
#include <string_view>

#include "intunewin/IntuneWinReader.h"
#include "intunewin/IntuneWinWriter.h"

int main(int argc, char** argv)
{
    const auto always = [](auto, auto) { return true; };
    if (argc == 5 && std::string_view(argv[1]) == "write") {
        const auto outcome = IntuneWin::WriteContent(argv[2], argv[3], argv[4], always);
        if (!outcome)
            std::fprintf(stderr, "%s\n", outcome.reason.c_str());
        return outcome ? 0 : 1;
    }
    if (argc == 4 && std::string_view(argv[1]) == "read") {
        const auto reading = IntuneWin::ReadContent(argv[2], argv[3], always);
        if (!reading.failure.empty()) {
            std::fprintf(stderr, "%s\n", reading.failure.c_str());
            return 1;
        }
        for (const auto& check : reading.checks)
            std::printf("%s\n", check.c_str());
        for (const auto& problem : reading.problems)
            std::printf("NOT in order: %s\n", problem.c_str());
        return reading.extracted ? 0 : 1;
    }
    std::fputs("usage: intunewin-tool write SETUP NAME TARGET | read CONTENT FOLDER\n", stderr);
    return 2;
}
