#include "files/shell_folders.h"

#include <windows.h>
#include <shlobj.h>

namespace {

using SHGetFolderPathFunction = HRESULT(WINAPI*)(HWND owner, int csidl, HANDLE token, DWORD flags, LPWSTR path);

} // namespace

std::optional<std::wstring> ShellFolders::folder(int csidl) const
{
    const std::lock_guard<std::mutex> locked(lock_);
    for (const auto& [asked, answer] : answers_)
        if (asked == csidl)
            return answer;
    std::optional<std::wstring> answer;
    const auto getFolderPath = shell32_.function<SHGetFolderPathFunction>("SHGetFolderPathW");
    wchar_t folder[MAX_PATH] = {};
    // S_FALSE (a folder the shell knows of but that is not there) counts as none.
    if (getFolderPath != nullptr && getFolderPath(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK)
        answer = std::wstring(folder) + L'\\';
    answers_.emplace_back(csidl, answer);
    return answer;
}

std::optional<std::wstring> ShellFolders::temp() const
{
    const std::lock_guard<std::mutex> locked(lock_);
    if (!temp_) {
        wchar_t folder[MAX_PATH] = {};
        const DWORD length = GetTempPathW(MAX_PATH, folder);
        temp_.emplace(length == 0 || length >= MAX_PATH ? std::nullopt : std::optional<std::wstring>(std::wstring(folder, length)));
    }
    return *temp_;
}
