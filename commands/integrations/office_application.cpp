#include "commands/integrations/office_application.h"

#include "commands/integrations/automation_call.h"

OfficeApplication OfficeApplication::Start(const std::wstring& progId, const std::wstring& request,
                                           MachineChanges& changes)
{
    ComPtr<IDispatch> application;
    const HRESULT created = changes.startOfficeApplication(progId, request, application);
    if (FAILED(created) || !application)
        return OfficeApplication({}, FAILED(created) ? created : E_NOINTERFACE);
    return OfficeApplication(std::move(application), S_OK);
}

OfficeApplication::~OfficeApplication()
{
    if (application_)
        CallMethod(application_.get(), L"Quit");
}
