#pragma once
// QuorvexDraft.exe run from a test, its streams caught.
#include "tests/support/tool_run.h"

#include <windows.h>

#include <string>

struct DraftRun {
    DWORD exitCode = 0xFFFFFFFF;
    std::wstring messages; // the error stream: progress and messages
    std::string output;    // the output stream
};

// Runs QuorvexDraft.exe with the arguments, its streams in files of the workspace.
DraftRun RunDraft(const ToolWorkspace& workspace, const std::wstring& arguments);
