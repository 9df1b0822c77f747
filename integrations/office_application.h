#pragma once
// An Office application started out of process through automation for one routine.
#include "app/com.h"

#include <string>

class OfficeApplication {
public:
    // Looks up the ProgID's class and starts it as a local server, asking for IDispatch. An
    // application that is not installed or does not start leaves the owner empty.
    static OfficeApplication Start(const std::wstring& progId);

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
