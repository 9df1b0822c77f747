#pragma once
// Libraries come from the system folder only: a library of a system name planted beside the
// program (a download folder, say) or in the current folder is never loaded.
#include "base/handles.h"

#include <optional>
#include <string>

// Makes the system folder the only place where libraries are looked for by name, for the rest of
// the process. Looked up at run time: Windows 7 without its loader update lacks it, and there
// only the current folder can be taken out of the search.
void RestrictLibrarySearchToSystemFolder();

// The system folder, ending with "\"; empty when it cannot be found.
std::optional<std::wstring> SystemFolder();

// The system library of this file name ("advapi32.dll"), loaded by its full path in the system
// folder; empty when it cannot be.
UniqueLibrary LoadSystemLibrary(const wchar_t* fileName);

// The program's own full path; empty when it does not fit MAX_PATH.
std::wstring OwnModulePath();
