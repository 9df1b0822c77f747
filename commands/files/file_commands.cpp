#include "commands/files/file_commands.h"

#include "base/text.h"
#include "base/handles.h"
#include "commands/files/file_deletion.h"
#include "commands/files/folder_contents.h"
#include "commands/shared_files/shared_file_counts.h"
#include "files/file_handles.h"
#include "files/path_guard.h"
#include "files/path_placeholders.h"
#include "registry/registry_key.h"

#include <memory>
#include <optional>
#include <string>

namespace {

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

// Keeps the files that other products use by their shared count, each logged so. The lists are
// read now, before any walk.
KeepFile KeepSharedFiles(RunContext& context)
{
    const SharedFileLists& lists = SharedFilesOf(context);
    return [&context, &lists](HANDLE file, const std::wstring& path) {
        if (!lists.usedByOthers(file, path, context.changes()))
            return false;
        context.log.list(L"\t\tKept: shared with other products: \"%s\"\n", path);
        return true;
    };
}

// What RemoveSharedFile did, each with its own log line.
enum class SharedRelease {
    FileDeleted,     // the last reference went, and the file with it
    CountLowered,    // only the count was lowered: others still use the file
    KeptShared,      // not counted in this list, and another list's count keeps the file
    AlreadyReleased, // the product's own uninstaller released its reference: the count is left
    NotThere,        // neither the file nor its count is there
    NotDeleted,      // refused, failed or left for the restart
};

struct ReleaseResult {
    ObjectOutcome outcome;
    SharedRelease release;
};

// Lowers the file's reference count in the list (which may be empty: a list that is not there
// counts nothing), and deletes the file when no other reference remains or when the file is not
// in the list, unless another view's list still counts it. Only a 4-byte REG_DWORD is a count: a
// value of any other type or size, or one that cannot be read, leaves the file and the value as
// they are (Refused). What this run did to the count before counts, also in a preview, which
// leaves it in place. A product whose registration was gone before the run has released its
// reference already, and the count is left as it is.
ReleaseResult ReleaseSharedFile(const RegistryKey& list, const std::wstring& path, std::wstring_view namedFolder,
                                RunContext& context)
{
    MachineChanges& changes = context.changes();
    const KeepFile keepCounted = [&context](HANDLE file, const std::wstring& counted) {
        return SharedFilesOf(context).usedByOthers(file, counted, context.changes());
    };
    const auto deleteFile = [&](SharedRelease whenKept) {
        const ObjectOutcome outcome =
            DeleteFileWhereNamed(path, namedFolder, changes, context.restartNeeded, keepCounted).outcome;
        switch (outcome) {
        case ObjectOutcome::Kept:
            return ReleaseResult{outcome, whenKept};
        case ObjectOutcome::Gone:
            return ReleaseResult{outcome, SharedRelease::FileDeleted};
        case ObjectOutcome::NotThere:
            return ReleaseResult{outcome, SharedRelease::NotThere};
        default:
            return ReleaseResult{outcome, SharedRelease::NotDeleted};
        }
    };

    const std::optional<std::wstring> counted = list ? SharedCountName(list, path) : std::nullopt;
    const SharedCount count = counted ? ReadSharedCount(list, *counted, changes) : SharedCount();
    switch (count.kind) {
    case SharedCount::Kind::Absent:
        return deleteFile(SharedRelease::KeptShared);
    case SharedCount::Kind::NotACount:
        return {ObjectOutcome::Refused, SharedRelease::NotDeleted};
    case SharedCount::Kind::Count:
        break;
    }
    if (context.productRegistered == false)
        return {ObjectOutcome::Kept, SharedRelease::AlreadyReleased};
    if (count.count <= 1) {
        if (changes.deleteValue(list, *counted) != ERROR_SUCCESS)
            return {ObjectOutcome::Failed, SharedRelease::NotDeleted};
        SharedFilesOf(context).noteReleased(list, *counted);
        return deleteFile(SharedRelease::CountLowered);
    }
    if (changes.setSharedCount(list, *counted, count.type, count.count - 1) != ERROR_SUCCESS)
        return {ObjectOutcome::Failed, SharedRelease::NotDeleted};
    SharedFilesOf(context).noteReleased(list, *counted);
    return {ObjectOutcome::Gone, SharedRelease::CountLowered};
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
                            context.changes(), context.log, context.restartNeeded, &judgement.handleName);
}

} // namespace

