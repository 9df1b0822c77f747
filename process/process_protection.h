#pragma once
// The processes no command ends and whose windows no command closes or counts: the tool itself, the
// system's critical processes and the shell's; and the windows that are no application's.
#include <windows.h>
#include <tlhelp32.h>

#include <string_view>
#include <vector>

// Every process of the machine, from one snapshot.
std::vector<PROCESSENTRY32W> RunningProcesses();

// The system processes that Windows cannot run without, by executable file name (any case):
// csrss, wininit, winlogon, lsass, services, smss, svchost and dwm.
bool IsCriticalProcessName(std::wstring_view exeName);

// True for this tool's own process, a process named in the critical list, any process the system
// marks critical (ending it stops the system), and the shell's process (the owner of the desktop,
// shell and taskbar windows). A process that cannot be asked counts as
// protected; a system that has no such mark leaves the name list to decide.
bool IsProtectedProcess(const PROCESSENTRY32W& process);
// The same for a process known only by its id (a window's process).
bool IsProtectedProcess(DWORD processId);

// True for a helper window that every process owns (input-method and OLE helper classes) and for
// the shell's own windows (desktop, taskbar): a class or title that matches one says nothing of
// which application runs.
bool IsSystemWindow(HWND window);

// The first top-level window of that class and title (either may be null) that is no system window
// and whose process is not protected; null when there is none.
HWND FindApplicationWindow(const wchar_t* windowClass, const wchar_t* title);
