#pragma once
// Waiting for a program while the progress dialog, which lives on the same thread, keeps
// answering: Windows marks a window whose thread stops reading messages "Not responding".
#include <windows.h>

// Waits at most timeoutMs (or INFINITE) for the handle, handling this thread's messages as they
// arrive. Returns what WaitForSingleObject would: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitWhileAnswering(HANDLE handle, DWORD timeoutMs);

// Waits at most timeoutMs for a program this thread started as its debuggee
// (DEBUG_ONLY_THIS_PROCESS), handling this thread's messages meanwhile. An exception the program
// does not handle comes here rather than to the system's crash handler (Windows Error Reporting,
// or Wine's debugger with its "Program Error" window), which would hold it until someone answers:
// it is ended at once, with the exception's code as its exit code. True when it ended; false past
// the limit, when it runs on, no longer debugged, for the caller to end.
bool WaitForDebuggeeWhileAnswering(HANDLE process, DWORD processId, DWORD timeoutMs);
