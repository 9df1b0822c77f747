#include "commands/integrations/automation_call.h"

namespace {

HRESULT FindMember(IDispatch* object, const wchar_t* name, DISPID& member)
{
    if (object == nullptr)
        return E_POINTER;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
}

// Positional arguments only: no named arguments, exception information or argument-error index.
HRESULT InvokeMember(IDispatch* object, DISPID member, WORD flags, VARIANT* arguments, UINT argumentCount,
                     VARIANT* result)
{
    DISPPARAMS parameters = {arguments, nullptr, argumentCount, 0};
    return object->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters, result, nullptr, nullptr);
}

} // namespace

HRESULT GetAutomationProperty(IDispatch* object, const wchar_t* name, VARIANT* result)
{
    DISPID member = DISPID_UNKNOWN;
    const HRESULT found = FindMember(object, name, member);
    return FAILED(found) ? found : InvokeMember(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, nullptr, 0, result);
}

HRESULT CallAutomationMethod(IDispatch* object, const wchar_t* name, VARIANT* arguments, UINT argumentCount,
                             VARIANT* result)
{
    DISPID member = DISPID_UNKNOWN;
    const HRESULT found = FindMember(object, name, member);
    if (FAILED(found))
        return found;
    const HRESULT asMethod = InvokeMember(object, member, DISPATCH_METHOD, arguments, argumentCount, result);
    if (SUCCEEDED(asMethod))
        return asMethod;
    // Many collections expose "Item" as a property: the second form reaches it.
    if (result != nullptr)
        VariantClear(result);
    return InvokeMember(object, member, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, argumentCount, result);
}

ComPtr<IDispatch> GetObjectProperty(IDispatch* object, const wchar_t* name)
{
    Variant result;
    if (FAILED(GetAutomationProperty(object, name, result.put())))
        return {};
    return result.takeDispatch();
}

ComPtr<IDispatch> CallObjectMethod(IDispatch* object, const wchar_t* name, Variant& argument)
{
    Variant result;
    if (FAILED(CallAutomationMethod(object, name, &argument.get(), 1, result.put())))
        return {};
    return result.takeDispatch();
}

bool CallMethod(IDispatch* object, const wchar_t* name)
{
    return SUCCEEDED(CallAutomationMethod(object, name, nullptr, 0, nullptr));
}

std::optional<long> GetNumberProperty(IDispatch* object, const wchar_t* name)
{
    Variant result;
    if (FAILED(GetAutomationProperty(object, name, result.put())))
        return std::nullopt;
    switch (result.get().vt) {
    case VT_I4:
        return result.get().lVal;
    case VT_I2:
        return result.get().iVal;
    default:
        return std::nullopt;
    }
}

std::optional<std::wstring> GetTextProperty(IDispatch* object, const wchar_t* name)
{
    Variant result;
    if (FAILED(GetAutomationProperty(object, name, result.put())) || result.get().vt != VT_BSTR)
        return std::nullopt;
    const BSTR text = result.get().bstrVal;
    return text != nullptr ? std::wstring(text, SysStringLen(text)) : std::wstring();
}
