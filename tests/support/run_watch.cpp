#include "tests/support/run_watch.h"

#include "tests/support/test_processes.h"

namespace {

ULONGLONG FileSize(const std::wstring& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data))
        return 0;
    return (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

} // namespace

RunWatch::RunWatch(DWORD processId, std::wstring logPath, DWORD timeoutMs)
    : processId_(processId), logPath_(std::move(logPath)), timeoutMs_(timeoutMs), start_(GetTickCount64()),
      lastActivity_(start_), logSize_(FileSize(logPath_))
{
}

bool RunWatch::isBusy()
{
    const ULONGLONG size = FileSize(logPath_);
    const bool logGrew = size != logSize_;
    logSize_ = size;
    return logGrew || HasRunningChild(processId_);
}

std::string RunWatch::check(const PromptDriver& driver, bool driverSawSomething)
{
    const ULONGLONG now = GetTickCount64();
    if (isBusy() || driverSawSomething)
        lastActivity_ = now;
    if (now - start_ > timeoutMs_)
        return "the run did not end within " + std::to_string(timeoutMs_ / 1000) + " s; " + driver.describe();
    if (driver.expectsPrompts() && now - lastActivity_ > IdleLimitMs)
        return "the run has been idle for " + std::to_string(IdleLimitMs / 1000) +
               " s (no new window, bar position or log line, no program of its own running) while prompts are "
               "still expected; " +
               driver.describe();
    return {};
}
