#include "app/run_sequence.h"

#include "app/exit_code.h"
#include "app/run_lock.h"
#include "app/switches.h"
#include "base/com.h"
#include "base/system_library.h"
#include "base/text.h"
#include "changes/backup_changes.h"
#include "changes/preview_changes.h"
#include "interpreter/interpreter.h"
#include "interpreter/script_check.h"
#include "restore/backup_restore.h"
#include "script/script_text_hint.h"
#include "ui/prompts.h"
#include "ui/resource_ids.h"
#include "ui/resource_strings.h"

#include <shellapi.h>

namespace {

using ShellExecuteExFunction = BOOL(WINAPI*)(SHELLEXECUTEINFOW* info);

void OpenInViewer(const std::wstring& path, bool quiet)
{
    OnDemandSystemLibrary shell(L"shell32.dll");
    const auto shellExecuteEx = shell.function<ShellExecuteExFunction>("ShellExecuteExW");
    if (shellExecuteEx == nullptr)
        return;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    // Unattended, a missing viewer must not stop the run with the shell's error box. The call
    // completes before it returns, as the shell's library is let go of after it.
    info.fMask = SEE_MASK_NOASYNC | (quiet ? SEE_MASK_FLAG_NO_UI : 0);
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    shellExecuteEx(&info);
}

RunOutcome OutcomeOf(HRESULT scriptResult, const RunContext& context)
{
    ScriptRunFacts facts;
    facts.usable = scriptResult != ScriptUnusable;
    facts.declined = scriptResult == ScriptDeclined;
    facts.preview = context.preview;
    facts.incomplete = context.report.incomplete() || context.changes().refusedChanges();
    facts.productSkipped = context.productSkipped;
    facts.restartNeeded = context.restartNeeded;
    return OutcomeOfScriptRun(facts);
}

// A closing message that names the log.
void ShowClosingMessage(RunContext& context, UINT id)
{
    ShowPrompt(context, FormatText(LoadResourceString(context.instance, id), {context.log.path()}),
               MB_OK | MB_SYSTEMMODAL);
}

// The closing message; the outcome changes only when the user accepts the restart offer and
// the restart begins.
RunOutcome ShowClosingPrompt(RunOutcome outcome, RunContext& context)
{
    switch (outcome) {
    case RunOutcome::RestartPending:
        if (ShowStringPrompt(context, IDS_RESTART_OFFER, MB_YESNO | MB_SYSTEMMODAL) == IDYES &&
            context.changes().restartSystem())
            return RunOutcome::RestartStarted;
        break;
    case RunOutcome::Completed:
        ShowClosingMessage(context, IDS_REMOVAL_COMPLETE);
        break;
    case RunOutcome::Incomplete:
        ShowClosingMessage(context, IDS_REMOVAL_INCOMPLETE);
        break;
    case RunOutcome::Declined:
        // A declined confirmation needs no message; a skipped product left the removal incomplete.
        if (context.productSkipped)
            ShowClosingMessage(context, IDS_REMOVAL_INCOMPLETE);
        break;
    case RunOutcome::Previewed:
        ShowClosingMessage(context, IDS_PREVIEW_COMPLETE);
        break;
    case RunOutcome::ScriptUnusable:
        ShowClosingMessage(context, IDS_SCRIPT_ERROR);
        break;
    default:
        break;
    }
    return outcome;
}

// A preview or a backup run replaces the real changes once the log is open.
void UseRequestedChanges(RunContext& context, const std::wstring& toolPath)
{
    if (context.preview) {
        context.log.write(L"Preview: nothing is changed; under each command are the objects a real run would change\n");
        context.changesInUse = std::make_unique<PreviewChanges>(context.log, context.runningUnderWow64);
    } else if (context.backup) {
        context.changesInUse = std::make_unique<BackupChanges>(std::move(context.changesInUse), context.log,
                                                               context.log.path(), toolPath);
    }
}

// The help is longer than a prompt's buffer.
constexpr std::size_t HelpTextChars = 4096;

void ShowCheckSummary(const ScriptCheckResult& checked, const RunContext& context)
{
    const std::wstring& logPath = context.log.path();
    const UINT id = !checked.usable ? IDS_CHECK_UNUSABLE : checked.findings == 0 ? IDS_CHECK_CLEAN : IDS_CHECK_FINDINGS;
    const std::wstring pattern = LoadResourceString(context.instance, id);
    const std::wstring text = checked.findings == 0 && checked.usable
                                  ? FormatText(pattern, {logPath})
                                  : FormatText(pattern, {std::to_wstring(checked.findings), logPath});
    ShowPrompt(context, text, MB_OK | MB_SYSTEMMODAL);
}

RunOutcome OutcomeOf(const ScriptCheckResult& checked)
{
    if (!checked.usable)
        return RunOutcome::ScriptUnusable;
    return checked.findings == 0 ? RunOutcome::CheckClean : RunOutcome::CheckFound;
}

} // namespace

