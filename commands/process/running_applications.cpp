#include "commands/process/process_commands.h"

#include "process/process_protection.h"
#include "ui/prompts.h"
#include "ui/resource_ids.h"
#include "ui/resource_strings.h"

#include <string>
#include <vector>

namespace {

struct WatchedApplication {
    const wchar_t* flag;
    std::vector<const wchar_t*> windowClasses; // main-window classes, tried in order
    UINT promptLine;
};

const WatchedApplication WatchedApplications[] = {
    {L"Word", {L"OpusApp"}, IDS_APP_WORD},
    {L"Excel", {L"XLMAIN"}, IDS_APP_EXCEL},
    {L"PowerPoint", {L"PP97FrameClass", L"PP9FrameClass", L"PP10FrameClass", L"PP11FrameClass"}, IDS_APP_POWERPOINT},
    {L"Outlook", {L"rctrl_renwnd32"}, IDS_APP_OUTLOOK},
    {L"InternetExplorer", {L"IEFrame"}, IDS_APP_INTERNET_EXPLORER},
    {L"WordPerfect",
     {L"WordPerfect.9.32", L"WordPerfect.10.00", L"WordPerfect.11.00", L"WordPerfect.12.00", L"WordPerfect.13.00"},
     IDS_APP_WORDPERFECT},
};

bool IsRunning(const WatchedApplication& application)
{
    for (const wchar_t* windowClass : application.windowClasses)
        if (FindApplicationWindow(windowClass, nullptr) != nullptr)
            return true;
    return false;
}

// An application's prompt line without its line break, as the preview names it.
std::wstring PromptLineName(HINSTANCE instance, UINT promptLine)
{
    std::wstring line = LoadResourceString(instance, promptLine);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r'))
        line.pop_back();
    return line;
}

// The prompt naming every selected application that runs, or empty when none does.
std::wstring RunningApplicationsPrompt(const std::vector<const WatchedApplication*>& selected, HINSTANCE instance)
{
    std::wstring lines;
    for (const WatchedApplication* application : selected)
        if (IsRunning(*application))
            lines += LoadResourceString(instance, application->promptLine);
    if (lines.empty())
        return {};
    return LoadResourceString(instance, IDS_RUNNING_APPS_HEADER) + lines;
}

} // namespace

CommandOutcome CheckAppRunningCommand(const ScriptElement& element, RunContext& context)
{
    if (context.quiet)
        return CommandOutcome::Continue;

    std::vector<const WatchedApplication*> selected;
    for (const WatchedApplication& application : WatchedApplications)
        if (element.flag(application.flag))
            selected.push_back(&application);

    // A preview names the applications the user would be asked to close, and asks nothing.
    if (context.preview) {
        for (const WatchedApplication* application : selected)
            if (IsRunning(*application))
                context.log.list(L"\tWould ask to close: %s\n", PromptLineName(context.instance, application->promptLine));
        return CommandOutcome::Continue;
    }

    for (;;) {
        const std::wstring prompt = RunningApplicationsPrompt(selected, context.instance);
        if (prompt.empty())
            return CommandOutcome::Continue;
        switch (ShowPrompt(context, prompt, MB_ABORTRETRYIGNORE | MB_SETFOREGROUND)) {
        case IDRETRY:
            continue;
        case IDABORT:
            return CommandOutcome::AbortProduct;
        default: // Ignore, or a box that could not be shown
            return CommandOutcome::Continue;
        }
    }
}
