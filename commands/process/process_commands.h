#pragma once
// The process-control commands: the running-application check, closing and killing programs,
// launching command lines and unregistering COM servers.
#include "script/command.h"

#include <cstddef>

// LaunchExe holds its command line in 1024 characters, the terminator included.
constexpr std::size_t MaxCommandLineChars = 1023;

CommandOutcome CheckAppRunningCommand(const ScriptElement& element, RunContext& context);
CommandOutcome CloseAppCommand(const ScriptElement& element, RunContext& context);
CommandOutcome KillAppCommand(const ScriptElement& element, RunContext& context);
CommandOutcome LaunchExeCommand(const ScriptElement& element, RunContext& context);
CommandOutcome UnregisterDllCommand(const ScriptElement& element, RunContext& context);
