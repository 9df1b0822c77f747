#include "commands/files/file_commands.h"

#include "base/text.h"
#include "commands/files/file_deletion.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "registry/registry_key.h"

#include <memory>
#include <optional>
#include <string>

namespace {

const wchar_t* const SharedFileList = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A command's path attribute after placeholder expansion.
struct CommandPath {
    std::wstring text; // the expansion, or the attribute as written when it does not fit
    bool fits = true;
};

// The file a command acts on: the normal form of its expanded path. Empty when the path does not
// fit, is not fully qualified, or its normal form does not fit a path buffer.
std::optional<std::wstring> TargetFile(const CommandPath& path)
{
    if (!path.fits)
        return std::nullopt;
    std::optional<std::wstring> normal = NormalFullPath(path.text);
    if (!normal || normal->size() > MaxPathChars)
        return std::nullopt;
    return normal;
}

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
// or when the file is not in the list. Only a 4-byte REG_DWORD is a count: a value of any other
// type or size, or one that cannot be read, leaves the file and the value as they are (Refused).
// What this run did to the count before counts, also in a preview, which leaves it in place.
ObjectOutcome ReleaseSharedFile(const RegistryKey& list, const std::wstring& path, MachineChanges& changes,
                                bool& restartNeeded)
{
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof(count);
    const EarlierValue earlier = changes.earlierValue(list, path);
    const LONG read = earlier.deleted ? ERROR_FILE_NOT_FOUND
                                      : RegQueryValueExW(list.get(), path.c_str(), nullptr, &type,
                                                         reinterpret_cast<BYTE*>(&count), &size);
    if (read == ERROR_FILE_NOT_FOUND)
        return DeleteFileForced(path, changes, restartNeeded);
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(count))
        return ObjectOutcome::Refused;
    if (earlier.sharedCount)
        count = *earlier.sharedCount;
    if (count <= 1) {
        if (changes.deleteValue(list, path) != ERROR_SUCCESS)
            return ObjectOutcome::Failed;
        return DeleteFileForced(path, changes, restartNeeded);
    }
    return changes.setSharedCount(list, path, type, count - 1) == ERROR_SUCCESS ? ObjectOutcome::Gone
                                                                                : ObjectOutcome::Failed;
}

// The excepted folder of a DeleteFolder command, in normal form with its backslash, spelt as the
// deletion of the judged folder reaches it. Empty when the command has none; false in `usable`
// when the exception cannot be honoured (a placeholder that cannot be resolved, a path that does
// not fit or is not fully qualified), which refuses the whole command so that what the exception
// names is not deleted.
std::optional<std::wstring> ExceptedFolder(const std::optional<std::wstring>& text, const std::wstring& installPath,
                                           const FolderJudgement& judged, bool& usable)
{
    if (!text)
        return std::nullopt;
    const std::optional<CommandPath> expanded = ExpandCommandPath(*text, installPath);
    const std::optional<std::wstring> normal = expanded ? TargetFile(*expanded) : std::nullopt;
    std::wstring folder = normal ? AsReachedFrom(judged, WithTrailingBackslash(*normal)) : std::wstring();
    if (!normal || folder.size() > MaxPathChars) {
        usable = false;
        return std::nullopt;
    }
    return folder;
}

// A folder that is itself a link is removed as a link, never walked.
bool DeleteFolderOrLink(const std::wstring& folder, const FolderExceptions& exceptions, MachineChanges& changes,
                        bool& restartNeeded)
{
    if (IsFolderLink(folder))
        return RemoveFolderLink(folder, changes, restartNeeded);
    return DeleteFolderTree(folder, true, exceptions, changes, restartNeeded);
}

// The folder deleted, and what became of it: NotThere when there was none; Kept when only the
// script's exceptions are left in it; Deferred when what is left waits for the restart.
ObjectOutcome DeleteFolderOutcome(const std::wstring& folder, const FolderExceptions& exceptions, RunContext& context)
{
    if (!context.changes().presentAfterRun(folder))
        return ObjectOutcome::NotThere;
    const bool restartNeededBefore = context.restartNeeded;
    context.restartNeeded = false;
    const bool deleted = DeleteFolderOrLink(folder, exceptions, context.changes(), context.restartNeeded);
    const bool deferred = context.restartNeeded;
    context.restartNeeded = context.restartNeeded || restartNeededBefore;
    if (deleted)
        return context.changes().presentAfterRun(folder) ? ObjectOutcome::Kept : ObjectOutcome::Gone;
    return deferred ? ObjectOutcome::Deferred : ObjectOutcome::Failed;
}

} // namespace

