#include "tests/support/message_boxes.h"

#include "tests/support/test_files.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr int MessageTextId = 0xFFFF;
constexpr int ProgressBarId = 1001;

struct WindowSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectVisibleWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

struct ButtonSearch {
    std::vector<HWND> buttons;
};

BOOL CALLBACK CollectButton(HWND window, LPARAM parameter)
{
    if (lstrcmpiW(WindowClass(window).c_str(), L"Button") == 0)
        reinterpret_cast<ButtonSearch*>(parameter)->buttons.push_back(window);
    return TRUE;
}

std::string ButtonName(int id)
{
    switch (id) {
    case IDOK: return "IDOK";
    case IDCANCEL: return "IDCANCEL";
    case IDABORT: return "IDABORT";
    case IDRETRY: return "IDRETRY";
    case IDIGNORE: return "IDIGNORE";
    case IDYES: return "IDYES";
    case IDNO: return "IDNO";
    default: return std::to_string(id);
    }
}

void Prune(std::vector<HWND>& handles)
{
    // A window that is gone may hand its handle on to the next one.
    handles.erase(std::remove_if(handles.begin(), handles.end(), [](HWND window) { return !IsWindow(window); }),
                  handles.end());
}

// The button that does least (no restart, nothing run), for a box the answers do not cover.
int LeastActingButton(HWND box, const std::vector<HWND>& buttons)
{
    for (int id : {IDNO, IDCANCEL, IDABORT, IDOK})
        if (GetDlgItem(box, id) != nullptr)
            return id;
    return GetDlgCtrlID(buttons.front());
}

} // namespace

std::vector<HWND> VisibleWindowsOf(DWORD processId)
{
    WindowSearch search{processId, {}};
    EnumWindows(CollectVisibleWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::vector<HWND> DialogWindowsOf(DWORD processId)
{
    std::vector<HWND> dialogs = VisibleWindowsOf(processId);
    dialogs.erase(std::remove_if(dialogs.begin(), dialogs.end(),
                                 [](HWND window) { return WindowClass(window) != L"#32770"; }),
                  dialogs.end());
    return dialogs;
}

bool IsProgressDialog(HWND dialog)
{
    return GetDlgItem(dialog, ProgressBarId) != nullptr;
}

std::wstring WindowText(HWND window)
{
    wchar_t text[4096] = {};
    GetWindowTextW(window, text, 4096);
    return text;
}

std::wstring WindowClass(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

PromptDriver::PromptDriver(DWORD processId, std::vector<int> answers, BeforeAnswer beforeAnswer)
    : processId_(processId), answers_(std::move(answers)), beforeAnswer_(std::move(beforeAnswer))
{
}

bool PromptDriver::poll()
{
    Prune(answered_);
    Prune(knownWindows_);
    bool sawSomething = false;
    for (HWND window : VisibleWindowsOf(processId_)) {
        if (std::find(knownWindows_.begin(), knownWindows_.end(), window) != knownWindows_.end())
            continue;
        knownWindows_.push_back(window);
        windows_.push_back({WindowClass(window), WindowText(window)});
        sawSomething = true;
    }
    for (HWND dialog : DialogWindowsOf(processId_)) {
        if (IsProgressDialog(dialog)) {
            sawSomething = observeProgress(dialog) || sawSomething;
        } else if (std::find(answered_.begin(), answered_.end(), dialog) == answered_.end()) {
            answer(dialog);
            sawSomething = true;
        }
    }
    return sawSomething;
}

void PromptDriver::answer(HWND box)
{
    ButtonSearch search;
    EnumChildWindows(box, CollectButton, reinterpret_cast<LPARAM>(&search));
    if (search.buttons.empty())
        return; // still being built

    SeenPrompt seen;
    seen.caption = WindowText(box);
    wchar_t text[4096] = {};
    GetDlgItemTextW(box, MessageTextId, text, 4096);
    seen.text = text;

    if (beforeAnswer_)
        beforeAnswer_(prompts_.size(), seen);
    const int fallback = LeastActingButton(box, search.buttons);
    int wanted = fallback;
    if (nextAnswer_ < answers_.size()) {
        wanted = answers_[nextAnswer_++];
        if (GetDlgItem(box, wanted) == nullptr) {
            ADD_FAILURE() << "prompt " << prompts_.size() + 1 << " (\"" << ToUtf8(seen.caption) << "\": \""
                          << ToUtf8(seen.text) << "\") has no button " << ButtonName(wanted)
                          << "; it is answered with " << ButtonName(fallback);
            wanted = fallback;
        }
    } else {
        ++unexpected_;
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutW(box, WM_COMMAND, MAKEWPARAM(wanted, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, wanted)),
                        SMTO_ABORTIFHUNG, 5000, &result);
    seen.pressed = wanted;
    answered_.push_back(box);
    prompts_.push_back(seen);
}

bool PromptDriver::observeProgress(HWND dialog)
{
    bool changed = false;
    if (dialog != lastProgress_) {
        lastProgress_ = dialog;
        SeenProgressDialog seen;
        seen.caption = WindowText(dialog);
        HWND label = FindWindowExW(dialog, nullptr, L"Static", nullptr);
        seen.label = label != nullptr ? WindowText(label) : std::wstring();
        progress_.push_back(seen);
        changed = true;
    }
    DWORD_PTR position = 0;
    if (SendMessageTimeoutW(GetDlgItem(dialog, ProgressBarId), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position) &&
        progress_.back().lastPosition != static_cast<int>(position)) {
        progress_.back().lastPosition = static_cast<int>(position);
        changed = true;
    }
    return changed;
}

std::string PromptDriver::describe() const
{
    std::string text = std::to_string(prompts_.size()) + " prompt(s) answered";
    for (const SeenPrompt& prompt : prompts_)
        text += "\n  \"" + ToUtf8(prompt.caption) + "\": \"" + ToUtf8(prompt.text) + "\" -> " + ButtonName(prompt.pressed);
    text += "\nanswers still expected:";
    for (std::size_t i = nextAnswer_; i < answers_.size(); ++i)
        text += " " + ButtonName(answers_[i]);
    text += "\nwindows open now:";
    const std::vector<HWND> open = VisibleWindowsOf(processId_);
    if (open.empty())
        text += " none";
    for (HWND window : open)
        text += "\n  " + ToUtf8(WindowClass(window)) + " \"" + ToUtf8(WindowText(window)) + "\"";
    return text;
}
