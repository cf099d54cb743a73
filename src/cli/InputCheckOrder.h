#pragma once

// The order both front ends run the input check groups of InputChecks.h in, and where the
// two differ. The command line runs every group it takes part in and reports each problem;
// the dialog stops at the first. -nocheck skips every group on the command line, but in the
// dialog only those that say so; the dialog checks a signing request just before the first
// group -nocheck skips there, the command line after all of them.
enum class InputGroup { Source, Output, ManagementServer, PrimaryLocation, SecondaryLocation };

struct InputGroupStep {
    InputGroup group;
    bool onCommandLine;
    bool inDialog;
    bool dialogSkipsWithNoCheck;
};

inline constexpr InputGroupStep kInputGroupOrder[] = {
    {InputGroup::Source, true, true, false},
    {InputGroup::Output, true, true, false},
    // The command line when -patch is given; the dialog when its Patch box is ticked.
    {InputGroup::ManagementServer, true, true, true},
    // A blank location passes on the command line; the dialog checks its field when enabled.
    {InputGroup::PrimaryLocation, true, true, true},
    {InputGroup::SecondaryLocation, false, true, true},
};
