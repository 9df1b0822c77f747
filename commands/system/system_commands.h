#pragma once
// The script commands for what installations leave in the system beside their files and keys:
// DeleteService, RemoveEnvironmentEntry, DeleteFont and DeleteScheduledTask.
#include "script/command.h"

CommandOutcome DeleteServiceCommand(const ScriptElement& element, RunContext& context);
CommandOutcome RemoveEnvironmentEntryCommand(const ScriptElement& element, RunContext& context);
CommandOutcome DeleteFontCommand(const ScriptElement& element, RunContext& context);
CommandOutcome DeleteScheduledTaskCommand(const ScriptElement& element, RunContext& context);
