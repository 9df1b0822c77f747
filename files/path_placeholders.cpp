#include "files/path_placeholders.h"

#include <windows.h>
#include <shlobj.h>

namespace {

struct Placeholder {
    const wchar_t* token;
    int csidl; // -1 where the folder does not come from the shell
};

const Placeholder Placeholders[] = {
    {L"?INSTALLPATH?", -1},
    {L"?TEMP?", -1},
    {L"?APPDATA?", CSIDL_APPDATA},
    {L"?COMMON_APPDATA?", CSIDL_COMMON_APPDATA},
    {L"?COMMON_DESKTOPDIRECTORY?", CSIDL_COMMON_DESKTOPDIRECTORY},
    {L"?COMMON_DOCUMENTS?", CSIDL_COMMON_DOCUMENTS},
    {L"?COMMON_PROGRAMS?", CSIDL_COMMON_PROGRAMS},
    {L"?COMMON_STARTMENU?", CSIDL_COMMON_STARTMENU},
    {L"?COMMON_STARTUP?", CSIDL_COMMON_STARTUP},
    {L"?DESKTOPDIRECTORY?", CSIDL_DESKTOPDIRECTORY},
    {L"?FONTS?", CSIDL_FONTS},
    {L"?LOCAL_APPDATA?", CSIDL_LOCAL_APPDATA},
    {L"?PERSONAL?", CSIDL_PERSONAL},
    {L"?PROFILE?", CSIDL_PROFILE},
    {L"?PROGRAM_FILES?", CSIDL_PROGRAM_FILES},
    {L"?PROGRAM_FILES_COMMON?", CSIDL_PROGRAM_FILES_COMMON},
    {L"?PROGRAMS?", CSIDL_PROGRAMS},
    {L"?SENDTO?", CSIDL_SENDTO},
    {L"?STARTMENU?", CSIDL_STARTMENU},
    {L"?STARTUP?", CSIDL_STARTUP},
    {L"?SYSTEM?", CSIDL_SYSTEM},
    {L"?WINDOWS?", CSIDL_WINDOWS},
};

int CsidlOf(std::wstring_view token)
{
    for (const Placeholder& placeholder : Placeholders)
        if (token == placeholder.token)
            return placeholder.csidl;
    return -1;
}

PathExpansion Expand(std::wstring_view text, const FolderResolver& resolve, std::size_t maxChars)
{
    if (text.size() > maxChars)
        return {ExpansionStatus::TooLong, {}};
    std::wstring work(text);
    for (const Placeholder& placeholder : Placeholders) {
        const std::wstring_view token = placeholder.token;
        std::size_t found = work.find(token);
        if (found == std::wstring::npos)
            continue;
        const std::optional<std::wstring> folder = resolve(token);
        if (!folder)
            return {ExpansionStatus::UnresolvedToken, {}};
        std::wstring rebuilt;
        std::size_t from = 0;
        for (; found != std::wstring::npos; found = work.find(token, from)) {
            rebuilt.append(work, from, found - from);
            rebuilt += *folder;
            from = found + token.size();
        }
        rebuilt.append(work, from, std::wstring::npos);
        if (rebuilt.size() > maxChars)
            return {ExpansionStatus::TooLong, {}};
        work = std::move(rebuilt);
    }
    return {ExpansionStatus::Expanded, std::move(work)};
}

std::optional<std::wstring> TextOf(PathExpansion expansion)
{
    if (expansion.status != ExpansionStatus::Expanded)
        return std::nullopt;
    return std::move(expansion.text);
}

const wchar_t* const PerUserTokens[] = {
    L"?TEMP?",     L"?APPDATA?", L"?DESKTOPDIRECTORY?", L"?LOCAL_APPDATA?", L"?PERSONAL?",
    L"?PROFILE?",  L"?PROGRAMS?", L"?SENDTO?",          L"?STARTMENU?",     L"?STARTUP?",
};

FolderResolver MachineFolders(const PathFolders& folders)
{
    return [&shell = folders.shell, &installPath = folders.installPath, profile = folders.profile](
               std::wstring_view token) -> std::optional<std::wstring> {
        if (profile != nullptr && IsPerUserToken(token))
            return profile->folderOf(token);
        if (token == L"?INSTALLPATH?") {
            // Shorter than "C:\" means no install path was found for the product.
            if (installPath.size() < 3)
                return std::nullopt;
            return installPath;
        }
        if (token == L"?TEMP?")
            return shell.temp();
        return shell.folder(CsidlOf(token));
    };
}

} // namespace

bool IsPerUserToken(std::wstring_view token)
{
    for (const wchar_t* perUser : PerUserTokens)
        if (token == perUser)
            return true;
    return false;
}

bool UsesPerUserPlaceholder(std::wstring_view text)
{
    for (const wchar_t* perUser : PerUserTokens)
        if (text.find(perUser) != std::wstring_view::npos)
            return true;
    return false;
}

std::optional<std::wstring> ProfileFolders::folderOf(std::wstring_view token) const
{
    for (const auto& [name, folder] : folders)
        if (name == token)
            return folder;
    return std::nullopt;
}

std::optional<std::wstring> LeadingPlaceholderFolder(std::wstring_view text, const PathFolders& folders)
{
    for (const Placeholder& placeholder : Placeholders) {
        if (text.rfind(placeholder.token, 0) != 0)
            continue;
        if (folders.profile != nullptr && IsPerUserToken(placeholder.token))
            return folders.profile->profile + L'\\';
        return MachineFolders(folders)(placeholder.token);
    }
    return std::nullopt;
}

std::vector<std::wstring_view> PlaceholderTokens()
{
    std::vector<std::wstring_view> tokens;
    for (const Placeholder& placeholder : Placeholders)
        tokens.emplace_back(placeholder.token);
    return tokens;
}

std::vector<std::wstring> PlaceholderFolders(const ShellFolders& shell)
{
    const std::wstring noInstallPath;
    const FolderResolver resolve = MachineFolders(PathFolders(shell, noInstallPath));
    std::vector<std::wstring> folders;
    for (const Placeholder& placeholder : Placeholders)
        if (std::optional<std::wstring> folder = resolve(placeholder.token))
            folders.push_back(std::move(*folder));
    return folders;
}

std::optional<std::wstring> ExpandPlaceholders(std::wstring_view text, const FolderResolver& resolve,
                                               std::size_t maxChars)
{
    return TextOf(Expand(text, resolve, maxChars));
}

std::optional<std::wstring> ExpandPathPlaceholders(std::wstring_view text, const PathFolders& folders,
                                                   std::size_t maxChars)
{
    return TextOf(Expand(text, MachineFolders(folders), maxChars));
}

PathExpansion ExpandPathPlaceholdersWithStatus(std::wstring_view text, const PathFolders& folders,
                                               std::size_t maxChars)
{
    return Expand(text, MachineFolders(folders), maxChars);
}
