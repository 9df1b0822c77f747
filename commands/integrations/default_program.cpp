#include "base/text.h"
#include "commands/integrations/registration_commands.h"
#include "commands/registry/registry_access.h"
#include "registry/registry_guard.h"

namespace {

// File types are short texts read into 512 bytes.
constexpr DWORD FileTypeBytes = 512;
// Where the program that owned the extension before the product took it over is kept.
constexpr const wchar_t* PrevAppValue = L"PrevApp";

bool NamesDocument(const std::optional<std::wstring>& fileType, const std::wstring& documentName)
{
    return fileType && EqualsIgnoreCase(*fileType, documentName);
}

// Points the extension back at its previous program, or leaves it without one, when it still
// points at the product's document type.
void GiveBackExtension(const RegistryKey& key, const std::wstring& extension, const std::wstring& documentName,
                       RunContext& context)
{
    RunLog& log = context.log;
    const auto deleted = [&](const wchar_t* name) { return DeleteReportedRegistryValue(key, name, context); };
    if (NamesDocument(key.readString(L"", FileTypeBytes), documentName)) {
        const std::optional<std::wstring> previous = key.readString(PrevAppValue, FileTypeBytes);
        if (!previous) {
            if (deleted(L""))
                log.write(L"\tDefault value of \"%s\" RegKey deleted\n", extension);
        } else {
            // The record of the previous program goes only once the extension points at it again:
            // after a failed write it is all that says whom the extension belonged to.
            const DWORD bytes = static_cast<DWORD>((previous->size() + 1) * sizeof(wchar_t));
            // A system type is only given back its own class.
            if (const RegistryVerdict verdict = JudgeTypeDefault(key, *previous); verdict.refused) {
                LogRefusedValue(log, key.path() + L"\\", verdict.rule);
                context.reportOutcome(ObjectOutcome::Refused);
                return;
            }
            if (context.changes().setValue(key, L"", REG_SZ, previous->c_str(), bytes) != ERROR_SUCCESS) {
                context.reportOutcome(ObjectOutcome::Failed);
                return;
            }
            context.reportOutcome(ObjectOutcome::Gone);
            log.write(L"\tDefault value of \"%s\" RegKey is set to its PrevApp value\n", extension);
            if (deleted(PrevAppValue))
                log.write(L"\tPrevApp value of \"%s\" RegKey deleted\n", extension);
        }
    }
    // Another program that took the extension over later keeps it, but not a record of the product.
    if (NamesDocument(key.readString(PrevAppValue, FileTypeBytes), documentName) && deleted(PrevAppValue))
        log.write(L"\tPrevApp value of \"%s\" RegKey deleted\n", extension);
}

} // namespace

CommandOutcome UnregisterDefaultProgramCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring extension = element.required(L"Extension");
    const std::wstring documentName = element.required(L"DocumentName");
    // Both name keys below HKEY_CLASSES_ROOT; text that would name the root itself ends the command.
    const std::optional<std::wstring> extensionKey = ComposeKeyPath(L"", extension);
    const std::optional<std::wstring> documentKey = ComposeKeyPath(L"", documentName);
    if (!extensionKey || !documentKey)
        return CommandOutcome::Continue;

    if (const RegistryKey key = RegistryKey::Open(HKEY_CLASSES_ROOT, *extensionKey, KEY_ALL_ACCESS, RegistryView()))
        GiveBackExtension(key, extension, documentName, context);
    if (DeleteReportedRegistryTree(RegistryKey::Root(HKEY_CLASSES_ROOT, RegistryView()), *documentKey, context))
        context.log.write(L"\tDeleted DocumentName: \"%s\"\n", documentName);
    return CommandOutcome::Continue;
}
