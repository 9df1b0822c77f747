#include "commands/files/file_commands.h"

#include "base/text.h"
#include "base/handles.h"
#include "commands/files/file_deletion.h"
#include "commands/files/folder_contents.h"
#include "files/file_handles.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "files/user_profiles.h"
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
    std::wstring namedFolder; // the folder of the leading placeholder, where the path is opened from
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
std::optional<CommandPath> ExpandCommandPath(const std::wstring& text, const PathFolders& folders)
{
    PathExpansion expansion = ExpandPathPlaceholdersWithStatus(text, folders);
    switch (expansion.status) {
    case ExpansionStatus::Expanded:
        return CommandPath{std::move(expansion.text), true, LeadingPlaceholderFolder(text, folders).value_or(L"")};
    case ExpansionStatus::TooLong:
        return CommandPath{text, false, {}};
    case ExpansionStatus::UnresolvedToken:
        break;
    }
    return std::nullopt;
}

// The last component of a path.
std::wstring_view LastName(std::wstring_view path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring_view::npos ? path : path.substr(slash + 1);
}

// The value under which the list counts the file: its own spelling when the list has that, else
// the first value whose path reaches the same file (an 8.3 name, another drive letter for the
// volume, a share), found by the file's identity and its long normal form. Only values whose last
// name is the file's long or short name are opened. Empty when the list has no count for it.
std::optional<std::wstring> SharedCountName(const RegistryKey& list, const std::wstring& path)
{
    if (list.hasValue(path))
        return path;
    UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, 0, nullptr));
    const std::optional<std::wstring> longForm = file ? FinalPathOf(file.get()) : std::nullopt;
    IdentitySet sameFile;
    if (!longForm || !sameFile.add(std::move(file)))
        return std::nullopt;
    wchar_t shortForm[MAX_PATH] = {};
    const DWORD shortLength = GetShortPathNameW(path.c_str(), shortForm, MAX_PATH);
    const std::wstring shortName(shortLength > 0 && shortLength < MAX_PATH ? LastName(shortForm) : std::wstring_view());
    const std::wstring_view longName = LastName(*longForm);

    // Value names are full paths: MAX_PATH characters with the terminator; nothing of the data.
    for (DWORD index = 0; const std::optional<RegistryValue> value = list.valueAt(index, MAX_PATH, 0); ++index) {
        const std::optional<std::wstring> normal = value->fits ? NormalFullPath(value->name) : std::nullopt;
        if (!normal)
            continue;
        if (EqualsIgnoreCase(*normal, path) || EqualsIgnoreCase(*normal, *longForm))
            return value->name;
        const std::wstring_view name = LastName(*normal);
        if (!EqualsIgnoreCase(name, longName) && !(shortName.size() > 0 && EqualsIgnoreCase(name, shortName)))
            continue;
        const UniqueHandle other(CreateFileW(normal->c_str(), FILE_READ_ATTRIBUTES,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
        if (other && sameFile.contains(other.get()))
            return value->name;
    }
    return std::nullopt;
}

// Lowers the file's reference count in the list; deletes the file when no other reference remains
// or when the file is not in the list. Only a 4-byte REG_DWORD is a count: a value of any other
// type or size, or one that cannot be read, leaves the file and the value as they are (Refused).
// What this run did to the count before counts, also in a preview, which leaves it in place.
ObjectOutcome ReleaseSharedFile(const RegistryKey& list, const std::wstring& path, std::wstring_view namedFolder,
                                MachineChanges& changes, bool& restartNeeded)
{
    const auto deleteFile = [&] { return DeleteFileWhereNamed(path, namedFolder, changes, restartNeeded).outcome; };
    const std::optional<std::wstring> counted = SharedCountName(list, path);
    if (!counted)
        return deleteFile();
    DWORD count = 0;
    DWORD type = 0;
    DWORD size = sizeof(count);
    const EarlierValue earlier = changes.earlierValue(list, *counted);
    const LONG read = earlier.deleted ? ERROR_FILE_NOT_FOUND
                                      : RegQueryValueExW(list.get(), counted->c_str(), nullptr, &type,
                                                         reinterpret_cast<BYTE*>(&count), &size);
    if (read == ERROR_FILE_NOT_FOUND)
        return deleteFile();
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(count))
        return ObjectOutcome::Refused;
    if (earlier.sharedCount)
        count = *earlier.sharedCount;
    if (count <= 1) {
        if (changes.deleteValue(list, *counted) != ERROR_SUCCESS)
            return ObjectOutcome::Failed;
        return deleteFile();
    }
    return changes.setSharedCount(list, *counted, type, count - 1) == ERROR_SUCCESS ? ObjectOutcome::Gone
                                                                                    : ObjectOutcome::Failed;
}

