#pragma once
// The script commands by element name, in dispatch order: a command is a function of its
// element and the run context.
#include "app/run_context.h"
#include "script/script_element.h"

#include <string_view>

enum class CommandOutcome {
    Continue,
    AbortProduct, // the rest of the current product is skipped
};

using CommandHandler = CommandOutcome (*)(const ScriptElement& element, RunContext& context);

struct CommandEntry {
    const wchar_t* name;
    CommandHandler handler; // null while the command is not available
};

// The first entry whose name equals the element name without regard to case, or null.
const CommandEntry* FindCommand(std::wstring_view elementName);
