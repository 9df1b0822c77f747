// The floor of the guard and preview benchmarks: the system calls the tool makes, without its
// guards, bookkeeping or log.
//
//   bench_floor delete-folders PARENT COUNT   deletes PARENT\d0 ... PARENT\d<COUNT-1>, each an
//       empty folder, as the tool's DeleteFolder does: one open for deletion, one listing through
//       the handle, the disposition, the close
//   bench_floor enumerate FOLDER KEY          lists the folder tree by handle and the key tree of
//       HKEY_CURRENT_USER\KEY, and prints how many files, folders and keys it met
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD OpenFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

int DeleteFolders(const std::wstring& parent, int count)
{
    int failed = 0;
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
    for (int i = 0; i < count; ++i) {
        const std::wstring folder = parent + L"\\d" + std::to_wstring(i);
        const HANDLE handle = CreateFileW(folder.c_str(), DELETE | SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                          ShareAll, nullptr, OPEN_EXISTING, OpenFlags, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            ++failed;
            continue;
        }
        GetFileInformationByHandleEx(handle, FileFullDirectoryRestartInfo, buffer.data(),
                                     static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)));
        FILE_DISPOSITION_INFO disposition = {TRUE};
        if (!SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof(disposition)))
            ++failed;
        CloseHandle(handle);
    }
    std::printf("deleted %d folders, %d failed\n", count - failed, failed);
    return failed == 0 ? 0 : 1;
}

struct Counts {
    long files = 0;
    long folders = 0;
    long keys = 0;
};

void ListTree(const std::wstring& folder, Counts& counts, std::vector<LONGLONG>& buffer)
{
    const HANDLE handle = CreateFileW(folder.c_str(), SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, ShareAll,
                                      nullptr, OPEN_EXISTING, OpenFlags, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> folders;
    FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;
    while (GetFileInformationByHandleEx(handle, kind, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(LONGLONG)))) {
        kind = FileFullDirectoryInfo;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(at);
            const std::wstring name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                if (entry->FileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    folders.push_back(folder + L"\\" + name);
                else
                    ++counts.files;
            }
            if (entry->NextEntryOffset == 0)
                break;
            at += entry->NextEntryOffset;
        }
    }
    CloseHandle(handle);
    for (const std::wstring& child : folders) {
        ++counts.folders;
        ListTree(child, counts, buffer);
    }
}

void ListKeys(HKEY parent, const std::wstring& name, Counts& counts)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    ++counts.keys;
    wchar_t child[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = 256;
        if (RegEnumKeyExW(key, index, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        ListKeys(key, std::wstring(child, length), counts);
    }
    RegCloseKey(key);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wcscmp(argv[1], L"delete-folders") == 0)
        return DeleteFolders(argv[2], _wtoi(argv[3]));
    if (argc == 4 && std::wcscmp(argv[1], L"enumerate") == 0) {
        Counts counts;
        std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG));
        ListTree(argv[2], counts, buffer);
        ListKeys(HKEY_CURRENT_USER, argv[3], counts);
        std::printf("%ld files, %ld folders, %ld keys\n", counts.files, counts.folders, counts.keys);
        return 0;
    }
    std::fprintf(stderr, "usage: bench_floor delete-folders PARENT COUNT | enumerate FOLDER KEY\n");
    return 2;
}
