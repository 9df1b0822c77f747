#include "tests/support/in_process_run.h"

#include "app/run_sequence.h"
#include "log/run_log.h"
#include "tests/support/run_watch.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

// Where the hook on the running thread records the bar's positions; a hook procedure takes no
// context of its own.
thread_local std::vector<int>* recordedPositions = nullptr;

LRESULT CALLBACK RecordProgressPosition(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && message->message == PBM_SETPOS && recordedPositions != nullptr &&
        lstrcmpiW(WindowClass(message->hwnd).c_str(), PROGRESS_CLASSW) == 0)
        recordedPositions->push_back(static_cast<int>(message->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Sees every message sent on this thread while it lives.
class ProgressRecorder {
public:
    explicit ProgressRecorder(std::vector<int>& positions)
        : hook_(SetWindowsHookExW(WH_CALLWNDPROC, RecordProgressPosition, nullptr, GetCurrentThreadId()))
    {
        EXPECT_NE(hook_, nullptr) << "no hook: error " << GetLastError();
        recordedPositions = &positions;
    }
    ~ProgressRecorder()
    {
        recordedPositions = nullptr;
        if (hook_ != nullptr)
            UnhookWindowsHookEx(hook_);
    }
    ProgressRecorder(const ProgressRecorder&) = delete;
    ProgressRecorder& operator=(const ProgressRecorder&) = delete;

private:
    HHOOK hook_;
};

[[noreturn]] void EndTestProgram(const std::string& failure)
{
    ADD_FAILURE() << "in-process run: " << failure;
    std::fprintf(stderr, "in-process run of %s: %s\nthe test program ends here\n",
                 ToUtf8(CurrentTestName()).c_str(), failure.c_str());
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    std::abort();
}

} // namespace

InProcessRun RunInProcess(Platform& platform, const std::wstring& switches, const std::wstring& modulePath,
                          std::vector<int> answers, DWORD timeoutMs)
{
    InProcessRun run;
    std::atomic<bool> done{false};
    PromptDriver driver(GetCurrentProcessId(), std::move(answers));
    std::thread answering([&] {
        RunWatch watch(GetCurrentProcessId(), RunLogPath(), timeoutMs);
        while (!done) {
            const std::string failure = watch.check(driver, driver.poll());
            if (!failure.empty())
                EndTestProgram(failure);
            Sleep(30);
        }
    });
    StartupArguments arguments;
    arguments.commandLine = L"\"" + modulePath + L"\" " + switches;
    arguments.instance = GetModuleHandleW(nullptr);
    arguments.modulePath = modulePath;
    arguments.runScope = CurrentTestName();
    {
        const ProgressRecorder recorder(run.progressPositions);
        run.exitCode = RunApplication(arguments, platform);
    }
    done = true;
    answering.join();
    run.prompts = driver.prompts();
    return run;
}
