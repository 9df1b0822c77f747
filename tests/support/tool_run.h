#pragma once
// The end-to-end fixture: a fresh folder inside the prefix holding a copy of the built tool and
// a removal script named after it, its own temporary folder (so that tests running side by side
// each get their own log), and a run of the real executable with prompts answered.
#include "tests/support/message_boxes.h"

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

struct ToolResult {
    DWORD exitCode = 0;
    bool logExists = false;
    std::string logBytes;           // the log file as written
    std::vector<std::wstring> log;  // its lines, decoded, without line ends
    std::vector<SeenPrompt> prompts;
    std::vector<SeenProgressDialog> progressDialogs;
    std::vector<SeenWindow> windows; // every visible top-level window, boxes and dialog included
    int unexpectedPrompts = 0;
    bool timedOut = false; // ended from outside after a failure: past the time-out, or idle while prompts were due
};

class ToolWorkspace {
public:
    // A fresh folder C:\quorvex-tests\<name>\ (emptied if it was there); the tool is copied in
    // as <exeName>.
    explicit ToolWorkspace(const std::wstring& name, const std::wstring& exeName = L"QuorvexTool.exe");

    const std::wstring& folder() const { return folder_; } // ends with "\"
    const std::wstring& exePath() const { return exePath_; }
    std::wstring tempFolder() const { return folder_ + L"tmp\\"; }
    std::wstring logPath() const { return tempFolder() + L"Quorvexlog.txt"; }

    // Extra environment entries ("NAME=value") for the runs of the tool.
    void addEnvironment(const std::wstring& entry) { environment_.push_back(entry); }
    // Standard output for the runs of the tool: a file (created anew for each run), or with an
    // empty path none at all; without this call the tool gets what a started program gets.
    void setStandardOutput(const std::wstring& file) { output_ = file; }

    // Writes the removal script beside the tool (UTF-8).
    void writeScript(const std::wstring& xml) const;
    // The script file's path.
    std::wstring scriptPath() const;

    // Runs the tool with the switches, answering message boxes in order (calling beforeAnswer
    // first, when given). The test fails, and the tool is ended, when it runs longer than
    // timeoutMs or sits idle while answers are left (see RunWatch). The working folder is the
    // temporary folder (the tool's while there is none), not the tool's. A log left by an earlier run stays until the tool
    // replaces it.
    ToolResult run(const std::wstring& switches, std::vector<int> answers = {}, DWORD timeoutMs = 120000,
                   BeforeAnswer beforeAnswer = {}) const;

private:
    std::wstring folder_;
    std::wstring exePath_;
    std::vector<std::wstring> environment_;
    std::optional<std::wstring> output_;
};

// "<QuorvexTool MainProductName=...>" + body + "</QuorvexTool>"
std::wstring Script(const std::wstring& mainProductName, const std::wstring& body);
// A "Product" element holding the commands.
std::wstring Product(const std::wstring& productName, const std::wstring& commands);

// The closing message of a run whose every object is gone, naming the workspace's log.
std::wstring RemovalCompleteText(const ToolWorkspace& workspace);
// The closing message of a run in which something failed, was refused or was skipped.
std::wstring RemovalIncompleteText(const ToolWorkspace& workspace);

// Runs the commands as product "P" of a script, with "/q".
ToolResult RunQuiet(const ToolWorkspace& workspace, const std::wstring& commands);

// The log of a run of one product named "P" (Product(L"P", ...)) whose commands wrote these lines.
std::vector<std::wstring> RunLogOf(const std::vector<std::wstring>& commandLines);

// True when the run's log holds this line.
bool LogHasLine(const ToolResult& result, const std::wstring& line);

// A log file's lines, decoded, without line ends.
std::vector<std::wstring> ReadLogLines(const std::wstring& path);

// The name of the running GoogleTest case, usable as a folder or key name.
std::wstring CurrentTestName();
