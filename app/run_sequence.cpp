#include "app/run_sequence.h"

#include "app/com.h"
#include "app/exit_code.h"
#include "app/prompts.h"
#include "app/resource_ids.h"
#include "app/resource_strings.h"
#include "script/interpreter.h"

#include <shellapi.h>

namespace {

bool HasSwitch(const std::wstring& commandLine, const wchar_t* name)
{
    // A plain substring test: "/q" inside another argument counts, "/Q" does not.
    return commandLine.find(name) != std::wstring::npos;
}

void OpenInViewer(const std::wstring& path)
{
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.lpVerb = L"open";
    info.lpFile = path.c_str();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&info);
}

RunOutcome OutcomeOf(HRESULT scriptResult, const RunContext& context)
{
    if (scriptResult == ScriptUnusable)
        return RunOutcome::ScriptUnusable;
    if (scriptResult == ScriptDeclined)
        return RunOutcome::Declined;
    return context.restartNeeded ? RunOutcome::RestartPending : RunOutcome::Completed;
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
        ShowStringPrompt(context, IDS_REMOVAL_COMPLETE, MB_OK | MB_SYSTEMMODAL);
        break;
    case RunOutcome::ScriptUnusable:
        ShowStringPrompt(context, IDS_SCRIPT_ERROR, MB_OK | MB_SYSTEMMODAL);
        break;
    default:
        break;
    }
    return outcome;
}

} // namespace

int RunApplication(const StartupArguments& arguments, Platform& platform)
{
    RunContext context;
    context.instance = arguments.instance;
    context.quiet = HasSwitch(arguments.commandLine, L"/q");
    context.showLog = HasSwitch(arguments.commandLine, L"/l");
    context.caption = CaptionFor(context.instance, L"");
    context.changesInUse = std::make_unique<SystemChanges>(&platform);

    if (!platform.isUserAnAdmin())
        ShowStringPrompt(context, IDS_LIMITED_USER, MB_OK);

    context.runningUnderWow64 = platform.isRunningUnderWow64();
    context.regDeleteKeyEx = platform.findRegDeleteKeyEx();
    if (context.runningUnderWow64 && context.regDeleteKeyEx == nullptr)
        return ExitCodeFor(RunOutcome::NoViewAwareDeletion);

    HRESULT scriptResult = ScriptUnusable;
    {
        ComApartment com;
        context.log.open(RunLogPath());
        scriptResult = RunScript(ScriptPathFor(arguments.modulePath), context);
        context.log.close();
    }

    if (context.showLog && !context.log.path().empty())
        OpenInViewer(context.log.path());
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

std::wstring OwnModulePath()
{
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::wstring(path, length);
}
