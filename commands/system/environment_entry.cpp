#include "base/text.h"
#include "commands/registry/registry_access.h"
#include "commands/system/environment_list.h"
#include "commands/system/system_commands.h"
#include "files/path_placeholders.h"
#include "registry/product_places.h"
#include "registry/registry_guard.h"

#include <vector>

namespace {

constexpr const wchar_t* MachineEnvironment = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
constexpr const wchar_t* UserEnvironment = L"Environment";
// Environment values are texts of at most 32767 characters.
constexpr DWORD EnvironmentValueBytes = 32768 * sizeof(wchar_t);

struct EnvironmentText {
    DWORD type = REG_SZ;
    std::wstring text;
};

// The variable's text and type, when it is a text.
std::optional<EnvironmentText> ReadVariable(const RegistryKey& key, const std::wstring& name)
{
    const std::optional<RegistryValue> value = [&]() -> std::optional<RegistryValue> {
        for (DWORD index = 0;; ++index) {
            std::optional<RegistryValue> at = key.valueAt(index, 16384, EnvironmentValueBytes);
            if (!at || (at->fits && EqualsIgnoreCase(at->name, name)))
                return at;
        }
    }();
    if (!value || (value->type != REG_SZ && value->type != REG_EXPAND_SZ))
        return std::nullopt;
    const std::optional<std::wstring> text = value->text();
    if (!text)
        return std::nullopt;
    return EnvironmentText{value->type, *text};
}

// The list without every entry that matches; the others keep their order and their spelling.
std::optional<std::wstring> ListWithout(const std::wstring& list, const std::wstring& removed)
{
    std::wstring kept;
    bool found = false;
    bool first = true;
    for (const std::wstring& entry : EnvironmentListEntries(list)) {
        if (SameEnvironmentEntry(entry, removed)) {
            found = true;
            continue;
        }
        if (!first)
            kept += L';';
        kept += entry;
        first = false;
    }
    if (!found)
        return std::nullopt;
    return kept;
}

bool IsWindowsVariable(const std::wstring& name)
{
    return SystemNameReason(SystemNames::Variables, name).has_value();
}

// A product's own variable goes; the registry's guard keeps those Windows defines.
ObjectOutcome DeleteVariable(const RegistryKey& key, const std::wstring& name, RunContext& context)
{
    if (JudgeRegistryValue(key, name).refused) {
        context.log.list(L"\tWindows environment variable cannot be deleted: \"%s\"\n", name);
        return ObjectOutcome::Refused;
    }
    if (DeleteRegistryValue(key, name, context.changes()))
        return ObjectOutcome::Gone;
    return RegistryValueFailure(key, name, context.changes()).outcome;
}

ObjectOutcome RemoveEntry(const RegistryKey& key, const std::wstring& name, const std::wstring& entry,
                          RunContext& context)
{
    const std::optional<EnvironmentText> variable =
        context.changes().earlierValue(key, name).deleted ? std::nullopt : ReadVariable(key, name);
    if (!variable)
        return key.hasValue(name) ? ObjectOutcome::Refused : ObjectOutcome::NotThere;
    const std::optional<std::wstring> kept = ListWithout(variable->text, entry);
    if (!kept)
        return ObjectOutcome::NotThere;
    // Where Windows finds its own programs stays in its lists.
    if (IsWindowsVariable(name) && LiesInWindowsFolder(entry)) {
        context.log.list(L"\tWindows entry cannot be removed: \"%s\" from \"%s\"\n", entry, name);
        return ObjectOutcome::Refused;
    }
    // A product's own list that held nothing else goes with it.
    if (kept->empty() && !IsWindowsVariable(name))
        return DeleteVariable(key, name, context);
    const DWORD bytes = static_cast<DWORD>((kept->size() + 1) * sizeof(wchar_t));
    return context.changes().setValue(key, name, variable->type, kept->c_str(), bytes) == ERROR_SUCCESS
               ? ObjectOutcome::Gone
               : ObjectOutcome::Failed;
}

} // namespace

CommandOutcome RemoveEnvironmentEntryCommand(const ScriptElement& element, RunContext& context)
{
    const std::wstring name = element.required(L"Name");
    const std::optional<std::wstring> entryText = element.attribute(L"Entry");
    const std::wstring scope = element.attribute(L"Scope").value_or(L"machine");
    // A variable's name holds no "="; the scope is one of two.
    const bool user = EqualsIgnoreCase(scope, L"user");
    if (name.empty() || name.find(L'=') != std::wstring::npos || (!user && !EqualsIgnoreCase(scope, L"machine")))
        return CommandOutcome::Continue;
    std::optional<std::wstring> entry;
    if (entryText) {
        entry = ExpandPathPlaceholders(*entryText, context.pathFolders(), 32767);
        if (!entry || entry->empty())
            return CommandOutcome::Continue;
    }

    const RegistryKey key = user ? RegistryKey::Open(HKEY_CURRENT_USER, UserEnvironment, KEY_READ | KEY_SET_VALUE,
                                                     context.registryView(false))
                                 : RegistryKey::Open(HKEY_LOCAL_MACHINE, MachineEnvironment, KEY_READ | KEY_SET_VALUE,
                                                     context.registryView(true));
    const ObjectOutcome outcome = !key ? ObjectOutcome::Failed
                                  : entry ? RemoveEntry(key, name, *entry, context)
                                          : DeleteVariable(key, name, context);
    if (entry && outcome == ObjectOutcome::Gone)
        context.log.write(L"\tRemoved environment entry: \"%s\" from \"%s\"\n", *entry, name);
    else if (entry && outcome != ObjectOutcome::Refused)
        context.log.write(L"\tEnvironment entry cannot be removed: \"%s\" from \"%s\"\n", *entry, name);
    else if (!entry && outcome == ObjectOutcome::Gone)
        context.log.write(L"\tDeleted environment variable: \"%s\"\n", name);
    else if (!entry && outcome != ObjectOutcome::Refused)
        context.log.write(L"\tEnvironment variable cannot be deleted: \"%s\"\n", name);
    context.reportOutcome(outcome);
    if (outcome == ObjectOutcome::Gone)
        context.changes().announceSettingChange(L"Environment");
    return CommandOutcome::Continue;
}
