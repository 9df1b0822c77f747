// The floor of the guard and preview benchmarks: the system calls the tool makes, without its
// guards, bookkeeping or log.
//
//   bench_floor delete-folders PARENT COUNT   deletes PARENT\d0 ... PARENT\d<COUNT-1>, each an
//       empty folder, as the tool's DeleteFolder does: one open for deletion, the listing through
//       the handle until it says there is no more, the disposition, the close
//   bench_floor delete-script SCRIPT LOG      the same for the Path of every DeleteFolder in the
//       script, read with the parser the tool uses, and one line a folder written to LOG: the work
//       a run of that script has to do besides judging
//   bench_floor enumerate FOLDER KEY          lists the folder tree by handle and the key tree of
//       HKEY_CURRENT_USER\KEY, and prints how many files, folders and keys it met
//   bench_floor preview FOLDER KEY LOG        the same, and what a preview has to ask besides:
//       each file opened relative to its folder for deletion (a file in use refuses that) and
//       asked, as the walk asks each handle, for its index and its name (a child swapped since it
//       was listed, or a Unix link Wine opens as its target, is passed over); each key opened as
//       itself and asked whether it is a link; and one line a file and a folder written to LOG,
//       each at once, as the preview lists them
//   bench_floor load-hives PREFIX COUNT       loads and unloads the hives of the profile folders
//       PREFIX0 ... PREFIX<COUNT-1> below HKEY_USERS (NTUSER.DAT and the classes' UsrClass.dat),
//       one profile after the other, as a run with /allusers does for users who are not logged on
#include <windows.h>
#include "floor_script.h"

#include <msxml2.h>
#include <winternl.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD OpenFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// One empty folder, deleted as the tool deletes it.
bool DeleteEmptyFolder(const std::wstring& folder, std::vector<LONGLONG>& buffer)
{
    const HANDLE handle = CreateFileW(folder.c_str(), DELETE | SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                      ShareAll, nullptr, OPEN_EXISTING, OpenFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(handle, kind, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(LONGLONG))))
        kind = FileFullDirectoryInfo;
    FILE_DISPOSITION_INFO disposition = {TRUE};
    const bool deleted = SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)) != FALSE;
    CloseHandle(handle);
    return deleted;
}

int DeleteFolders(const std::wstring& parent, int count)
{
    int failed = 0;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    for (int i = 0; i < count; ++i)
        if (!DeleteEmptyFolder(parent + L"\\d" + std::to_wstring(i), buffer))
            ++failed;
    std::printf("deleted %d folders, %d failed\n", count - failed, failed);
    return failed == 0 ? 0 : 1;
}

// The Path of every DeleteFolder in the script, through the parser the tool uses (version 3's
// DOMDocument, loaded whole, no DTD).
std::vector<std::wstring> ScriptFolders(const std::wstring& script)
{
    std::vector<std::wstring> folders;
    IXMLDOMDocument* document = LoadScriptDocument(script);
    if (document == nullptr)
        return folders;
    IXMLDOMNodeList* nodes = nullptr;
    BSTR query = SysAllocString(L"//DeleteFolder");
    if (document->selectNodes(query, &nodes) == S_OK) {
        BSTR attribute = SysAllocString(L"Path");
        IXMLDOMNode* node = nullptr;
        while (nodes->nextNode(&node) == S_OK && node != nullptr) {
            IXMLDOMElement* element = nullptr;
            if (SUCCEEDED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)))) {
                VARIANT value;
                VariantInit(&value);
                if (element->getAttribute(attribute, &value) == S_OK && value.vt == VT_BSTR)
                    folders.emplace_back(value.bstrVal);
                VariantClear(&value);
                element->Release();
            }
            node->Release();
        }
        SysFreeString(attribute);
        nodes->Release();
    }
    SysFreeString(query);
    document->Release();
    return folders;
}

