#include "commands/system/environment_list.h"

#include "base/text.h"

#include <windows.h>

namespace {

std::wstring WithoutTrailingBackslashes(std::wstring text)
{
    while (!text.empty() && (text.back() == L'\\' || text.back() == L' '))
        text.pop_back();
    return text;
}

} // namespace

std::wstring ExpandedEnvironmentText(const std::wstring& text)
{
    // An environment value holds at most 32767 characters.
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD chars = ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    return chars == 0 || chars > buffer.size() ? text : std::wstring(buffer.data());
}

std::vector<std::wstring> EnvironmentListEntries(const std::wstring& list)
{
    std::vector<std::wstring> entries;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = list.find(L';', from);
        entries.push_back(list.substr(from, end == std::wstring::npos ? std::wstring::npos : end - from));
        if (end == std::wstring::npos)
            return entries;
        from = end + 1;
    }
}

bool SameEnvironmentEntry(const std::wstring& entry, const std::wstring& other)
{
    const std::wstring written = WithoutTrailingBackslashes(entry);
    const std::wstring otherWritten = WithoutTrailingBackslashes(other);
    if (written.empty() || otherWritten.empty())
        return false;
    const std::wstring expanded = WithoutTrailingBackslashes(ExpandedEnvironmentText(entry));
    const std::wstring otherExpanded = WithoutTrailingBackslashes(ExpandedEnvironmentText(other));
    return EqualsIgnoreCase(written, otherWritten) || EqualsIgnoreCase(written, otherExpanded) ||
           EqualsIgnoreCase(expanded, otherWritten) || EqualsIgnoreCase(expanded, otherExpanded);
}
