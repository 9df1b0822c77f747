#pragma once
// The run's folder guard: the folders no command deletes, with the identities they are judged by,
// and the machine's profile list it was worked out from, which the passes in every profile share.
// Working it out asks the shell for its folders, lists every profile and opens each protected
// folder there, tens of milliseconds under Wine; started on a thread of its own while the script's
// parser loads, it is ready by the time the first command needs it.
#include "files/path_guard.h"
#include "files/shell_folders.h"
#include "files/user_profiles.h"
#include "registry/registry_key.h"

#include <future>
#include <memory>

class RunFolderGuard {
public:
    struct WorkedOut {
        std::shared_ptr<const GuardedFolders> guard;
        std::shared_ptr<const ListedProfiles> profiles;
    };

    RunFolderGuard() = default;
    RunFolderGuard(const RunFolderGuard&) = delete;
    RunFolderGuard& operator=(const RunFolderGuard&) = delete;
    // Waits for a guard still being worked out, so that no thread outlives the shell's answers.
    ~RunFolderGuard();

    // Begins working the guard out on a thread of its own, the profile list read in
    // `machineView`. `shell` must outlive this object.
    void start(const ShellFolders& shell, RegistryView machineView);
    // The guard and its profile list: the ones started, once their thread is done, or else worked
    // out now (the guard opening what it judges by when a command first asks). The same for every
    // later call.
    const WorkedOut& get(const ShellFolders& shell, RegistryView machineView);

private:
    std::future<WorkedOut> pending_;
    WorkedOut workedOut_;
};
