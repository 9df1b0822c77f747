#pragma once
// The process-control commands: the running-application check, closing and killing programs,
// launching command lines and unregistering COM servers.
#include "script/command_table.h"

CommandOutcome CheckAppRunning(const ScriptElement& element, RunContext& context);
CommandOutcome CloseApp(const ScriptElement& element, RunContext& context);
CommandOutcome KillApp(const ScriptElement& element, RunContext& context);
CommandOutcome LaunchExe(const ScriptElement& element, RunContext& context);
CommandOutcome UnregisterDll(const ScriptElement& element, RunContext& context);
