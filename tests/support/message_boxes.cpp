#include "tests/support/message_boxes.h"

#include <commctrl.h>

#include <algorithm>

namespace {

constexpr int MessageTextId = 0xFFFF;
constexpr int ProgressBarId = 1001;

struct DialogSearch {
    DWORD processId;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectDialog(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<DialogSearch*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t className[64] = {};
    GetClassNameW(window, className, 64);
    if (owner == search->processId && lstrcmpW(className, L"#32770") == 0 && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

struct ButtonSearch {
    std::vector<HWND> buttons;
};

BOOL CALLBACK CollectButton(HWND window, LPARAM parameter)
{
    wchar_t className[32] = {};
    GetClassNameW(window, className, 32);
    if (lstrcmpiW(className, L"Button") == 0)
        reinterpret_cast<ButtonSearch*>(parameter)->buttons.push_back(window);
    return TRUE;
}

} // namespace

std::vector<HWND> DialogWindowsOf(DWORD processId)
{
    DialogSearch search{processId, {}};
    EnumWindows(CollectDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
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

PromptDriver::PromptDriver(DWORD processId, std::vector<int> answers, BeforeAnswer beforeAnswer)
    : processId_(processId), answers_(std::move(answers)), beforeAnswer_(std::move(beforeAnswer))
{
}

void PromptDriver::poll()
{
    // A box that is gone may hand its handle on to the next one.
    answered_.erase(std::remove_if(answered_.begin(), answered_.end(), [](HWND box) { return !IsWindow(box); }),
                    answered_.end());
    for (HWND dialog : DialogWindowsOf(processId_)) {
        if (IsProgressDialog(dialog))
            observeProgress(dialog);
        else if (std::find(answered_.begin(), answered_.end(), dialog) == answered_.end())
            answer(dialog);
    }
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
    int wanted = 0;
    if (nextAnswer_ < answers_.size()) {
        wanted = answers_[nextAnswer_++];
    } else {
        ++unexpected_;
        wanted = GetDlgCtrlID(search.buttons.front());
    }
    const HWND button = GetDlgItem(box, wanted);
    if (button != nullptr) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(box, WM_COMMAND, MAKEWPARAM(wanted, BN_CLICKED), reinterpret_cast<LPARAM>(button),
                            SMTO_ABORTIFHUNG, 5000, &result);
        seen.pressed = wanted;
    }
    answered_.push_back(box);
    prompts_.push_back(seen);
}

void PromptDriver::observeProgress(HWND dialog)
{
    if (dialog != lastProgress_) {
        lastProgress_ = dialog;
        SeenProgressDialog seen;
        seen.caption = WindowText(dialog);
        HWND label = FindWindowExW(dialog, nullptr, L"Static", nullptr);
        seen.label = label != nullptr ? WindowText(label) : std::wstring();
        progress_.push_back(seen);
    }
    DWORD_PTR position = 0;
    if (SendMessageTimeoutW(GetDlgItem(dialog, ProgressBarId), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 1000, &position))
        progress_.back().lastPosition = static_cast<int>(position);
}
