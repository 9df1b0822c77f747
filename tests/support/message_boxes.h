#pragma once
// Finds the message boxes and the progress dialog that a process shows, reads them and presses
// buttons, as a user would.
#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

struct SeenPrompt {
    std::wstring caption;
    std::wstring text;
    int pressed = 0; // the button pressed (IDYES, IDNO, ...), 0 when none could be
};

struct SeenProgressDialog {
    std::wstring caption;
    std::wstring label;    // the static text
    int lastPosition = -1; // the bar's last position seen
};

// Called with a message box's place in the order and what it shows, before its button is
// pressed: a test acts here as the user would between reading a prompt and answering it.
using BeforeAnswer = std::function<void(std::size_t index, const SeenPrompt& prompt)>;

class PromptDriver {
public:
    // Answers, in order, for the message boxes that appear; a box beyond them is answered with
    // its first button and recorded as unexpected.
    PromptDriver(DWORD processId, std::vector<int> answers, BeforeAnswer beforeAnswer = {});

    // Looks once for a new message box or the progress dialog; answers what it finds.
    void poll();

    const std::vector<SeenPrompt>& prompts() const { return prompts_; }
    const std::vector<SeenProgressDialog>& progressDialogs() const { return progress_; }
    int unexpectedPrompts() const { return unexpected_; }

private:
    void answer(HWND box);
    void observeProgress(HWND dialog);

    DWORD processId_;
    std::vector<int> answers_;
    BeforeAnswer beforeAnswer_;
    std::size_t nextAnswer_ = 0;
    std::vector<SeenPrompt> prompts_;
    std::vector<SeenProgressDialog> progress_;
    std::vector<HWND> answered_;
    HWND lastProgress_ = nullptr;
    int unexpected_ = 0;
};

// Top-level dialog windows (class "#32770") of a process.
std::vector<HWND> DialogWindowsOf(DWORD processId);
bool IsProgressDialog(HWND dialog);
std::wstring WindowText(HWND window);