// The excepted folder of a DeleteFolder command, added to the exceptions by identity: the folder
// it reaches and, when it is itself a link, the link too. An exception that is not there keeps
// nothing. False when it cannot be honoured (a placeholder that cannot be resolved, a path that
// does not fit or is not fully qualified, a folder that is there but cannot be asked), which
// refuses the whole command so that what the exception names is not deleted.
bool AddExceptedFolder(const std::optional<std::wstring>& text, const PathFolders& folders,
                       FolderExceptions& exceptions)
{
    if (!text)
        return true;
    const std::optional<CommandPath> expanded = ExpandCommandPath(*text, folders);
    const std::optional<std::wstring> normal = expanded ? TargetFile(*expanded) : std::nullopt;
    if (!normal)
        return false;
    const std::wstring folder = WithoutTrailingSeparators(*normal);
    UniqueHandle reached(CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!reached) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (!exceptions.folders.add(std::move(reached)))
        return false;
    UniqueHandle itself = OpenPath(folder, FILE_READ_ATTRIBUTES);
    const std::optional<HandleAttributes> attributes = itself ? AttributesOf(itself.get()) : std::nullopt;
    if (attributes && IsLink(attributes->attributes, attributes->reparseTag))
        exceptions.folders.add(std::move(itself));
    return true;
}

// The judged folder deleted through its handle, and what became of it: Kept when only the script's
// exceptions are left in it, Deferred when what is left waits for the restart, Failed when
// something stays that no restart removes.
ObjectOutcome DeleteFolderOutcome(const FolderJudgement& judgement, const FolderExceptions& exceptions,
                                  RunContext& context)
{
    if (judgement.link)
        return RemoveFolderLink(judgement.folder.get(), judgement.normalFolder, context.changes(),
                                context.restartNeeded);
    return DeleteFolderTree(judgement.folder.get(), judgement.normalFolder, exceptions, *context.guardedFolders,
                            context.changes(), context.log, context.restartNeeded);
}

} // namespace

