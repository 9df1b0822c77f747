#pragma once
// What every command sees: the element it reads, the run context, and the outcome it returns to
// the interpreter.
#include "script/run_context.h"
#include "script/script_element.h"

enum class CommandOutcome {
    Continue,
    AbortProduct, // the rest of the current product is skipped
};

using CommandHandler = CommandOutcome (*)(const ScriptElement& element, RunContext& context);
