#include "files/file_commands.h"

#include "app/text.h"
#include "files/file_deletion.h"
#include "registry/registry_key.h"
#include "script/path_placeholders.h"

#include <optional>
#include <string>

namespace {

const wchar_t* const SharedFileList = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A command's path attribute after placeholder expansion.
struct CommandPath {
    std::wstring text; // the expansion, or the attribute as written when it does not fit
    bool fits = true;
};

// Empty when a placeholder cannot be resolved: the command then does nothing. A path that does
// not fit a path buffer, before or after expansion, comes back as written with fits false, so
// that the command reports it as not deletable.
std::optional<CommandPath> ExpandCommandPath(const std::wstring& text, const std::wstring& installPath)
{
    PathExpansion expansion = ExpandPathPlaceholdersWithStatus(text, installPath);
    switch (expansion.status) {
    case ExpansionStatus::Expanded:
        return CommandPath{std::move(expansion.text), true};
    case ExpansionStatus::TooLong:
        return CommandPath{text, false};
    case ExpansionStatus::UnresolvedToken:
        break;
    }
    return std::nullopt;
}

// Lowers the file's reference count in the list; deletes the file when no other reference remains
// or when the file is not in the list.
bool ReleaseSharedFile(const RegistryKey& list, const std::wstring& path, bool& restartNeeded)
{
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof(count);
    if (RegQueryValueExW(list.get(), path.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&count), &size)
        != ERROR_SUCCESS)
        return DeleteFileForced(path, restartNeeded);
    if (count <= 1) {
        list.deleteValue(path);
        return DeleteFileForced(path, restartNeeded);
    }
    --count;
    return RegSetValueExW(list.get(), path.c_str(), 0, type, reinterpret_cast<const BYTE*>(&count), size)
        == ERROR_SUCCESS;
}

} // namespace

CommandOutcome DeleteFileCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<CommandPath> path = ExpandCommandPath(element.required(L"Path"), context.installPath);
    if (!path)
        return CommandOutcome::Continue;
    if (path->fits && DeleteFileForced(path->text, context.restartNeeded))
        context.log.write(L"\t\tDeleted File: \"%s\"\n", path->text);
    else
        context.log.write(L"\t\tFile cannot be deleted: \"%s\"\n", path->text);
    return CommandOutcome::Continue;
}

CommandOutcome DeleteFolderCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring pathText = element.required(L"Path");
    const std::optional<std::wstring> exceptionPathText = element.attribute(L"ExceptionPath");
    const std::optional<std::wstring> exceptionExtsText = element.attribute(L"ExceptionExts");

    // Exceptions that do not fit their buffers refuse the whole command, so that what they name is
    // not deleted. An exception folder whose placeholder cannot be resolved is only dropped.
    FolderExceptions exceptions;
    bool exceptionsFit = true;
    if (exceptionExtsText) {
        if (exceptionExtsText->size() <= MaxExtensionListChars)
            exceptions.extensions = ParseExtensionList(*exceptionExtsText);
        else
            exceptionsFit = false;
    }
    if (exceptionPathText) {
        if (const std::optional<CommandPath> expanded = ExpandCommandPath(*exceptionPathText, context.installPath)) {
            std::wstring exceptedFolder = WithTrailingBackslash(expanded->text);
            if (expanded->fits && exceptedFolder.size() <= MaxPathChars)
                exceptions.folder = std::move(exceptedFolder);
            else
                exceptionsFit = false;
        }
    }

    const std::optional<CommandPath> path = ExpandCommandPath(pathText, context.installPath);
    if (!path)
        return CommandOutcome::Continue;
    const std::wstring folder = WithTrailingBackslash(path->text);
    if (IsRootFolder(folder)) {
        context.log.write(L"\t\tRoot folder cannot be deleted: \"%s\"\n", folder);
        return CommandOutcome::Continue;
    }
    if (path->fits && exceptionsFit && DeleteFolderTree(folder, true, exceptions, context.restartNeeded))
        context.log.write(L"\t\tDeleted Folder: \"%s\"\n", folder);
    else
        context.log.write(L"\t\tFolder cannot be deleted: \"%s\"\n", folder);
    return CommandOutcome::Continue;
}

CommandOutcome RemoveSharedFileCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<CommandPath> path = ExpandCommandPath(element.required(L"Path"), context.installPath);
    if (!path)
        return CommandOutcome::Continue;
    const RegistryKey list = RegistryKey::Open(HKEY_LOCAL_MACHINE, SharedFileList, KEY_ALL_ACCESS,
                                               RegistryView::For(context, element.flag(L"RegView64")));
    if (path->fits && list && ReleaseSharedFile(list, path->text, context.restartNeeded))
        context.log.write(L"\tDeleted shared file: \"%s\"\n", path->text);
    else
        context.log.write(L"\tShared file cannot be deleted: \"%s\"\n", path->text);
    return CommandOutcome::Continue;
}
