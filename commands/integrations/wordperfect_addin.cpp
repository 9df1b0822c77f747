#include "base/text.h"
#include "commands/integrations/registration_commands.h"
#include "commands/registry/registry_access.h"
#include "files/path_placeholders.h"

#include <string_view>

namespace {

// Values of a "Third Party" key are read with names of up to 255 characters and 520 bytes of data.
constexpr DWORD AddinNameChars = 256;
constexpr DWORD AddinDataBytes = 520;

// An add-in entry: a name beginning with "DLL" and string data naming the add-in's path.
bool NamesAddin(const RegistryValue& value, const std::wstring& addinPath)
{
    const std::optional<std::wstring> data = value.text();
    return value.name.size() >= 3 && EqualsIgnoreCase(std::wstring_view(value.name).substr(0, 3), L"DLL") && data &&
           EqualsIgnoreCase(*data, addinPath);
}

void RemoveAddinEntries(int version, const std::wstring& addinPath, RunContext& context)
{
    const std::optional<std::wstring> path =
        ComposeKeyPath(L"Software\\Corel\\WordPerfect\\", std::to_wstring(version), L"\\Third Party");
    const RegistryKey thirdParty =
        path ? RegistryKey::Open(HKEY_CURRENT_USER, *path, KEY_ALL_ACCESS, context.registryView(false)) : RegistryKey();
    if (!thirdParty)
        return;
    SweepValues(thirdParty, AddinNameChars, AddinDataBytes, [&](const RegistryValue& value) {
        if (!NamesAddin(value, addinPath) || !DeleteReportedRegistryValue(thirdParty, value.name, context))
            return false;
        context.log.write(L"\tDeleted WordPerfect addin: \"%s\"\n", value.name);
        return true;
    });
}

} // namespace

WordPerfectVersions ReadWordPerfectVersions(const ScriptElement& element)
{
    WordPerfectVersions versions;
    const std::optional<std::wstring> minText = element.attribute(L"MinWPVer");
    const std::optional<std::wstring> maxText = element.attribute(L"MaxWPVer");
    const std::optional<int> first = minText ? LeadingInteger(*minText) : versions.first;
    const std::optional<int> last = maxText ? LeadingInteger(*maxText) : versions.last;
    if (!first || !last) {
        versions.status = WordPerfectVersions::Status::NumberTooLarge;
        return versions;
    }
    versions.first = *first;
    versions.last = *last;
    if (static_cast<long long>(*last) - *first + 1 > MaxWordPerfectVersions)
        versions.status = WordPerfectVersions::Status::TooWide;
    return versions;
}

CommandOutcome UninstallWordPerfectAddinCommand(const ScriptElement& element, RunContext& context)
{
    const std::optional<std::wstring> addinPath =
        ExpandPathPlaceholders(element.required(L"AddinPath"), context.pathFolders());
    if (!addinPath)
        return CommandOutcome::Continue;
    const WordPerfectVersions versions = ReadWordPerfectVersions(element);
    if (versions.status != WordPerfectVersions::Status::Usable)
        return CommandOutcome::Continue;
    for (long long version = versions.first; version <= versions.last; ++version)
        RemoveAddinEntries(static_cast<int>(version), *addinPath, context);
    return CommandOutcome::Continue;
}
