#pragma once
// The process-wide values of one run: filled by the start-up sequence and the interpreter,
// read by the commands. Only restartNeeded flows back from the commands to the entry point.
#include "changes/machine_changes.h"
#include "changes/system_changes.h"
#include "files/path_placeholders.h"
#include "files/run_folder_guard.h"
#include "log/run_log.h"
#include "process/caller_chain.h"
#include "registry/registry_key.h"

#include <windows.h>

#include <memory>
#include <optional>
#include <string>

class SharedFileLists;

// Another user's profile, while the per-user parts of the commands run again in it ("/allusers").
struct OtherUser {
    std::wstring folder;       // the profile folder, as the log names it
    const UserHiveRoots* hive; // what HKEY_CURRENT_USER means
    ProfileFolders folders;    // what the per-user placeholders mean
};

// What became of one object a command acted on. The run's exit code is made from these: an object
// that failed or was refused makes the removal incomplete.
enum class ObjectOutcome {
    Gone,     // deleted, ended, unregistered now
    NotThere, // there was nothing to act on
    Deferred, // left for deletion at the next restart
    Kept,     // kept on purpose (an exception of the script)
    Failed,   // tried, and it is still there
    Refused,  // a guard refused it
};

class RunReport {
public:
    void add(ObjectOutcome outcome) { ++counts_[static_cast<int>(outcome)]; }
    int count(ObjectOutcome outcome) const { return counts_[static_cast<int>(outcome)]; }
    // Something the script names failed or was refused.
    bool incomplete() const { return count(ObjectOutcome::Failed) + count(ObjectOutcome::Refused) > 0; }

private:
    int counts_[static_cast<int>(ObjectOutcome::Refused) + 1] = {};
};

struct RunContext {
    HINSTANCE instance = nullptr;
    bool quiet = false;   // "/q": no confirmation, progress dialog or closing prompt
    bool showLog = false; // "/l": open the log when the run ends
    bool preview = false; // "/preview": change nothing, list what a real run would change
    bool backup = false;  // "/backup": save the registry data each deletion removes first
    bool allUsers = false; // "/allusers": the per-user parts once more for every other user profile
    bool runningUnderWow64 = false;
    RegDeleteKeyExFunction regDeleteKeyEx = nullptr; // present whenever runningUnderWow64 is
    std::wstring caption;                            // title of every prompt, 255 characters at most
    RunLog log;
    // The shell's folders, each asked once a run: the placeholders, the guard and every profile use them.
    ShellFolders shellFolders;
    // The run's folder guard (the machine's and every profile's protected folders), worked out
    // ahead while the parser loads when the script may need it, else by the first command that does.
    RunFolderGuard runFolderGuard;
    std::wstring installPath; // the current product's install folder, ending with "\", or empty
    // Whether the current product's uninstall entry and install-path value (those it names) were
    // all there when its commands began (false: its own uninstaller has run, whole or in part);
    // empty when the Product names neither.
    std::optional<bool> productRegistered;
    bool restartNeeded = false;
    RunReport report;            // every command's outcomes
    bool productSkipped = false; // the user chose Abort at the running-application prompt
    // The processes that started this run (a deployment agent, a setup program): no command ends them.
    CallerChain callers;
    // How long regsvr32 may take to unregister one DLL before it is ended.
    DWORD unregisterTimeLimitMs = 2 * 60 * 1000;
    // Every change to the machine goes through this one; a real run's unless replaced.
    std::unique_ptr<MachineChanges> changesInUse = std::make_unique<SystemChanges>();
    // The folders no command deletes in the profile the commands work in (folderGuard).
    std::shared_ptr<const GuardedFolders> guardedFolders;
    // The machine's shared-file lists, read by the first command that asks.
    std::shared_ptr<SharedFileLists> sharedFiles;
    // The profile the commands work in when it is not the tool's own user's; null otherwise.
    const OtherUser* otherUser = nullptr;

    MachineChanges& changes() const { return *changesInUse; }
    // The run's folder guard and the machine's profile list it was worked out from, read in the
    // 64-bit view where there is one.
    const RunFolderGuard::WorkedOut& runGuard() { return runFolderGuard.get(shellFolders, registryView(true)); }
    // The folders no command deletes in the profile the commands work in: the run's guard unless a
    // pass in another profile has put its own in place.
    const GuardedFolders& folderGuard()
    {
        if (!guardedFolders)
            guardedFolders = runGuard().guard;
        return *guardedFolders;
    }
    void reportOutcome(ObjectOutcome outcome) { report.add(outcome); }

    // The one rule on registry views: the 64-bit view is used only when the script asks for it
    // and the process is a 32-bit one on 64-bit Windows.
    bool uses64BitView(bool requested) const { return requested && runningUnderWow64; }
    // In another user's profile, HKEY_CURRENT_USER in that view is the user's hive.
    RegistryView registryView(bool requested64) const
    {
        const RegistryView view =
            uses64BitView(requested64) ? RegistryView::SixtyFourBit(regDeleteKeyEx) : RegistryView();
        return view.forUser(otherUser != nullptr ? otherUser->hive : nullptr);
    }
    // What the placeholders of a command's paths stand for in the profile the commands work in.
    PathFolders pathFolders() const
    {
        return PathFolders(shellFolders, installPath, otherUser != nullptr ? &otherUser->folders : nullptr);
    }
};
