#pragma once
// Late-bound calls into automation objects by member name, so that Office applications are
// driven without their type libraries. Failures are returned, never thrown or logged.
#include "base/com.h"

#include <optional>
#include <string>

// Gets a property of object (or calls a member without arguments) with one Invoke of
// DISPATCH_METHOD | DISPATCH_PROPERTYGET. E_POINTER for a null object. The caller owns result.
HRESULT GetAutomationProperty(IDispatch* object, const wchar_t* name, VARIANT* result);

// Calls a method with positional arguments (in DISPPARAMS order), first as DISPATCH_METHOD and,
// when that fails, again as DISPATCH_METHOD | DISPATCH_PROPERTYGET, whose result is returned.
// result may be null. E_POINTER for a null object. The caller owns every VARIANT.
HRESULT CallAutomationMethod(IDispatch* object, const wchar_t* name, VARIANT* arguments, UINT argumentCount,
                             VARIANT* result);

// The steps built on them. A result counts only when it has the type the step needs: an object
// only from a non-null VT_DISPATCH, so a call answering anything else is a failed step.

// The object a property holds; empty when the call fails or its result is not an object.
ComPtr<IDispatch> GetObjectProperty(IDispatch* object, const wchar_t* name);
// The object a method with one argument returns (a collection's "Item"); empty likewise.
ComPtr<IDispatch> CallObjectMethod(IDispatch* object, const wchar_t* name, Variant& argument);
// A method without arguments whose result is not needed ("Delete", "Quit"): true when it succeeded.
bool CallMethod(IDispatch* object, const wchar_t* name);
// A number property (VT_I4 or VT_I2); empty when the call fails or the result is not one.
std::optional<long> GetNumberProperty(IDispatch* object, const wchar_t* name);
// A text property (VT_BSTR); empty when the call fails or the result is not text.
std::optional<std::wstring> GetTextProperty(IDispatch* object, const wchar_t* name);
