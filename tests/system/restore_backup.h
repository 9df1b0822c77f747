#pragma once
// Undoing a backed-up run as a user would: restore.cmd of the backup folder its log names, run
// with the 64-bit command interpreter.
#include "tests/support/tool_run.h"

// The exit code of restore.cmd; -1 when the log names no backup folder.
DWORD RunRestoreOf(const ToolResult& backupRun);
