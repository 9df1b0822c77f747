#include "commands/process/process_commands.h"

#include "base/handles.h"
#include "commands/process/responsive_wait.h"
#include "process/process_protection.h"

#include <optional>
#include <string>

namespace {

constexpr DWORD CloseWaitMs = 10000;

const wchar_t* OrNone(const std::optional<std::wstring>& text)
{
    return text ? text->c_str() : nullptr;
}

// An empty text matches only windows without one (an untitled system window): it counts as absent.
std::optional<std::wstring> NonEmptyAttribute(const ScriptElement& element, const wchar_t* name)
{
    std::optional<std::wstring> text = element.attribute(name);
    if (text && text->empty())
        return std::nullopt;
    return text;
}

} // namespace

CommandOutcome CloseAppCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<std::wstring> windowClass = NonEmptyAttribute(element, L"WndClassName");
    const std::optional<std::wstring> title = NonEmptyAttribute(element, L"WndTitle");
    if (!windowClass && !title)
        return CommandOutcome::Continue;

    const HWND window = FindApplicationWindow(OrNone(windowClass), OrNone(title));
    if (window == nullptr)
        return CommandOutcome::Continue;
    context.log.write(L"\tFound window (Class: \"%s\", Title: \"%s\")\n", windowClass.value_or(L"-"),
                      title.value_or(L"-"));

    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId == 0)
        return CommandOutcome::Continue;
    const UniqueHandle process(
        OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process)
        return CommandOutcome::Continue;
    // Judged by the process this command would close: a program that started the tool waits for it.
    if (context.callers.includes(process.get())) {
        context.log.list(L"\tWindow of the process that started the tool cannot be closed\n");
        context.reportOutcome(ObjectOutcome::Refused);
        return CommandOutcome::Continue;
    }

    if (!context.changes().postClose(window))
        return CommandOutcome::Continue;
    context.log.write(L"\tClose message posted\n");
    if (WaitWhileAnswering(process.get(), CloseWaitMs) == WAIT_OBJECT_0) {
        context.reportOutcome(ObjectOutcome::Gone);
        return CommandOutcome::Continue;
    }

    context.log.write(L"\tCannot close the application\n");
    if (context.changes().endProcess(processId, title.value_or(windowClass.value_or(L"")))) {
        context.log.write(L"\tApplication killed\n");
        context.reportOutcome(ObjectOutcome::Gone);
    } else {
        context.reportOutcome(ObjectOutcome::Failed);
    }
    return CommandOutcome::Continue;
}
