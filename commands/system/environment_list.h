#pragma once
// The lists that environment variables hold ("C:\a;%ProgramFiles%\b\"): their entries, and when
// two entries name the same thing.
#include <string>
#include <vector>

// The text with its %variables% expanded from this program's environment; as it is when it cannot be.
std::wstring ExpandedEnvironmentText(const std::wstring& text);

// The entries between the ";", empty ones included, as written.
std::vector<std::wstring> EnvironmentListEntries(const std::wstring& list);

// True when the entries are the same without regard to letter case or a trailing backslash, as
// written or with their %variables% expanded (either side); an empty entry matches none.
bool SameEnvironmentEntry(const std::wstring& entry, const std::wstring& other);
