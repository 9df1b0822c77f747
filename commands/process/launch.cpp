#include "commands/process/process_commands.h"

#include "base/handles.h"
#include "base/system_library.h"
#include "base/text.h"
#include "commands/process/responsive_wait.h"
#include "commands/shared_files/shared_file_counts.h"
#include "files/path_placeholders.h"
#include "process/program_command_line.h"

#include <optional>
#include <string>
#include <vector>

namespace {

bool FitsCommandLine(const std::wstring& commandLine)
{
    return commandLine.size() <= MaxCommandLineChars;
}

std::optional<std::wstring> CurrentFolder()
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0)
        return std::nullopt;
    std::wstring folder(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, &folder[0]);
    if (length == 0 || length >= needed)
        return std::nullopt;
    folder.resize(length);
    return folder;
}

// Makes the program's own folder current for as long as it lives, so that a relative program
// name in a command line is found beside the program; the previous folder is restored after.
class InOwnFolder {
public:
    InOwnFolder() : previous_(CurrentFolder())
    {
        const std::wstring self = OwnModulePath();
        const std::size_t slash = self.rfind(L'\\');
        if (slash != std::wstring::npos)
            SetCurrentDirectoryW(self.substr(0, slash).c_str());
    }
    ~InOwnFolder()
    {
        if (previous_)
            SetCurrentDirectoryW(previous_->c_str());
    }
    InOwnFolder(const InOwnFolder&) = delete;
    InOwnFolder& operator=(const InOwnFolder&) = delete;

private:
    std::optional<std::wstring> previous_;
};

// regsvr32 by its full path in the system folder: a bare name would be looked for in this
// program's folder and the current folder first, and run with this program's privileges. A
// 32-bit process on 64-bit Windows is redirected to the 32-bit regsvr32 there.
std::optional<std::wstring> Regsvr32Path()
{
    const std::optional<std::wstring> folder = SystemFolder();
    return folder ? std::optional<std::wstring>(*folder + L"regsvr32.exe") : std::nullopt;
}

// Where a program named without a folder is looked for, in this order: the system's own folders
// first, so that a copy planted beside this program (a download folder) is not started in place
// of a system program; never the working folder.
std::vector<std::wstring> BareNameFolders()
{
    std::vector<std::wstring> folders;
    if (const std::optional<std::wstring> system = SystemFolder())
        folders.push_back(*system);
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        folders.emplace_back(windows, length);
    const std::wstring self = OwnModulePath();
    const std::size_t slash = self.rfind(L'\\');
    if (slash != std::wstring::npos)
        folders.push_back(self.substr(0, slash + 1));
    return folders;
}

bool IsExistingFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

CommandOutcome LaunchExeCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring commandLine = element.required(L"CommandLine");
    const bool needWait = element.flag(L"NeedWait");
    const std::optional<std::wstring> expanded =
        ExpandPathPlaceholders(commandLine, context.pathFolders(), MaxCommandLineChars);
    if (!expanded)
        return CommandOutcome::Continue;

    const InOwnFolder ownFolder;
    // Relative names are judged from the program's own folder, where they are started from.
    if (NamesSeveralPrograms(*expanded, IsExistingFile)) {
        context.log.write(L"\tCommand line names more than one program, nothing launched: \"%s\"\n", *expanded);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    }
    const std::optional<std::wstring> unambiguous = UnambiguousCommandLine(*expanded, IsExistingFile);
    if (!unambiguous || !FitsCommandLine(*unambiguous))
        return CommandOutcome::Continue;
    const std::optional<std::wstring> located = WithProgramLookedUp(*unambiguous, BareNameFolders(), IsExistingFile);
    if (!located)
        return CommandOutcome::Continue;
    const std::optional<ProcessHandles> started = context.changes().startProgram(*located);
    if (!started)
        return CommandOutcome::Continue;
    context.log.write(L"\tLaunched executable: \"%s\"\n", *expanded);
    if (needWait) {
        WaitWhileAnswering(started->process.get(), INFINITE);
        context.log.write(L"\tProcess exited.\n");
    }
    return CommandOutcome::Continue;
}

CommandOutcome UnregisterDllCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<std::wstring> path = ExpandPathPlaceholders(element.required(L"DllPath"), context.pathFolders());
    const std::optional<std::wstring> regsvr32 = Regsvr32Path();
    if (!path || !regsvr32)
        return CommandOutcome::Continue;
    // A quote would end the path inside regsvr32's command line and start a second one.
    if (path->find(L'"') != std::wstring::npos) {
        context.log.list(L"\tDll cannot be unregistered: \"%s\"\n", *path);
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    }

    // Other products' classes may be served by the same file while its shared count says they use
    // it, once this product's own reference is released (by RemoveSharedFile, before or after).
    const bool productHolds = context.productRegistered != false;
    if (SharedFilesOf(context).usedByOthers(nullptr, *path, context.changes(), productHolds)) {
        context.log.list(L"\tDll kept registered, shared with other products: \"%s\"\n", *path);
        context.reportOutcome(ObjectOutcome::Kept);
        return CommandOutcome::Continue;
    }
    // The product's own uninstaller has run and took the server and its count with it: nothing is
    // left to unregister. A server missing otherwise is regsvr32's failure, as it may be registered.
    if (context.productRegistered == false && !context.changes().presentAfterRun(*path) &&
        !SharedFilesOf(context).namesPath(*path, context.changes())) {
        context.log.write(L"\tDll cannot be unregistered: \"%s\" (not there)\n", *path);
        context.reportOutcome(ObjectOutcome::NotThere);
        return CommandOutcome::Continue;
    }

    const std::wstring commandLine = FormatText(L"\"%s\" /u /s \"%s\"", {*regsvr32, *path});
    if (!FitsCommandLine(commandLine)) {
        context.reportOutcome(ObjectOutcome::Failed);
        return CommandOutcome::Continue;
    }
    const std::optional<ProcessHandles> started = context.changes().unregisterDll(*path, commandLine);
    if (!started) {
        // A preview starts nothing.
        if (!context.preview)
            context.reportOutcome(ObjectOutcome::Failed);
        return CommandOutcome::Continue;
    }
    // A server whose unregistration hangs or shows a box would hold the run, and the one-run lock,
    // for ever: regsvr32 gets a limit and is ended past it. One that crashes is ended at once.
    if (!WaitForDebuggeeWhileAnswering(started->process.get(), started->processId, context.unregisterTimeLimitMs)) {
        context.changes().endProcess(started->processId, L"regsvr32.exe");
        context.log.write(L"\tDll cannot be unregistered: \"%s\"\n", *path);
        context.reportOutcome(ObjectOutcome::Failed);
        return CommandOutcome::Continue;
    }
    DWORD exitCode = 1;
    if (GetExitCodeProcess(started->process.get(), &exitCode) && exitCode == 0) {
        context.log.write(L"\tUnregistered Dll: \"%s\"\n", *path);
        context.reportOutcome(ObjectOutcome::Gone);
    } else {
        context.log.write(L"\tDll cannot be unregistered: \"%s\"\n", *path);
        context.reportOutcome(ObjectOutcome::Failed);
    }
    return CommandOutcome::Continue;
}
