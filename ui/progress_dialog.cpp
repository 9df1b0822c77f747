#include "ui/progress_dialog.h"

#include "ui/resource_ids.h"

#include <commctrl.h>

namespace {

using InitCommonControlsExFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX* controls);

INT_PTR CALLBACK ProgressDialogProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

} // namespace

void ProgressDialog::show(HINSTANCE instance, const std::wstring& caption)
{
    // The bar's class. Under the manifest's common controls the dialog gets that version's class
    // whichever copy registered it, as the system loads the manifest's library for it.
    const INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_PROGRESS_CLASS};
    if (const auto initCommonControls = commonControls_.function<InitCommonControlsExFunction>("InitCommonControlsEx"))
        initCommonControls(&controls);
    window_.reset(CreateDialogParamW(instance, MAKEINTRESOURCEW(IDD_PROGRESS), nullptr, ProgressDialogProc, 0));
    if (!window_)
        return;
    SetWindowTextW(window_.get(), caption.c_str());
    ShowWindow(window_.get(), SW_SHOW);
}

void ProgressDialog::setPosition(int percent)
{
    if (window_)
        SendDlgItemMessageW(window_.get(), IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
}

void ProgressDialog::drainMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

int ProgressPosition(int childIndex, int childCount, int commandIndex, int commandCount)
{
    if (childCount <= 0 || commandCount <= 0)
        return 0;
    return ((commandIndex + 1) * 100 / childCount) / commandCount + (childIndex * 100) / childCount;
}
