#pragma once
// The script commands that delete registry keys and values, and installer and uninstall
// registrations.
#include "script/command.h"

CommandOutcome DeleteRegKeyCommand(const ScriptElement& element, RunContext& context);
CommandOutcome DeleteRegValueCommand(const ScriptElement& element, RunContext& context);
CommandOutcome RemoveMsiRegCommand(const ScriptElement& element, RunContext& context);
// The per-user part of RemoveMsiReg: the per-user products under HKEY_CURRENT_USER.
CommandOutcome RemoveMsiRegUserPart(const ScriptElement& element, RunContext& context);
CommandOutcome RemoveUninstallRegCommand(const ScriptElement& element, RunContext& context);