CommandOutcome DeleteFileCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<CommandPath> path = ExpandCommandPath(element.required(L"Path"), context.pathFolders());
    if (!path)
        return CommandOutcome::Continue;
    const std::optional<std::wstring> file = TargetFile(*path);
    const FileDeletion deletion = file ? DeleteFileWhereNamed(*file, path->namedFolder, context.changes(),
                                                              context.restartNeeded)
                                       : FileDeletion{ObjectOutcome::Refused};
    const ObjectOutcome outcome = deletion.outcome;
    if (deletion.throughLink)
        context.log.list(L"\t\tPath leads through a link: \"%s\"\n", path->text);
    else if (outcome == ObjectOutcome::Gone)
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
    // deleted. "OnlyIfEmpty" keeps the whole tree when it holds a file.
    FolderExceptions exceptions;
    exceptions.everyFile = element.flag(L"OnlyIfEmpty");
    bool exceptionsUsable = true;
    if (exceptionExtsText) {
        if (exceptionExtsText->size() <= MaxExtensionListChars)
            exceptions.extensions = ParseExtensionList(*exceptionExtsText);
        else
            exceptionsUsable = false;
    }

    const std::optional<CommandPath> path = ExpandCommandPath(pathText, context.pathFolders());
    if (!path)
        return CommandOutcome::Continue;
    // Logged as the script's text expanded; judged in its normal form by the folder it opens, and
    // deleted through that same handle.
    const std::wstring folder = WithTrailingBackslash(path->text);
    if (!context.guardedFolders)
        context.guardedFolders = std::make_shared<const GuardedFolders>(GuardedFoldersForRun(context.shellFolders));
    const FolderJudgement judgement = JudgeFolderDeletion(folder, *context.guardedFolders, path->namedFolder);
    switch (judgement.verdict) {
    // A refusal is as true in a preview as in a real run.
    case FolderVerdict::Root:
        context.log.list(L"\t\tRoot folder cannot be deleted: \"%s\"\n", folder);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    case FolderVerdict::Protected:
        context.log.list(L"\t\tProtected folder cannot be deleted: \"%s\"\n", folder);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    case FolderVerdict::ThroughLink:
        context.log.list(L"\t\tPath leads through a link: \"%s\"\n", folder);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    case FolderVerdict::NotQualified:
    case FolderVerdict::Deletable:
        break;
    }
    exceptionsUsable = exceptionsUsable && AddExceptedFolder(exceptionPathText, context.pathFolders(), exceptions);
    const bool deletable = judgement.verdict == FolderVerdict::Deletable && judgement.folder && path->fits &&
        exceptionsUsable && judgement.normalFolder.size() <= MaxPathChars;
    // With "OnlyIfEmpty" a tree that holds a file stays whole; the walk then keeps every file, so
    // that one which appears meanwhile stays too.
    const std::optional<bool> holdsFiles =
        deletable && exceptions.everyFile
            ? FolderTreeHoldsFiles(judgement.folder.get(), judgement.normalFolder, context.changes())
            : std::optional<bool>(false);
    const bool keptNotEmpty = holdsFiles && *holdsFiles;
    ObjectOutcome outcome = ObjectOutcome::Refused;
    if (judgement.verdict == FolderVerdict::Deletable && path->fits &&
        !context.changes().presentAfterRun(judgement.normalFolder))
        outcome = ObjectOutcome::NotThere;
    else if (keptNotEmpty)
        outcome = ObjectOutcome::Kept;
    else if (deletable && holdsFiles)
        outcome = DeleteFolderOutcome(judgement, exceptions, context);
    else if (deletable)
        outcome = ObjectOutcome::Failed; // a folder of the tree cannot be listed
    else if (judgement.verdict == FolderVerdict::Deletable && path->fits && exceptionsUsable)
        outcome = ObjectOutcome::Failed; // there, but it cannot be opened, or its name is too long
    if (keptNotEmpty)
        context.log.list(L"\t\tFolder kept because it is not empty: \"%s\"\n", folder);
    else if (outcome == ObjectOutcome::Gone || outcome == ObjectOutcome::Kept)
        context.log.write(L"\t\tDeleted Folder: \"%s\"\n", folder);
    else
        context.log.write(L"\t\tFolder cannot be deleted: \"%s\"\n", folder);
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}

CommandOutcome RemoveSharedFileCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<CommandPath> path = ExpandCommandPath(element.required(L"Path"), context.pathFolders());
    if (!path)
        return CommandOutcome::Continue;
    const RegistryKey list = RegistryKey::Open(HKEY_LOCAL_MACHINE, SharedFileList, KEY_ALL_ACCESS,
                                               context.registryView(element.flag(L"RegView64")));
    const std::optional<std::wstring> file = TargetFile(*path);
    // A file reached through a link is not this product's: its count stays as it is.
    if (file && LeadsThroughLink(*file, path->namedFolder)) {
        context.log.list(L"\tPath leads through a link: \"%s\"\n", path->text);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    }
    const ObjectOutcome outcome =
        !file   ? ObjectOutcome::Refused
        : !list ? ObjectOutcome::Failed
                : ReleaseSharedFile(list, *file, path->namedFolder, context.changes(), context.restartNeeded);
    if (outcome == ObjectOutcome::Gone)
        context.log.write(L"\tDeleted shared file: \"%s\"\n", path->text);
    else
        context.log.write(L"\tShared file cannot be deleted: \"%s\"\n", path->text);
    context.reportOutcome(outcome);
    return CommandOutcome::Continue;
}
