#pragma once
// The script commands of file removal: DeleteFile, DeleteFolder and RemoveSharedFile.
#include "script/command.h"

#include <cstddef>

// "ExceptionExts" is held in 1024 characters with room for the list's two terminators.
constexpr std::size_t MaxExtensionListChars = 1023;

CommandOutcome DeleteFileCommand(const ScriptElement& element, RunContext& context);
CommandOutcome DeleteFolderCommand(const ScriptElement& element, RunContext& context);
CommandOutcome RemoveSharedFileCommand(const ScriptElement& element, RunContext& context);