CommandOutcome DeleteFileCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<CommandPath> path = ExpandCommandPath(element.required(L"Path"), context.pathFolders());
    if (!path)
        return CommandOutcome::Continue;
    const std::optional<std::wstring> file = TargetFile(*path);
    const FileDeletion deletion = file ? DeleteFileWhereNamed(*file, path->namedFolder, context.changes(),
                                                              context.restartNeeded, KeepSharedFiles(context))
                                       : FileDeletion{ObjectOutcome::Refused};
    const ObjectOutcome outcome = deletion.outcome;
    if (deletion.throughLink)
        context.log.list(L"\t\tPath leads through a link: \"%s\"\n", path->text);
    else if (outcome == ObjectOutcome::Gone)
        context.log.write(L"\t\tDeleted File: \"%s\"\n", path->text);
    else if (outcome != ObjectOutcome::Kept) // a kept file has its own line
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
    exceptions.keepFile = KeepSharedFiles(context);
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
    const FolderJudgement judgement = JudgeFolderDeletion(folder, context.folderGuard(), path->namedFolder);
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
    else if (outcome == ObjectOutcome::NotThere) // never there, or deleted by an earlier command
        context.log.write(L"\t\tFolder cannot be deleted: \"%s\" (not there)\n", folder);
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
    const RegistryView view = context.registryView(element.flag(L"RegView64"));
    const RegistryKey list = RegistryKey::Open(HKEY_LOCAL_MACHINE, SharedFileList, KEY_ALL_ACCESS, view);
    // A list that is not there counts nothing; one that is there but cannot be changed fails.
    const bool listUsable = list || !RegistryKey::Open(HKEY_LOCAL_MACHINE, SharedFileList, KEY_READ, view);
    const std::optional<std::wstring> file = TargetFile(*path);
    // A file reached through a link is not this product's: its count stays as it is.
    if (file && LeadsThroughLink(*file, path->namedFolder)) {
        context.log.list(L"\tPath leads through a link: \"%s\"\n", path->text);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    }
    const ReleaseResult result = !file         ? ReleaseResult{ObjectOutcome::Refused, SharedRelease::NotDeleted}
                                 : !listUsable ? ReleaseResult{ObjectOutcome::Failed, SharedRelease::NotDeleted}
                                               : ReleaseSharedFile(list, *file, path->namedFolder, context);
    switch (result.release) {
    case SharedRelease::FileDeleted:
        context.log.write(L"\tDeleted shared file: \"%s\"\n", path->text);
        break;
    case SharedRelease::CountLowered:
        context.log.write(L"\tShared file count lowered: \"%s\"\n", path->text);
        break;
    case SharedRelease::KeptShared:
        context.log.list(L"\tKept: shared with other products: \"%s\"\n", path->text);
        break;
    case SharedRelease::AlreadyReleased:
        context.log.list(L"\tShared count left as it is, the product's uninstaller has released it: \"%s\"\n",
                         path->text);
        break;
    case SharedRelease::NotThere:
        context.log.write(L"\tShared file cannot be deleted: \"%s\" (not there)\n", path->text);
        break;
    case SharedRelease::NotDeleted:
        context.log.write(L"\tShared file cannot be deleted: \"%s\"\n", path->text);
        break;
    }
    context.reportOutcome(result.outcome);
    return CommandOutcome::Continue;
}
