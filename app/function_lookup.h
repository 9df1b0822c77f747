#pragma once
// System functions looked up at run time, where a system may lack them.
#include <windows.h>

template <typename Function>
Function LookUpFunction(HMODULE library, const char* name)
{
    if (library == nullptr)
        return nullptr;
    // GetProcAddress hands out a generic pointer; the caller names the real signature.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
