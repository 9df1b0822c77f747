#pragma once
// Runs a removal script: loads it, asks for confirmation, and carries out each product's
// commands in document order.
#include "script/run_context.h"

#include <windows.h>

#include <cstddef>
#include <string>

// What a run of the script came to, as the closing prompt reads it.
constexpr HRESULT ScriptRan = S_OK;
constexpr HRESULT ScriptDeclined = S_FALSE;  // the user answered No to the confirmation
constexpr HRESULT ScriptUnusable = E_FAIL;   // no parser, no readable file, or not a removal script

// Of "MainProductName", the caption and the confirmation keep this many characters.
constexpr std::size_t MaxProductNameChars = 255;

HRESULT RunScript(const std::wstring& scriptPath, RunContext& context);
