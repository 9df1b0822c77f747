#pragma once
// The script commands of file removal: DeleteFile, DeleteFolder and RemoveSharedFile.
#include "script/command_table.h"

CommandOutcome DeleteFileCommand(const ScriptElement& element, RunContext& context);
CommandOutcome DeleteFolderCommand(const ScriptElement& element, RunContext& context);
CommandOutcome RemoveSharedFileCommand(const ScriptElement& element, RunContext& context);
