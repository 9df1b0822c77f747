#pragma once
// The program's message boxes: no owner window, the run's caption as title.
#include "script/run_context.h"

#include <string>

int ShowPrompt(const RunContext& context, const std::wstring& text, UINT flags);

// Shows string `id` of the string table.
int ShowStringPrompt(const RunContext& context, UINT id, UINT flags);
