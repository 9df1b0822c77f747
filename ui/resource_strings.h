#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

// Prompt texts are held in 1024 characters and the caption in 256; longer texts are cut there.
constexpr std::size_t PromptTextChars = 1024;
constexpr std::size_t CaptionChars = 256;

// A string of the program's string table, cut to fit a buffer of bufferChars characters.
std::wstring LoadResourceString(HINSTANCE instance, UINT id, std::size_t bufferChars = PromptTextChars);

// String 136 with the product name: " Quorvex Tool" before the script names its product.
std::wstring CaptionFor(HINSTANCE instance, const std::wstring& productName);
