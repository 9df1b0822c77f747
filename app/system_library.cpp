#include "app/system_library.h"

#include <string>

namespace {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD flags);

} // namespace

void RestrictLibrarySearchToSystemFolder()
{
    // kernel32 is mapped into every process: taking its handle loads nothing.
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto setDefaultDllDirectories =
        kernel32 != nullptr ? LibraryFunction<SetDefaultDllDirectoriesFunction>(kernel32, "SetDefaultDllDirectories")
                            : nullptr;
    if (setDefaultDllDirectories == nullptr || !setDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryW(L"");
}

UniqueLibrary LoadSystemLibrary(const wchar_t* fileName)
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return UniqueLibrary();
    const std::wstring path = std::wstring(folder, length) + L"\\" + fileName;
    return UniqueLibrary(LoadLibraryExW(path.c_str(), nullptr, 0));
}
