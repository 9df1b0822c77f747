#include "base/text.h"
#include "commands/integrations/registration_commands.h"
#include "commands/registry/registry_access.h"

namespace {

constexpr const wchar_t* ApprovedKeyPath = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
constexpr const wchar_t* FileExtsKeyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\";
// File types, handler targets and program names are short texts read into 512 bytes.
constexpr DWORD ClassTextBytes = 512;

std::optional<std::wstring> DefaultValueOf(const std::wstring& classesKey)
{
    return RegistryKey::Open(HKEY_CLASSES_ROOT, classesKey, KEY_READ, RegistryView()).readString(L"", ClassTextBytes);
}

// Deletes every handler below key\shellex\ContextMenuHandlers whose default value names the class,
// whatever the handler's own name.
void RemoveContextMenuHandlers(const RegistryKey& key, const std::wstring& classId, RunContext& context)
{
    const RegistryKey handlers = key.openChild(L"shellex\\ContextMenuHandlers", KEY_ALL_ACCESS);
    if (!handlers)
        return;
    SweepSubKeys(handlers, [&](const std::wstring& handler) {
        const std::optional<std::wstring> target = handlers.openChild(handler, KEY_READ).readString(L"", ClassTextBytes);
        if (!target || !EqualsIgnoreCase(*target, classId) || !DeleteReportedRegistryTree(handlers, handler, context))
            return false;
        context.log.write(L"\t\tRegKey deleted from ContextMenuHandlers: \"%s\"\n", handler);
        return true;
    });
}

// The handlers below a key of HKEY_CLASSES_ROOT, logged under shownName; false when the key does
// not open.
bool CleanClassesKey(const std::wstring& keyPath, const std::wstring& shownName, const std::wstring& classId,
                     RunContext& context)
{
    const RegistryKey key = RegistryKey::Open(HKEY_CLASSES_ROOT, keyPath, KEY_ALL_ACCESS, RegistryView());
    if (!key)
        return false;
    context.log.write(L"\tDeleting ContextMenuHandlers from \"%s\"\n", shownName);
    RemoveContextMenuHandlers(key, classId, context);
    return true;
}

// The handlers of the extension's file type: of its current version when it names one that
// exists, else of the file type itself.
void CleanFileType(const std::wstring& extensionKey, const std::wstring& classId, RunContext& context)
{
    const std::optional<std::wstring> fileType = DefaultValueOf(extensionKey);
    const std::optional<std::wstring> fileTypeKey = fileType ? ComposeKeyPath(L"", *fileType) : std::nullopt;
    if (!fileTypeKey)
        return;
    const std::optional<std::wstring> curVerKey = ComposeKeyPath(L"", *fileType, L"\\CurVer");
    const std::optional<std::wstring> currentVersion = curVerKey ? DefaultValueOf(*curVerKey) : std::nullopt;
    const std::optional<std::wstring> currentKey = currentVersion ? ComposeKeyPath(L"", *currentVersion) : std::nullopt;
    if (!currentKey || !CleanClassesKey(*currentKey, *currentVersion, classId, context))
        CleanClassesKey(*fileTypeKey, *fileType, classId, context);
}

// The handlers of the program the user chose for the extension.
void CleanChosenProgram(const std::wstring& extension, const std::wstring& classId, RunContext& context)
{
    const std::optional<std::wstring> choiceKey = ComposeKeyPath(FileExtsKeyPath, extension);
    if (!choiceKey)
        return;
    const RegistryKey choice = RegistryKey::Open(HKEY_CURRENT_USER, *choiceKey, KEY_READ, context.registryView(false));
    const std::optional<std::wstring> program = choice.readString(L"Application", ClassTextBytes);
    const std::optional<std::wstring> programKey = program ? ComposeKeyPath(L"Applications\\", *program) : std::nullopt;
    if (!programKey)
        return;
    CleanClassesKey(*programKey, *programKey, classId, context);
}

bool DeleteApproval(const std::wstring& classId, RegistryView view, RunContext& context)
{
    const RegistryKey approved = RegistryKey::Open(HKEY_LOCAL_MACHINE, ApprovedKeyPath, KEY_ALL_ACCESS, view);
    return DeleteReportedRegistryValue(approved, classId, context);
}

} // namespace

CommandOutcome UnregisterShellExtensionUserPart(const ScriptElement& element, RunContext& context)
{
    const std::wstring extension = element.required(L"Extension");
    const std::wstring classId = element.required(L"ShellExtCLSID");
    if (ComposeKeyPath(L"", extension) && ComposeKeyPath(L"CLSID\\", classId))
        CleanChosenProgram(extension, classId, context);
    return CommandOutcome::Continue;
}

CommandOutcome UnregisterShellExtensionCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring extension = element.required(L"Extension");
    const std::wstring classId = element.required(L"ShellExtCLSID");
    // Both name keys below fixed places; text that would name the place itself ends the command.
    const std::optional<std::wstring> extensionKey = ComposeKeyPath(L"", extension);
    const std::optional<std::wstring> classKey = ComposeKeyPath(L"CLSID\\", classId);
    if (!extensionKey || !classKey)
        return CommandOutcome::Continue;

    CleanFileType(*extensionKey, classId, context);
    CleanChosenProgram(extension, classId, context);

    // Under WOW64 the approval and the class key exist in both views.
    RunLog& log = context.log;
    const RegistryView own;
    const RegistryView wide = context.registryView(true);
    if (DeleteApproval(classId, own, context))
        log.write(L"\tRegValue deleted from Approved: \"%s\"\n", classId);
    if (wide.is64Bit() && DeleteApproval(classId, wide, context))
        log.write(L"\tRegValue deleted from Approved (64 bit): \"%s\"\n", classId);
    if (DeleteReportedRegistryTree(RegistryKey::Root(HKEY_CLASSES_ROOT, own), *classKey, context))
        log.write(L"\tRegKey deleted from CLSID: \"%s\"\n", *classKey);
    if (wide.is64Bit() && DeleteReportedRegistryTree(RegistryKey::Root(HKEY_CLASSES_ROOT, wide), *classKey, context))
        log.write(L"\tRegKey deleted from CLSID (64 bit): \"%s\"\n", *classKey);
    return CommandOutcome::Continue;
}
