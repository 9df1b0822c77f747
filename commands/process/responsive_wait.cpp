#include "commands/process/responsive_wait.h"

#include "base/handles.h"
#include "ui/progress_dialog.h"

#include <algorithm>

namespace {

// How often the debuggee's events are fetched while nothing else arrives: each event holds the
// debuggee until it is continued.
constexpr DWORD DebugEventPollMs = 10;

// How long the debuggee's end may take to complete once its last event is continued.
constexpr DWORD ExitSettleMs = 5000;

// STATUS_WX86_BREAKPOINT: the breakpoint a 32-bit program's loader raises under WOW64.
constexpr DWORD Wow64Breakpoint = 0x4000001F;

// A debug event that reports a loaded image brings an open handle to its file, which the debugger
// closes: left open, the program's files would stay in use after it ended.
void CloseImageFile(HANDLE file)
{
    const UniqueHandle owned(file);
}

// The time left of timeoutMs since start; INFINITE stays so.
DWORD Remaining(ULONGLONG start, DWORD timeoutMs)
{
    if (timeoutMs == INFINITE)
        return INFINITE;
    const ULONGLONG elapsed = GetTickCount64() - start;
    return elapsed >= timeoutMs ? 0 : static_cast<DWORD>(timeoutMs - elapsed);
}

} // namespace

DWORD WaitWhileAnswering(HANDLE handle, DWORD timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    for (;;) {
        const DWORD result =
            MsgWaitForMultipleObjectsEx(1, &handle, Remaining(start, timeoutMs), QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (result != WAIT_OBJECT_0 + 1)
            return result;
        ProgressDialog::drainMessages();
    }
}

bool WaitForDebuggeeWhileAnswering(HANDLE process, DWORD processId, DWORD timeoutMs)
{
    const ULONGLONG start = GetTickCount64();
    bool loaderBreakpointSeen = false;
    for (;;) {
        DEBUG_EVENT event = {};
        while (WaitForDebugEvent(&event, 0)) {
            DWORD continuation = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                CloseImageFile(event.u.CreateProcessInfo.hFile);
                break;
            case LOAD_DLL_DEBUG_EVENT:
                CloseImageFile(event.u.LoadDll.hFile);
                break;
            case EXCEPTION_DEBUG_EVENT: {
                const DWORD code = event.u.Exception.ExceptionRecord.ExceptionCode;
                // The loader's breakpoint is the debugger's; every other exception goes to the
                // program's own handlers first, as it would undebugged.
                if ((code == EXCEPTION_BREAKPOINT || code == Wow64Breakpoint) && !loaderBreakpointSeen)
                    loaderBreakpointSeen = true;
                else
                    continuation = DBG_EXCEPTION_NOT_HANDLED;
                if (!event.u.Exception.dwFirstChance)
                    TerminateProcess(process, code); // it crashed: nothing of it handled the exception
                break;
            }
            default:
                break;
            }
            ContinueDebugEvent(event.dwProcessId, event.dwThreadId, continuation);
            if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT && event.dwProcessId == processId) {
                WaitForSingleObject(process, ExitSettleMs);
                return true;
            }
        }
        const DWORD remaining = Remaining(start, timeoutMs);
        if (remaining == 0) {
            DebugActiveProcessStop(processId);
            return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
        }
        const DWORD result = MsgWaitForMultipleObjectsEx(1, &process, std::min(remaining, DebugEventPollMs), QS_ALLINPUT,
                                                         MWMO_INPUTAVAILABLE);
        if (result == WAIT_OBJECT_0)
            return true; // not this thread's debuggee after all, and it ended
        if (result == WAIT_OBJECT_0 + 1)
            ProgressDialog::drainMessages();
        else if (result == WAIT_FAILED)
            return false;
    }
}
