#include "base/text.h"
#include "commands/integrations/automation_call.h"
#include "commands/integrations/office_addin.h"
#include "commands/integrations/office_application.h"

HRESULT RemoveWordTemplate(const std::wstring& templateName, RunContext& context)
{
    const OfficeApplication word = OfficeApplication::Start(
        L"Word.Application", L"delete the global template \"" + templateName + L"\"", context.changes());
    if (!word)
        return word.startResult();

    const ComPtr<IDispatch> addIns = GetObjectProperty(word.get(), L"AddIns");
    const std::optional<long> count = GetNumberProperty(addIns.get(), L"Count");
    if (!count)
        return S_OK;
    for (long i = 1; i <= *count; ++i) {
        Variant index(i);
        const ComPtr<IDispatch> addIn = CallObjectMethod(addIns.get(), L"Item", index);
        const std::optional<std::wstring> name = GetTextProperty(addIn.get(), L"Name");
        if (!name || !EqualsIgnoreCase(*name, templateName))
            continue;
        // The first match ends the search, whether or not it could be deleted.
        if (CallMethod(addIn.get(), L"Delete"))
            context.log.write(L"\tDeleted WordTemplate: \"%s\"\n", templateName);
        break;
    }
    return S_OK;
}