CommandOutcome DeleteFileCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<CommandPath> path = ExpandCommandPath(element.required(L"Path"), context.installPath);
    if (!path)
        return CommandOutcome::Continue;
    const std::optional<std::wstring> file = TargetFile(*path);
    const ObjectOutcome outcome =
        file ? DeleteFileForced(*file, context.changes(), context.restartNeeded) : ObjectOutcome::Refused;
    if (outcome == ObjectOutcome::Gone)
        context.log.write(L"\t\tDeleted File: \"%s\"\n", path->text);
    else
        context.log.write(L"\t\tFile cannot be deleted: \"%s\"\n", path->text);
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}

CommandOutcome DeleteFolderCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring pathText = element.required(L"Path");
    const std::optional<std::wstring> exceptionPathText = element.attribute(L"ExceptionPath");
    const std::optional<std::wstring> exceptionExtsText = element.attribute(L"ExceptionExts");

    // Exceptions that cannot be honoured refuse the whole command, so that what they name is not
    // deleted.
    FolderExceptions exceptions;
    bool exceptionsUsable = true;
    if (exceptionExtsText) {
        if (exceptionExtsText->size() <= MaxExtensionListChars)
            exceptions.extensions = ParseExtensionList(*exceptionExtsText);
        else
            exceptionsUsable = false;
    }

    const std::optional<CommandPath> path = ExpandCommandPath(pathText, context.installPath);
    if (!path)
        return CommandOutcome::Continue;
    // Logged as the script's text expanded; judged and deleted in its normal form.
    const std::wstring folder = WithTrailingBackslash(path->text);
    if (!context.guardedFolders)
        context.guardedFolders = std::make_shared<const GuardedFolders>(MachineGuardedFolders());
    const FolderJudgement judgement = JudgeFolderDeletion(folder, *context.guardedFolders);
    switch (judgement.verdict) {
    case FolderVerdict::Root:
        context.log.list(L"\t\tRoot folder cannot be deleted: \"%s\"\n", folder);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    case FolderVerdict::Protected:
        context.log.list(L"\t\tProtected folder cannot be deleted: \"%s\"\n", folder);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    case FolderVerdict::NotQualified:
    case FolderVerdict::Deletable:
        break;
    }
    exceptions.folder = ExceptedFolder(exceptionPathText, context.installPath, judgement, exceptionsUsable);
    const bool deletable = judgement.verdict == FolderVerdict::Deletable && path->fits && exceptionsUsable &&
        judgement.normalFolder.size() <= MaxPathChars;
    const ObjectOutcome outcome = deletable ? DeleteFolderOutcome(judgement.normalFolder, exceptions, context)
                                            : ObjectOutcome::Refused;
    if (outcome == ObjectOutcome::Gone || outcome == ObjectOutcome::Kept)
        context.log.write(L"\t\tDeleted Folder: \"%s\"\n", folder);
    else
        context.log.write(L"\t\tFolder cannot be deleted: \"%s\"\n", folder);
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}

CommandOutcome RemoveSharedFileCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<CommandPath> path = ExpandCommandPath(element.required(L"Path"), context.installPath);
    if (!path)
        return CommandOutcome::Continue;
    const RegistryKey list = RegistryKey::Open(HKEY_LOCAL_MACHINE, SharedFileList, KEY_ALL_ACCESS,
                                               context.registryView(element.flag(L"RegView64")));
    const std::optional<std::wstring> file = TargetFile(*path);
    const ObjectOutcome outcome = !file ? ObjectOutcome::Refused
                                  : !list ? ObjectOutcome::Failed
                                          : ReleaseSharedFile(list, *file, context.changes(), context.restartNeeded);
    if (outcome == ObjectOutcome::Gone)
        context.log.write(L"\tDeleted shared file: \"%s\"\n", path->text);
    else
        context.log.write(L"\tShared file cannot be deleted: \"%s\"\n", path->text);
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}
