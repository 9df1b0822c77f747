#include "process/held_files.h"

#include "base/handles.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstddef>

namespace {

// The system's handle list (NtQuerySystemInformation, class SystemHandleInformation).
struct HandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectType;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ULONG grantedAccess;
};
struct HandleList {
    ULONG count;
    HandleEntry entries[1];
};
constexpr ULONG SystemHandleInformation = 16;
constexpr LONG InfoLengthMismatch = static_cast<LONG>(0xC0000004);
using QuerySystemInformation = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);

std::vector<HandleEntry> HandlesOf(DWORD processId)
{
    std::vector<HandleEntry> handles;
    // ntdll is in every process; nothing is loaded by name here.
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    const auto query = ntdll != nullptr ? reinterpret_cast<QuerySystemInformation>(
                                              reinterpret_cast<void*>(GetProcAddress(ntdll, "NtQuerySystemInformation")))
                                        : nullptr;
    if (query == nullptr)
        return handles;
    std::vector<BYTE> buffer(1 << 16);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(SystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == InfoLengthMismatch) {
            buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed + 4096));
            continue;
        }
        if (status < 0)
            return handles;
        const auto* list = reinterpret_cast<const HandleList*>(buffer.data());
        const std::size_t fits = (buffer.size() - offsetof(HandleList, entries)) / sizeof(HandleEntry);
        for (ULONG i = 0; i < list->count && i < fits; ++i)
            if (list->entries[i].processId == static_cast<USHORT>(processId))
                handles.push_back(list->entries[i]);
        return handles;
    }
    return handles;
}

} // namespace

std::vector<std::wstring> ModulePathsOf(DWORD processId)
{
    std::vector<std::wstring> paths;
    const UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot)
        return paths;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    for (BOOL more = Module32FirstW(snapshot.get(), &module); more; more = Module32NextW(snapshot.get(), &module))
        paths.emplace_back(module.szExePath);
    return paths;
}

std::vector<FileIdentity> OpenFilesOf(DWORD processId)
{
    std::vector<FileIdentity> files;
    const UniqueHandle process(OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId));
    if (!process)
        return files;
    for (const HandleEntry& entry : HandlesOf(processId)) {
        HANDLE copied = nullptr;
        if (!DuplicateHandle(process.get(), reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(entry.handle)),
                             GetCurrentProcess(), &copied, 0, FALSE, DUPLICATE_SAME_ACCESS))
            continue;
        const UniqueHandle handle(copied);
        // Only a disk file is asked further: asking a pipe could wait for ever.
        if (GetFileType(handle.get()) != FILE_TYPE_DISK)
            continue;
        if (const std::optional<FileIdentity> identity = IdentityOf(handle.get()))
            files.push_back(*identity);
    }
    return files;
}
