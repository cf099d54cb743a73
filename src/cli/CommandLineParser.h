#pragma once

#include <string>
#include <vector>

class CLogging;
class PackageOptions;

// The command line of one run: parses the program's arguments into the options, makes sure
// an architecture is selected, runs the first checks, and carries whether every check passed.
class CommandLineParser {
public:
    // The arguments as the program received them after its own name, one argument one
    // token. Raises what ParseArguments raises (an unusable -opwd token) and the
    // file-system errors the checks pass on, after the line it logged about why is put in
    // `refusal`, when given.
    CommandLineParser(const std::vector<std::string>& arguments, PackageOptions& options,
                      std::wstring* refusal = nullptr);

    // The full checks of a command-line run; every failed group leaves its text in the log.
    void Validate(PackageOptions& options);
    bool IsValid() const;
    // Why Validate refused the options: for each failed group the check's own last line,
    // when it wrote one, and the text the group logged; the log's lines, in its order.
    const std::vector<std::wstring>& Problems() const { return problems; }

private:
    void RunConstructionChecks(PackageOptions& options, std::wstring* refusal);
    void ValidatePackageInput(PackageOptions& options);

    CLogging& log;
    bool valid;
    std::vector<std::wstring> problems;
};

// Splits host text into tokens at spaces and tabs; a double quote that opens a token runs
// it to the next double quote, blanks included. There is no escape character.
std::vector<std::string> SplitArguments(const std::string& text);

// Applies every argument to the options, left to right, and logs each one it recognises.
// Raises std::runtime_error (or what the password library raises) for an -opwd value that
// cannot be revealed, after the line it logged about it is put in `refusal`, when given; the
// arguments after it are then not applied. Each switch it does not know (used anyway) goes
// into `unknown` when given, with its value after a space.
void ParseArguments(const std::vector<std::string>& arguments, PackageOptions& options, CLogging& log,
                    std::vector<std::wstring>* unknown = nullptr, std::wstring* refusal = nullptr);

// The same for arguments typed as one text (the dialog's additional parameters), split by
// SplitArguments.
void ParseArguments(const std::string& text, PackageOptions& options, CLogging& log,
                    std::vector<std::wstring>* unknown = nullptr);
