#include "app/exit_code.h"

int ExitCodeFor(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Completed:
    case RunOutcome::Previewed:
    case RunOutcome::Declined:
    case RunOutcome::HelpShown:
    case RunOutcome::CheckClean:
        return 0;
    case RunOutcome::CheckFound:
        return 2;
    case RunOutcome::RestartPending:
        return 3010;
    case RunOutcome::RestartStarted:
        return 1641;
    case RunOutcome::ScriptUnusable:
        return 1;
    case RunOutcome::NoViewAwareDeletion:
        return -1;
    case RunOutcome::AnotherRunInProgress:
        return 1618;
    }
    return 1;
}
