#pragma once
// Starting and watching the test programs that the process commands act on.
#include "base/handles.h"
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// A test_window.exe with its window on screen (the window is waited for).
TestProcess OpenTestWindow(const std::wstring& windowClass, const std::wstring& title, bool ignoreClose = false);

// The built test program's path in the build's bin folder.
std::wstring TestProgram(const std::wstring& fileName);


// The key under HKEY_CURRENT_USER that the copy of test_server.dll at that path registers.
std::wstring TestServerRegistrationKey(const std::wstring& dllPath);
// Copies test_server.dll to the path and registers the copy in this process, as regsvr32 would.
void RegisterTestServerCopy(const std::wstring& dllPath);
