#pragma once
// The draft program's two commands, "snapshot" and "draft", as the entry point hands them the
// command line; each returns the program's exit code.
#include <string>
#include <vector>

enum DraftExitCode : int {
    DraftDone = 0,
    DraftUnusableInput = 1, // a bad command line, or a snapshot that cannot be used
    DraftNoChange = 2,      // "draft": the snapshots show no change
};

// Writes to the console: progress and messages to the error stream, results to the output.
class DraftConsole {
public:
    virtual ~DraftConsole() = default;
    virtual void output(const std::string& utf8) = 0;
    virtual void message(const std::wstring& text) = 0;
};

int RunDraftProgram(const std::vector<std::wstring>& arguments, DraftConsole& console);
