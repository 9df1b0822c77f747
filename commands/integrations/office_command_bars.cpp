#include "base/text.h"
#include "commands/integrations/automation_call.h"
#include "commands/integrations/office_addin.h"
#include "commands/integrations/office_application.h"
#include "registry/registry_path.h"

namespace {

// The control of a command bar or menu that has this caption; empty when there is none.
ComPtr<IDispatch> FindControl(IDispatch* bar, const std::wstring& caption)
{
    const ComPtr<IDispatch> controls = GetObjectProperty(bar, L"Controls");
    Variant captionArgument(caption);
    return CallObjectMethod(controls.get(), L"Item", captionArgument);
}

ComPtr<IDispatch> FindCommandBar(IDispatch* commandBars, const std::wstring& name)
{
    Variant nameArgument(name);
    return CallObjectMethod(commandBars, L"Item", nameArgument);
}

void RemoveToolbarItems(IDispatch* commandBars, const CommandBarItems& items, RunLog& log)
{
    const ComPtr<IDispatch> toolbar = FindCommandBar(commandBars, *items.toolbarName);
    if (!toolbar)
        return;
    // Without a caption no button was named: only the toolbar itself may go.
    if (items.toolButtonCaption)
        if (const ComPtr<IDispatch> button = FindControl(toolbar.get(), *items.toolButtonCaption))
            if (CallMethod(button.get(), L"Delete"))
                log.write(L"\tDeleted Toolbar Button: \"%s\"\n", *items.toolButtonCaption);
    if (items.deleteToolbar && CallMethod(toolbar.get(), L"Delete"))
        log.write(L"\tDeleted Toolbar: \"%s\"\n", *items.toolbarName);
}

void RemoveMenuItems(IDispatch* commandBars, const CommandBarItems& items, RunLog& log)
{
    // Excel's main menu bar has a name of its own.
    const bool isExcel = EqualsIgnoreCase(items.appName, L"Excel");
    const ComPtr<IDispatch> menuBar = FindCommandBar(commandBars, isExcel ? L"Worksheet Menu Bar" : L"Menu Bar");
    const ComPtr<IDispatch> menu = FindControl(menuBar.get(), *items.menubarName);
    if (!menu)
        return;
    if (const ComPtr<IDispatch> item = FindControl(menu.get(), *items.menuButtonCaption))
        if (CallMethod(item.get(), L"Delete"))
            log.write(L"\tDeleted MenuButton: \"%s\"\n", *items.menuButtonCaption);
    if (items.deleteMenubar && CallMethod(menu.get(), L"Delete"))
        log.write(L"\tDeleted Menubar: \"%s\"\n", *items.menubarName);
}

// What the application will be asked to delete, for a preview.
std::wstring CommandBarRequest(const CommandBarItems& items)
{
    std::wstring request;
    const auto add = [&request](const wchar_t* what, const std::optional<std::wstring>& name) {
        if (name)
            request += (request.empty() ? L"delete " : L", ") + std::wstring(what) + L" \"" + *name + L"\"";
    };
    if (items.toolbarName) {
        add(L"the toolbar button", items.toolButtonCaption);
        add(L"the toolbar", items.deleteToolbar ? items.toolbarName : std::nullopt);
    }
    if (items.menubarName && items.menuButtonCaption) {
        add(L"the menu item", items.menuButtonCaption);
        add(L"the menu", items.deleteMenubar ? items.menubarName : std::nullopt);
    }
    return request;
}

} // namespace

HRESULT RemoveOfficeCommandBarItems(const CommandBarItems& items, RunContext& context)
{
    const std::optional<std::wstring> progId = ComposeKeyPath(L"", items.appName, L".Application");
    if (!progId)
        return E_INVALIDARG;
    const OfficeApplication application =
        OfficeApplication::Start(*progId, CommandBarRequest(items), context.changes());
    if (!application)
        return application.startResult();

    const ComPtr<IDispatch> commandBars = GetObjectProperty(application.get(), L"CommandBars");
    if (!commandBars)
        return S_OK;
    if (items.toolbarName)
        RemoveToolbarItems(commandBars.get(), items, context.log);
    if (items.menubarName && items.menuButtonCaption)
        RemoveMenuItems(commandBars.get(), items, context.log);
    return S_OK;
}
