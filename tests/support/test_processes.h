#pragma once
// Programs that tests start inside the prefix, and waiting for their effects.
#include "base/handles.h"

#include <windows.h>

#include <functional>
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
    DWORD processId() const { return handles_.processId; }
    bool running() const;
    // Waits at most timeoutMs for the program to end.
    bool endsWithin(DWORD timeoutMs) const;
    // Waits at most timeoutMs for the event to be set; false as soon as the program ends first.
    bool signalsWithin(HANDLE event, DWORD timeoutMs) const;
    // The program's exit code; STILL_ACTIVE while it runs.
    DWORD exitCode() const;
    void kill();

private:
    ProcessHandles handles_;
};

// Polls the condition every 50 ms for at most timeoutMs.
bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs);

// True while a process of this bare file name ("name.exe") runs.
bool ProcessRuns(const std::wstring& exeName);
// True while a process started by processId runs.
bool HasRunningChild(DWORD processId);

// The Unix path that Wine maps a Windows path to; empty outside Wine.
std::wstring UnixPathOf(const std::wstring& windowsPath);

// Starts a Unix program through Wine (e.g. "Z:\bin\ln -s ..."). Wine hands back no handle to
// wait on for it, so callers wait for its effect.
void StartUnixProgram(const std::wstring& commandLine);

// The file held open with share mode 0 by a second Wine process (hold_file.exe) until release()
// or destruction, or until the test program ends; Wine enforces sharing only between its own
// processes. The holder says when it holds the file, so nothing probes it while it opens it.
class HeldFile {
public:
    explicit HeldFile(const std::wstring& path);
    ~HeldFile() { release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }
    void release();

private:
    UniqueHandle ready_;
    TestProcess holder_;
    bool held_ = false;
};

