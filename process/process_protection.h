#pragma once
// The processes no command ends and whose windows no command closes: the tool itself and the
// system's critical processes.
#include <windows.h>
#include <tlhelp32.h>

#include <string_view>
#include <vector>

// Every process of the machine, from one snapshot.
std::vector<PROCESSENTRY32W> RunningProcesses();

// The system processes that Windows cannot run without, by executable file name (any case):
// csrss, wininit, winlogon, lsass, services, smss, svchost and dwm.
bool IsCriticalProcessName(std::wstring_view exeName);

// True for this tool's own process, a process named in the critical list, and any process the
// system marks critical (ending it stops the system). A process that cannot be asked counts as
// protected; a system that has no such mark leaves the name list to decide.
bool IsProtectedProcess(const PROCESSENTRY32W& process);
// The same for a process known only by its id (a window's process).
bool IsProtectedProcess(DWORD processId);
