#pragma once
// The program from start to end: switches, start-up probes, the log, the script run and the
// closing prompt.
#include "changes/platform.h"

#include <windows.h>

#include <string>

struct StartupArguments {
    std::wstring commandLine; // the whole command line, program path included
    HINSTANCE instance = nullptr;
    std::wstring modulePath; // the program's own file
    std::wstring runScope;   // runs exclude each other within one scope (see app/run_lock.h)
};

// The process exit code (see app/exit_code.h).
int RunApplication(const StartupArguments& arguments, Platform& platform);

// The removal script beside the program: its path with everything from the last "." replaced by
// ".xml". Empty when that would not fit MAX_PATH.
std::wstring ScriptPathFor(const std::wstring& modulePath);
