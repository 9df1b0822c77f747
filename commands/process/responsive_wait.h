#pragma once
// Waiting for a program while the progress dialog, which lives on the same thread, keeps
// answering: Windows marks a window whose thread stops reading messages "Not responding".
#include <windows.h>

// Waits at most timeoutMs (or INFINITE) for the handle, handling this thread's messages as they
// arrive. Returns what WaitForSingleObject would: WAIT_OBJECT_0, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitWhileAnswering(HANDLE handle, DWORD timeoutMs);
