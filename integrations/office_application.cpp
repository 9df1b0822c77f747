#include "integrations/office_application.h"

#include "integrations/automation_call.h"

OfficeApplication OfficeApplication::Start(const std::wstring& progId)
{
    CLSID classId = {};
    const HRESULT found = CLSIDFromProgID(progId.c_str(), &classId);
    if (FAILED(found))
        return OfficeApplication({}, found);
    ComPtr<IDispatch> application;
    const HRESULT created =
        CoCreateInstance(classId, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, application.putVoid());
    if (FAILED(created) || !application)
        return OfficeApplication({}, FAILED(created) ? created : E_NOINTERFACE);
    return OfficeApplication(std::move(application), S_OK);
}

OfficeApplication::~OfficeApplication()
{
    if (application_)
        CallMethod(application_.get(), L"Quit");
}
