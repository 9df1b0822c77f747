#include "base/system_library.h"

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

// Built from kernel32 calls alone: a test program links this file and must import nothing else.
std::optional<std::wstring> SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return std::nullopt;
    return std::wstring(folder, length) + L"\\";
}

UniqueLibrary LoadSystemLibrary(const wchar_t* fileName)
{
    const std::optional<std::wstring> folder = SystemFolder();
    if (!folder)
        return UniqueLibrary();
    const std::wstring path = *folder + fileName;
    return UniqueLibrary(LoadLibraryExW(path.c_str(), nullptr, 0));
}

HMODULE OnDemandSystemLibrary::module()
{
    if (!tried_) {
        tried_ = true;
        library_ = LoadSystemLibrary(fileName_);
    }
    return library_.get();
}

std::wstring OwnModulePath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(path, length);
}
