#pragma once

#include <string>

// What a run needs that is found wanting before any work starts, and the one plain sentence
// that says what is missing or wrong and where it was looked for. The subject lets a front
// end point at the value to correct.
enum class PreflightSubject {
    Archiver,
    InstallerModule,
    ConfigTool,
    OutputFolder,
    SigningFile,
    SigningKey,
    SigningPassword,
    SigningCertificate,
    SigningEngine,
    TimestampServer,
};

struct PreflightProblem {
    PreflightSubject subject;
    std::wstring sentence;
};
