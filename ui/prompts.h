#pragma once
// The program's message boxes: no owner window, the run's caption as title.
#include "script/run_context.h"

#include <string>

int ShowPrompt(const RunContext& context, const std::wstring& text, UINT flags);

// Shows string `id` of the string table.
int ShowStringPrompt(const RunContext& context, UINT id, UINT flags);

// Writes the text where the caller reads it: to standard output when that was given to the
// program (redirected to a file or pipe), otherwise to the console of the program that started
// it. False when there is neither.
bool WriteToConsole(const std::wstring& text);

// The text on the console when there is one; otherwise in a box, unless quiet.
void ShowOnConsoleOrPrompt(const RunContext& context, const std::wstring& text, UINT flags);