int DeleteScript(const std::wstring& script, const std::wstring& log)
{
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 1;
    const std::vector<std::wstring> folders = ScriptFolders(script);
    const HANDLE file = CreateFileW(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    int failed = 0;
    for (const std::wstring& folder : folders) {
        const bool deleted = DeleteEmptyFolder(folder, buffer);
        failed += deleted ? 0 : 1;
        const std::wstring line = (deleted ? L"Deleted Folder: \"" : L"Folder cannot be deleted: \"") + folder + L"\"\r\n";
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
    }
    CloseHandle(file);
    CoUninitialize();
    std::printf("deleted %d folders, %d failed\n", static_cast<int>(folders.size()) - failed, failed);
    return failed == 0 && !folders.empty() ? 0 : 1;
}

using NtCreateFileFunction = NTSTATUS(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, IO_STATUS_BLOCK*, LARGE_INTEGER*,
                                              ULONG, ULONG, ULONG, ULONG, PVOID, ULONG);
using NtQueryInformationFileFunction = NTSTATUS(NTAPI*)(HANDLE, IO_STATUS_BLOCK*, PVOID, ULONG, int);

// What the walk asks of each handle it opens: its index (FileInternalInformation) and its name.
void AskAsTheWalkDoes(HANDLE handle)
{
    static const auto query = reinterpret_cast<NtQueryInformationFileFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryInformationFile")));
    IO_STATUS_BLOCK status = {};
    ULONGLONG index = 0;
    query(handle, &status, &index, sizeof(index), 6);
    std::vector<LONGLONG> name((sizeof(FILE_NAME_INFO) + (MAX_PATH + 8) * sizeof(wchar_t)) / sizeof(LONGLONG) + 1);
    GetFileInformationByHandleEx(handle, FileNameInfo, name.data(), static_cast<DWORD>(name.size() * sizeof(LONGLONG)));
}

// A file opened relative to its folder's handle for deletion, as the tool's walk opens it, asked
// what the walk asks, and closed: what telling a file in use from one a run would delete now costs.
bool OpenForDeletion(HANDLE folder, std::wstring name)
{
    static const auto create = reinterpret_cast<NtCreateFileFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateFile")));
    const USHORT bytes = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    UNICODE_STRING ntName = {bytes, bytes, &name[0]};
    OBJECT_ATTRIBUTES attributes = {sizeof(attributes), folder, &ntName, OBJ_CASE_INSENSITIVE, nullptr, nullptr};
    IO_STATUS_BLOCK status = {};
    HANDLE file = nullptr;
    const ACCESS_MASK access = DELETE | SYNCHRONIZE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;
    // FILE_OPEN; FILE_NON_DIRECTORY_FILE, FILE_SYNCHRONOUS_IO_NONALERT, FILE_OPEN_FOR_BACKUP_INTENT, FILE_OPEN_REPARSE_POINT
    if (create(&file, access, &attributes, &status, nullptr, 0, ShareAll, 1, 0x40 | 0x20 | 0x4000 | 0x200000, nullptr, 0) < 0)
        return false;
    AskAsTheWalkDoes(file);
    CloseHandle(file);
    return true;
}

struct Counts {
    long files = 0;
    long folders = 0;
    long keys = 0;
};

// The preview's listing: one line an object, each written at once.
struct Listing {
    HANDLE log = INVALID_HANDLE_VALUE;
    void write(const wchar_t* what, const std::wstring& path) const
    {
        if (log == INVALID_HANDLE_VALUE)
            return;
        const std::wstring line = L"\t" + std::wstring(what) + L": \"" + path + L"\"\r\n";
        DWORD written = 0;
        WriteFile(log, line.data(), static_cast<DWORD>(line.size() * sizeof(wchar_t)), &written, nullptr);
    }
};

// The enumeration lists each folder's plain entries; a preview lists them with their indexes, as
// the walk does, to compare each handle against.
void ListTree(const std::wstring& folder, Counts& counts, std::vector<LONGLONG>& buffer, const Listing* preview)
{
    const HANDLE handle = CreateFileW(folder.c_str(), SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll,
                                      nullptr, OPEN_EXISTING, OpenFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    if (preview)
        AskAsTheWalkDoes(handle);
    std::vector<std::wstring> folders;
    const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(LONGLONG));
    FILE_INFO_BY_HANDLE_CLASS kind = preview ? FileIdBothDirectoryRestartInfo : FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(handle, kind, buffer.data(), size)) {
        kind = preview ? FileIdBothDirectoryInfo : FileFullDirectoryInfo;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            DWORD next = 0;
            DWORD attributes = 0;
            std::wstring name;
            if (preview) {
                const auto* entry = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
                next = entry->NextEntryOffset;
                attributes = entry->FileAttributes;
                name.assign(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            } else {
                const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
                next = entry->NextEntryOffset;
                attributes = entry->FileAttributes;
                name.assign(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            }
            if (name != L"." && name != L"..") {
                if (attributes & FILE_ATTRIBUTE_DIRECTORY)
                    folders.push_back(folder + L"\\" + name);
                else {
                    ++counts.files;
                    if (preview && OpenForDeletion(handle, name))
                        preview->write(L"Would delete file", folder + L"\\" + name);
                }
            }
            if (next == 0)
                break;
            at += next;
        }
    }
    CloseHandle(handle);
    for (const std::wstring& child : folders) {
        ++counts.folders;
        ListTree(child, counts, buffer, preview);
    }
    if (preview)
        preview->write(L"Would remove folder", folder + L"\\");
}

void ListKeys(HKEY parent, const std::wstring& name, Counts& counts, bool preview)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, name.c_str(), preview ? REG_OPTION_OPEN_LINK : 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    ++counts.keys;
    if (preview) {
        wchar_t target[512];
        DWORD type = REG_NONE;
        DWORD size = sizeof(target);
        RegQueryValueExW(key, L"SymbolicLinkValue", nullptr, &type, reinterpret_cast<BYTE*>(target), &size);
    }
    wchar_t child[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        ListKeys(key, std::wstring(child, length), counts, preview);
    }
    RegCloseKey(key);
}

