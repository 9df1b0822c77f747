#pragma once
// The run's folder guard: the folders no command deletes, with the identities they are judged by.
// Working it out asks the shell for its folders, lists every profile and opens each protected
// folder there, tens of milliseconds under Wine; started on a thread of its own while the script's
// parser loads, it is ready by the time the first command needs it.
#include "files/path_guard.h"
#include "files/shell_folders.h"

#include <future>
#include <memory>

class RunFolderGuard {
public:
    RunFolderGuard() = default;
    RunFolderGuard(const RunFolderGuard&) = delete;
    RunFolderGuard& operator=(const RunFolderGuard&) = delete;
    // Waits for a guard still being worked out, so that no thread outlives the shell's answers.
    ~RunFolderGuard();

    // Begins working the guard out on a thread of its own. `shell` must outlive this object.
    void start(const ShellFolders& shell);
    // The guard: the one started, once its thread is done, or else worked out now (opening what it
    // judges by when a command first asks). The same one for every later call.
    std::shared_ptr<const GuardedFolders> get(const ShellFolders& shell);

private:
    std::future<std::shared_ptr<const GuardedFolders>> pending_;
    std::shared_ptr<const GuardedFolders> guard_;
};
