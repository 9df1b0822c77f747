#pragma once
// Starting and watching the test programs that the process commands act on.
#include "app/handles.h"

#include <windows.h>

#include <string>

// A program a test started; ended when the test is done with it, if it still runs.
class TestProcess {
public:
    TestProcess() = default;
    explicit TestProcess(const std::wstring& commandLine);
    TestProcess(TestProcess&&) = default;
    TestProcess& operator=(TestProcess&&) = default;
    ~TestProcess();

    bool started() const { return static_cast<bool>(handles_.process); }
    bool running() const;
    // Waits at most timeoutMs for the program to end.
    bool endsWithin(DWORD timeoutMs) const;
    void kill();

private:
    ProcessHandles handles_;
};

// A test_window.exe with its window on screen (the window is waited for).
TestProcess OpenTestWindow(const std::wstring& windowClass, const std::wstring& title, bool ignoreClose = false);

// The built test program's path in the build's bin folder.
std::wstring TestProgram(const std::wstring& fileName);
