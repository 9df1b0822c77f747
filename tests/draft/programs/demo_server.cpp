// The demonstration product's COM server: registering writes its class under HKEY_CLASSES_ROOT\CLSID
// (the 32-bit view, as a 32-bit server's) with its own path as the InprocServer32, unregistering
// deletes the class key.
#include <windows.h>

#include <string>

namespace {

const wchar_t* const ClassKey = L"CLSID\\{6D0E5A10-2F4B-4C8E-9B21-DE0000000300}";

// This library, found by an address inside it.
HMODULE Self()
{
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&ClassKey), &module);
    return module;
}

} // namespace

extern "C" HRESULT WINAPI DllRegisterServer()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(Self(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return E_FAIL;
    const std::wstring server = std::wstring(ClassKey) + L"\\InprocServer32";
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return E_FAIL;
    const wchar_t apartment[] = L"Apartment";
    const bool written =
        RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), (length + 1) * sizeof(wchar_t)) ==
            ERROR_SUCCESS &&
        RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(apartment),
                       sizeof(apartment)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written ? S_OK : E_FAIL;
}

extern "C" HRESULT WINAPI DllUnregisterServer()
{
    const LONG result = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClassKey);
    return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND ? S_OK : E_FAIL;
}
