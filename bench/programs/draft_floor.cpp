// The floor of a snapshot, for bench/draft: the same enumeration of folders and keys with the same
// calls (FindFirstFileExW with basic information and large fetches, RegEnumKeyExW, RegEnumValueW
// with buffers sized by RegQueryInfoKeyW), sorting nothing and writing nothing.
//   draft_floor.exe FOLDER HKEY_CURRENT_USER-SUBKEY
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

unsigned long long entries = 0;

void Folder(const std::wstring& folder)
{
    WIN32_FIND_DATAW found = {};
    HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> folders;
    do {
        if (found.cFileName[0] == L'.' && (found.cFileName[1] == 0 || (found.cFileName[1] == L'.' && !found.cFileName[2])))
            continue;
        ++entries;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            folders.push_back(folder + L"\\" + found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
    for (const std::wstring& child : folders)
        Folder(child);
}

void Key(HKEY key)
{
    DWORD subKeys = 0, values = 0, maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxName, &maxData,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::vector<wchar_t> name(maxName + 2);
    std::vector<BYTE> data(maxData + 2);
    for (DWORD i = 0;; ++i) {
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
            break;
        ++entries;
    }
    for (DWORD i = 0;; ++i) {
        wchar_t child[256];
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        ++entries;
        HKEY opened = nullptr;
        if (RegOpenKeyExW(key, child, REG_OPTION_OPEN_LINK, KEY_READ, &opened) == ERROR_SUCCESS) {
            Key(opened);
            RegCloseKey(opened);
        }
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 3)
        return 1;
    Folder(argv[1]);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, argv[2], 0, KEY_READ, &key) == ERROR_SUCCESS) {
        Key(key);
        RegCloseKey(key);
    }
    std::printf("%llu entries\n", entries);
    return 0;
}
