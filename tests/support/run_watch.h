#pragma once
// Ends a watched run with a failure instead of a hang: past its deadline, or idle for too long
// while the prompt driver still expects prompts that will then never come.
#include "tests/support/message_boxes.h"

#include <windows.h>

#include <string>

class RunWatch {
public:
    // Longer than the longest wait of the tool's own (10 s for a program to close after WM_CLOSE).
    static constexpr DWORD IdleLimitMs = 12000;

    // processId: the process whose programs and log are watched; logPath: its run log.
    RunWatch(DWORD processId, std::wstring logPath, DWORD timeoutMs);

    // Called after each poll of the driver, with what the poll returned. Empty while the run is
    // healthy; else why it is not, with what the driver saw.
    std::string check(const PromptDriver& driver, bool driverSawSomething);

private:
    // Anything that shows the run is not stuck: a program of its own still running (a wait for
    // it is the tool's business) or a log that grew.
    bool isBusy();

    DWORD processId_;
    std::wstring logPath_;
    DWORD timeoutMs_;
    ULONGLONG start_;
    ULONGLONG lastActivity_;
    ULONGLONG logSize_ = 0;
};
