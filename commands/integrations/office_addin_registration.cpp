#include "commands/integrations/office_addin.h"

#include "commands/registry/registry_access.h"

namespace {

// Software\Microsoft\Office\<appName>\Addins\<progId>, or empty when either name is unusable.
std::optional<std::wstring> AddinsKeyPath(const std::wstring& appName, const std::wstring& progId)
{
    const std::optional<std::wstring> addins = ComposeKeyPath(L"Software\\Microsoft\\Office\\", appName, L"\\Addins\\");
    return addins ? ComposeKeyPath(*addins, progId) : std::nullopt;
}

// The class the ProgID names: the default value of its CLSID subkey, read in the default view.
std::optional<std::wstring> ReadProgIdClass(const std::wstring& progId)
{
    const std::optional<std::wstring> path = ComposeKeyPath(L"", progId, L"\\CLSID");
    if (!path)
        return std::nullopt;
    const RegistryKey key = RegistryKey::Open(HKEY_CLASSES_ROOT, *path, KEY_READ, RegistryView());
    if (!key)
        return std::nullopt;
    return key.readString(L"", DisplayTextBytes);
}

} // namespace

void RemoveUserOfficeAddinKey(const std::wstring& progId, const std::wstring& appName, RunContext& context)
{
    const std::optional<std::wstring> addin = AddinsKeyPath(appName, progId);
    if (addin && DeleteReportedRegistryTree(RegistryKey::Root(HKEY_CURRENT_USER, context.registryView(false)), *addin,
                                            context))
        context.log.write(L"\tRegKey deleted from HKCU %s addins: \"%s\"\n", appName, *addin);
}

void RemoveOfficeAddinRegistration(const std::wstring& progId, const std::wstring& appName, RunContext& context)
{
    const RegistryKey classesRoot = RegistryKey::Root(HKEY_CLASSES_ROOT, RegistryView());
    RemoveUserOfficeAddinKey(progId, appName, context);
    if (const std::optional<std::wstring> addin = AddinsKeyPath(appName, progId)) {
        if (DeleteReportedRegistryTree(RegistryKey::Root(HKEY_LOCAL_MACHINE, RegistryView()), *addin, context))
            context.log.write(L"\tRegKey deleted from HKLM %s addins: \"%s\"\n", appName, *addin);
    }

    if (const std::optional<std::wstring> classId = ReadProgIdClass(progId)) {
        if (const std::optional<std::wstring> classKey = ComposeKeyPath(L"CLSID\\", *classId)) {
            if (DeleteReportedRegistryTree(classesRoot, *classKey, context))
                context.log.write(L"\tRegKey deleted from CLSID: \"%s\"\n", *classId);
            // HKEY_CLASSES_ROOT\CLSID is redirected for a 32-bit process: the 64-bit class goes too.
            if (context.runningUnderWow64 &&
                DeleteReportedRegistryTree(RegistryKey::Root(HKEY_CLASSES_ROOT, context.registryView(true)), *classKey,
                                           context))
                context.log.write(L"\tRegKey deleted from CLSID (64 bit): \"%s\"\n", *classId);
        }
    }

    if (const std::optional<std::wstring> progIdKey = ComposeKeyPath(L"", progId))
        if (DeleteReportedRegistryTree(classesRoot, *progIdKey, context))
            context.log.write(L"\tDeleted ProgID: \"%s\"\n", progId);
}
