// intunewin-write SETUP NAME TARGET: writes the Intune content of SETUP, known to the client
// as NAME, to TARGET, for the tests and the bench to run as a program of its own.
#include <cstdio>

#include "intunewin/IntuneWinWriter.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fputs("usage: intunewin-write SETUP NAME TARGET\n", stderr);
        return 2;
    }
    const auto outcome = IntuneWin::WriteContent(argv[1], argv[2], argv[3], [](auto, auto) { return true; });
    if (!outcome) {
        std::fprintf(stderr, "%s\n", outcome.reason.c_str());
        return 1;
    }
    return 0;
}
