#pragma once
// The registry as the system's reg.exe exports it, for comparing states before and after a run.
#include "tests/support/registry_fixture.h"

#include <windows.h>

#include <map>
#include <string>

// Runs a command line and waits at most timeoutMs; its exit code, or STILL_ACTIVE on time-out
// and -1 when it cannot start.
DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs = 60000);

// The same with the program's standard output and error written to outputFile, and what it wrote.
struct CommandRun {
    DWORD exitCode;
    std::string output;
};
CommandRun RunAndCapture(const std::wstring& commandLine, const std::wstring& outputFile, DWORD timeoutMs = 60000);

// A key whose tree a test exports, in one view.
struct ExportedKey {
    std::wstring key;
    View view;
};

// `reg export` of the key in the view, without its header line; empty when the key is not there.
std::wstring ExportedTree(const std::wstring& keyPath, View view, const std::wstring& scratchFolder);

// An export read as "[key]" -> its value lines ("name"=data, continuation lines joined).
std::map<std::wstring, std::map<std::wstring, std::wstring>> ParseExport(const std::wstring& text);
