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

// A system library loaded by its full path the first time one of its functions is asked for, not
// when the program starts, and kept while its owner lives: a run that never needs it never loads it.
class OnDemandSystemLibrary {
public:
    explicit OnDemandSystemLibrary(const wchar_t* fileName) : fileName_(fileName) {}
    OnDemandSystemLibrary(const OnDemandSystemLibrary&) = delete;
    OnDemandSystemLibrary& operator=(const OnDemandSystemLibrary&) = delete;
    OnDemandSystemLibrary(OnDemandSystemLibrary&&) = default;
    OnDemandSystemLibrary& operator=(OnDemandSystemLibrary&&) = default;

    // The function, its real signature named by the caller; null when the library cannot be
    // loaded or lacks it. A library that cannot be loaded is not tried again.
    template <typename Function>
    Function function(const char* name)
    {
        const HMODULE library = module();
        return library != nullptr ? LibraryFunction<Function>(library, name) : nullptr;
    }

private:
    HMODULE module();

    const wchar_t* fileName_;
    UniqueLibrary library_;
    bool tried_ = false;
};

// The program's own full path; empty when it does not fit MAX_PATH.
std::wstring OwnModulePath();