bool EnablePrivilege(HANDLE token, const wchar_t* name)
{
    TOKEN_PRIVILEGES privileges = {};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    return LookupPrivilegeValueW(nullptr, name, &privileges.Privileges[0].Luid) &&
           AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) && GetLastError() == ERROR_SUCCESS;
}

int LoadHives(const std::wstring& prefix, int count)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return 1;
    const bool privileged = EnablePrivilege(token, L"SeBackupPrivilege") && EnablePrivilege(token, L"SeRestorePrivilege");
    CloseHandle(token);
    if (!privileged)
        return 1;
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const std::wstring profile = prefix + std::to_wstring(i);
        const std::wstring name = L"QuorvexBenchFloor_" + std::to_wstring(i);
        const LONG user = RegLoadKeyW(HKEY_USERS, name.c_str(), (profile + L"\\NTUSER.DAT").c_str());
        const LONG classes = RegLoadKeyW(HKEY_USERS, (name + L"_Classes").c_str(),
                                         (profile + L"\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat").c_str());
        if (classes == ERROR_SUCCESS)
            RegUnLoadKeyW(HKEY_USERS, (name + L"_Classes").c_str());
        if (user == ERROR_SUCCESS)
            RegUnLoadKeyW(HKEY_USERS, name.c_str());
        failed += user == ERROR_SUCCESS && classes == ERROR_SUCCESS ? 0 : 1;
    }
    std::printf("loaded and unloaded the hives of %d profiles, %d failed\n", count - failed, failed);
    return failed == 0 ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wcscmp(argv[1], L"delete-folders") == 0)
        return DeleteFolders(argv[2], _wtoi(argv[3]));
    if (argc == 4 && std::wcscmp(argv[1], L"delete-script") == 0)
        return DeleteScript(argv[2], argv[3]);
    if (argc == 4 && std::wcscmp(argv[1], L"load-hives") == 0)
        return LoadHives(argv[2], _wtoi(argv[3]));
    const bool preview = argc == 5 && std::wcscmp(argv[1], L"preview") == 0;
    if (preview || (argc == 4 && std::wcscmp(argv[1], L"enumerate") == 0)) {
        Counts counts;
        std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
        Listing listing;
        if (preview)
            listing.log = CreateFileW(argv[4], GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0, nullptr);
        ListTree(argv[2], counts, buffer, preview ? &listing : nullptr);
        ListKeys(HKEY_CURRENT_USER, argv[3], counts, preview);
        if (listing.log != INVALID_HANDLE_VALUE)
            CloseHandle(listing.log);
        std::printf("%ld files, %ld folders, %ld keys\n", counts.files, counts.folders, counts.keys);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_floor delete-folders PARENT COUNT | delete-script SCRIPT LOG | enumerate FOLDER KEY"
                         " | preview FOLDER KEY LOG | load-hives PREFIX COUNT\n");
    return 2;
}
