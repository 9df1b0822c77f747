#include "files/run_folder_guard.h"

#include <system_error>

namespace {

RunFolderGuard::WorkedOut WorkOut(const ShellFolders& shell, RegistryView machineView, bool openNow)
{
    auto profiles = std::make_shared<const ListedProfiles>(ReadListedProfiles(machineView));
    auto guard = std::make_shared<GuardedFolders>(GuardedFoldersForRun(shell, *profiles));
    if (openNow)
        guard->identities();
    return {std::move(guard), std::move(profiles)};
}

} // namespace

RunFolderGuard::~RunFolderGuard()
{
    if (pending_.valid())
        pending_.wait();
}

void RunFolderGuard::start(const ShellFolders& shell, RegistryView machineView)
{
    if (workedOut_.guard || pending_.valid())
        return;
    try {
        // On its own thread the guard opens what it judges by at once, as the first command that
        // needs it will ask.
        pending_ = std::async(std::launch::async, WorkOut, std::cref(shell), machineView, true);
    } catch (const std::system_error&) {
        // No thread to be had: the first command that needs the guard works it out.
    }
}

const RunFolderGuard::WorkedOut& RunFolderGuard::get(const ShellFolders& shell, RegistryView machineView)
{
    if (!workedOut_.guard)
        workedOut_ = pending_.valid() ? pending_.get() : WorkOut(shell, machineView, false);
    return workedOut_;
}
