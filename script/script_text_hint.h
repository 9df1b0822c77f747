#pragma once
// What the script's text hints at before its parser is loaded: whether work that only some scripts
// need is worth starting early. A hint only: what the script does is what its parsed document says,
// and a hint that misses costs time, never a result.
#include <string>
#include <string_view>

// True when the start of the script's file (its first mebibyte) holds an element of that name
// ("<" and the name, in any letter case, as command names are matched), in UTF-8 or in UTF-16 of
// either byte order. False when the file cannot be read.
bool ScriptTextMayHoldElement(const std::wstring& scriptPath, std::string_view elementName);
