#pragma once
// An Office application started out of process through automation for one routine.
#include "base/com.h"
#include "changes/machine_changes.h"

#include <string>

class OfficeApplication {
public:
    // Starts the ProgID's class as a local server through the changes, which are told what it
    // will be asked to do. An application that is not installed or does not start leaves the
    // owner empty.
    static OfficeApplication Start(const std::wstring& progId, const std::wstring& request, MachineChanges& changes);

    // The application is told to Quit exactly once, when the routine that started it ends,
    // whichever step it ended at; then it is released.
    ~OfficeApplication();
    OfficeApplication(const OfficeApplication&) = delete;
    OfficeApplication& operator=(const OfficeApplication&) = delete;

    explicit operator bool() const { return static_cast<bool>(application_); }
    IDispatch* get() const { return application_.get(); }
    // Why starting failed; S_OK once started.
    HRESULT startResult() const { return startResult_; }

private:
    OfficeApplication(ComPtr<IDispatch> application, HRESULT startResult)
        : application_(std::move(application)), startResult_(startResult)
    {
    }

    ComPtr<IDispatch> application_;
    HRESULT startResult_;
};
