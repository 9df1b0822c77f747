#include "files/run_folder_guard.h"

#include "files/user_profiles.h"

#include <system_error>

namespace {

// On its own thread the guard opens what it judges by at once, as the first command that needs
// it will ask; worked out when first needed, it opens those only when a command asks.
std::shared_ptr<const GuardedFolders> WorkOutAhead(const ShellFolders& shell)
{
    auto guard = std::make_shared<GuardedFolders>(GuardedFoldersForRun(shell));
    guard->identities();
    return guard;
}

} // namespace

RunFolderGuard::~RunFolderGuard()
{
    if (pending_.valid())
        pending_.wait();
}

void RunFolderGuard::start(const ShellFolders& shell)
{
    if (guard_ || pending_.valid())
        return;
    try {
        pending_ = std::async(std::launch::async, WorkOutAhead, std::cref(shell));
    } catch (const std::system_error&) {
        // No thread to be had: the first command that needs the guard works it out.
    }
}

std::shared_ptr<const GuardedFolders> RunFolderGuard::get(const ShellFolders& shell)
{
    if (!guard_)
        guard_ = pending_.valid() ? pending_.get() : std::make_shared<const GuardedFolders>(GuardedFoldersForRun(shell));
    return guard_;
}
