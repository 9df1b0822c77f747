#include "app/exit_code.h"

RunOutcome OutcomeOfScriptRun(const ScriptRunFacts& facts)
{
    if (!facts.usable)
        return RunOutcome::ScriptUnusable;
    if (facts.declined)
        return RunOutcome::Declined;
    if (facts.preview)
        return RunOutcome::Previewed;
    if (facts.incomplete)
        return RunOutcome::Incomplete;
    if (facts.productSkipped)
        return RunOutcome::Declined;
    return facts.restartNeeded ? RunOutcome::RestartPending : RunOutcome::Completed;
}

int ExitCodeFor(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Completed:
    case RunOutcome::Previewed:
    case RunOutcome::HelpShown:
    case RunOutcome::CheckClean:
        return 0;
    case RunOutcome::Declined:
        return 1602; // the installer's "user cancelled"
    case RunOutcome::Incomplete:
        return 1603; // the installer's "fatal error during installation"
    case RunOutcome::CheckFound:
        return 2;
    case RunOutcome::RestartPending:
        return 3010;
    case RunOutcome::RestartStarted:
        return 1641;
    case RunOutcome::ScriptUnusable:
    case RunOutcome::NoLog:
        return 1;
    case RunOutcome::InvalidCommandLine:
        return 1639; // the installer's "invalid command line"
    case RunOutcome::NoViewAwareDeletion:
        return -1;
    case RunOutcome::AnotherRunInProgress:
        return 1618;
    }
    return 1;
}