int RunApplication(const StartupArguments& arguments, Platform& platform)
{
    const Switches switches = ParseSwitches(arguments.commandLine);
    RunContext context;
    context.instance = arguments.instance;
    context.quiet = switches.quiet;
    context.showLog = switches.showLog;
    context.preview = switches.preview;
    context.backup = switches.backup && !context.preview; // a preview deletes nothing
    context.allUsers = switches.allUsers;
    context.caption = CaptionFor(context.instance, L"");
    context.changesInUse = std::make_unique<SystemChanges>(&platform);
    const bool check = switches.check;

    if (switches.invalid || switches.help) {
        std::wstring text = LoadResourceString(context.instance, IDS_HELP, HelpTextChars);
        if (switches.invalid)
            text = FormatText(LoadResourceString(context.instance, IDS_UNKNOWN_SWITCH), {switches.unknown}) + text;
        ShowOnConsoleOrPrompt(context, text, MB_OK);
        return ExitCodeFor(switches.invalid ? RunOutcome::InvalidCommandLine : RunOutcome::HelpShown);
    }

    // Taken before anything else is touched, the log included.
    const RunLock lock(arguments.runScope);
    if (lock.anotherRunInProgress()) {
        if (!context.quiet)
            ShowStringPrompt(context, IDS_ANOTHER_RUN, MB_OK);
        return ExitCodeFor(RunOutcome::AnotherRunInProgress);
    }

    // A check changes nothing, so the warning about what a limited user cannot remove does not apply.
    if (!check && !platform.isUserAnAdmin())
        ShowStringPrompt(context, IDS_LIMITED_USER, MB_OK);

    // Taken before any command runs, while every caller waits for this run.
    context.callers = CallerChain::OfThisProcess();
    context.runningUnderWow64 = platform.isRunningUnderWow64();
    context.regDeleteKeyEx = platform.findRegDeleteKeyEx();
    if (context.runningUnderWow64 && context.regDeleteKeyEx == nullptr)
        return ExitCodeFor(RunOutcome::NoViewAwareDeletion);

    // The folder guard takes tens of milliseconds of the shell's and the file system's answers.
    // When the script may delete a folder, or the run works in every profile, it is worked out on a
    // thread of its own while the parser loads.
    const std::wstring scriptPath = ScriptPathFor(arguments.modulePath);
    if (!switches.restore && (context.allUsers || ScriptTextMayHoldElement(scriptPath, "DeleteFolder")))
        context.runFolderGuard.start(context.shellFolders, context.registryView(true));

    // No run goes unrecorded: without a log anywhere, nothing is done.
    if (!context.log.openFirst(RunLogPlaces(arguments.modulePath))) {
        if (!context.quiet)
            ShowStringPrompt(context, IDS_NO_LOG, MB_OK | MB_ICONERROR);
        return ExitCodeFor(RunOutcome::NoLog);
    }

    HRESULT scriptResult = ScriptUnusable;
    ScriptCheckResult checked;
    {
        // The parser's library by its full path, before COM is asked for the parser: a registered
        // server that imports it by name then gets this copy, and the libraries it imports in turn
        // come from the system folder too. Loaded before the apartment is entered (and so
        // kept until it is left): a folder guard worked out meanwhile is ready sooner than when
        // the library loads after the apartment's start (by about 4 ms under Wine).
        const UniqueLibrary parser = LoadSystemLibrary(L"msxml3.dll");
        const ComApartment com;
        if (check) {
            checked = CheckScript(scriptPath, context);
        } else if (switches.restore) {
            RestoreBackup(switches.restoreFolder, context);
            scriptResult = ScriptRan;
        } else {
            UseRequestedChanges(context, arguments.modulePath);
            scriptResult = RunScript(scriptPath, context);
        }
        context.log.close();
        context.changes().endRun();
    }

    if (context.showLog)
        OpenInViewer(context.log.path(), context.quiet);
    if (check) {
        if (!context.quiet)
            ShowCheckSummary(checked, context);
        return ExitCodeFor(OutcomeOf(checked));
    }
    RunOutcome outcome = OutcomeOf(scriptResult, context);
    if (!context.quiet)
        outcome = ShowClosingPrompt(outcome, context);
    return ExitCodeFor(outcome);
}

std::wstring ScriptPathFor(const std::wstring& modulePath)
{
    std::wstring path = modulePath;
    const std::size_t dot = path.rfind(L'.');
    if (dot != std::wstring::npos)
        path.replace(dot, std::wstring::npos, L".xml");
    return path.size() < MAX_PATH ? path : std::wstring();
}
