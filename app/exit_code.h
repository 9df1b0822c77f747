#pragma once
// How a run ended, and the process exit code a deployment tool or a calling script reads for it.
// Every exit of the program goes through ExitCodeFor; what a finished script run ends with is
// decided in one place, OutcomeOfScriptRun, in the order README's exit-code table gives.

enum class RunOutcome {
    Completed,            // the script ran, everything it names is gone, nothing waits for a restart
    Previewed,            // the script ran as a preview: nothing was changed
    Declined,             // the user answered No to the confirmation, or skipped a product
    Incomplete,           // something the script names failed or was refused
    RestartPending,       // deletions wait for a restart that has not been started
    RestartStarted,       // the user accepted the restart offer and the restart began
    ScriptUnusable,       // the script could not be loaded or is not a removal script
    NoLog,                // no log could be written anywhere, so nothing was done
    InvalidCommandLine,   // an argument that is no switch of the tool: nothing was done
    NoViewAwareDeletion,  // a 32-bit process on 64-bit Windows without RegDeleteKeyExW
    AnotherRunInProgress, // another instance of the tool is running
    HelpShown,            // /?: the help was shown and nothing else done
    CheckClean,           // /check found nothing
    CheckFound,           // /check found something (an unusable script is ScriptUnusable)
};

// What a script run left behind, as the run sequence knows it at the end.
struct ScriptRunFacts {
    bool usable = true;         // the script loaded and is a removal script
    bool declined = false;      // the confirmation was answered No
    bool preview = false;
    bool incomplete = false;    // something failed or was refused
    bool productSkipped = false; // Abort at the running-application prompt
    bool restartNeeded = false;
};

// The first that holds: unusable, declined, preview, incomplete (1603), skipped (1602), restart
// pending (3010), completed. A restart started later turns RestartPending into RestartStarted.
RunOutcome OutcomeOfScriptRun(const ScriptRunFacts& facts);

// 0, 1603, 1602, 3010, 1641 (restart started), 1, 1639 (invalid command line), -1 or 1618
// (another run in progress); /check: 0, 2 (findings) or 1.
int ExitCodeFor(RunOutcome outcome);
