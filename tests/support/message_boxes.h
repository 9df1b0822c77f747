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

// A visible top-level window of the process, of any kind.
struct SeenWindow {
    std::wstring className;
    std::wstring caption;
};

// Called with a message box's place in the order and what it shows, before its button is
// pressed: a test acts here as the user would between reading a prompt and answering it.
using BeforeAnswer = std::function<void(std::size_t index, const SeenPrompt& prompt)>;

class PromptDriver {
public:
    // Answers, in order, for the message boxes that appear; a box beyond them is answered with
    // the button that does least (No, Cancel, Abort or OK) and recorded as unexpected. A box
    // that lacks the wanted button fails the test and is answered the same way, so that the run
    // goes on.
    PromptDriver(DWORD processId, std::vector<int> answers, BeforeAnswer beforeAnswer = {});

    // Looks once for new windows, message boxes and the progress dialog; answers what it finds.
    // True when it saw something new (a window, a box, a move of the bar).
    bool poll();

    const std::vector<SeenPrompt>& prompts() const { return prompts_; }
    const std::vector<SeenProgressDialog>& progressDialogs() const { return progress_; }
    const std::vector<SeenWindow>& windows() const { return windows_; }
    int unexpectedPrompts() const { return unexpected_; }
    // True while answers are left for boxes still to come.
    bool expectsPrompts() const { return nextAnswer_ < answers_.size(); }
    // What has been seen and what is still expected, for a failure message.
    std::string describe() const;

private:
    void answer(HWND box);
    bool observeProgress(HWND dialog);

    DWORD processId_;
    std::vector<int> answers_;
    BeforeAnswer beforeAnswer_;
    std::size_t nextAnswer_ = 0;
    std::vector<SeenPrompt> prompts_;
    std::vector<SeenProgressDialog> progress_;
    std::vector<SeenWindow> windows_;
    std::vector<HWND> knownWindows_;
    std::vector<HWND> answered_;
    HWND lastProgress_ = nullptr;
    int unexpected_ = 0;
};

// Visible top-level windows of a process, and those of them that are dialogs (class "#32770").
std::vector<HWND> VisibleWindowsOf(DWORD processId);
std::vector<HWND> DialogWindowsOf(DWORD processId);
bool IsProgressDialog(HWND dialog);
std::wstring WindowText(HWND window);
std::wstring WindowClass(HWND window);
