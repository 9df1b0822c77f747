#pragma once
// How a run ended, and the process exit code a deployment tool or a calling script reads for it.
// Every exit of the program goes through ExitCodeFor.

enum class RunOutcome {
    Completed,            // the script ran and nothing waits for a restart
    Previewed,            // the script ran as a preview: nothing was changed
    Declined,             // the user answered No to the confirmation
    RestartPending,       // deletions wait for a restart that has not been started
    RestartStarted,       // the user accepted the restart offer and the restart began
    ScriptUnusable,       // the script could not be loaded or is not a removal script
    NoViewAwareDeletion,  // a 32-bit process on 64-bit Windows without RegDeleteKeyExW
    AnotherRunInProgress, // another instance of the tool is running
    HelpShown,            // /?: the help was shown and nothing else done
    CheckClean,           // /check found nothing
    CheckFound,           // /check found something (an unusable script is ScriptUnusable)
};

// 0, 3010 (restart required), 1641 (restart started), 1, -1 or 1618 (another run in progress);
// /check: 0, 2 (findings) or 1.
int ExitCodeFor(RunOutcome outcome);
