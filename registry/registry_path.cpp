#include "registry/registry_path.h"

#include "base/text.h"

namespace {

struct NamedRootKey {
    const wchar_t* name;
    HKEY key;
};

const NamedRootKey RootKeys[] = {
    {L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
    {L"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
    {L"HKEY_USERS", HKEY_USERS},
};

bool FitsWorkBuffer(std::wstring_view path)
{
    return path.size() < RegistryPathBufferChars;
}

} // namespace

HKEY RootKeyFromName(std::wstring_view name)
{
    for (const NamedRootKey& root : RootKeys)
        if (EqualsIgnoreCase(root.name, name))
            return root.key;
    return nullptr;
}

const wchar_t* RootKeyName(HKEY root)
{
    for (const NamedRootKey& entry : RootKeys)
        if (entry.key == root)
            return entry.name;
    return nullptr;
}

std::optional<RegistryKeyPath> SplitRegistryKeyPath(std::wstring_view path)
{
    const std::size_t first = path.find(L'\\');
    if (!FitsWorkBuffer(path) || first == std::wstring_view::npos)
        return std::nullopt;
    return RegistryKeyPath{std::wstring(path.substr(0, first)), std::wstring(path.substr(first + 1))};
}

std::optional<RegistryValuePath> SplitRegistryValuePath(std::wstring_view path)
{
    const std::size_t first = path.find(L'\\');
    const std::size_t last = path.rfind(L'\\');
    if (!FitsWorkBuffer(path) || first == std::wstring_view::npos)
        return std::nullopt;
    const std::wstring_view valueName = path.substr(last + 1);
    const std::wstring_view subKey = first == last ? valueName : path.substr(first + 1, last - first - 1);
    return RegistryValuePath{std::wstring(path.substr(0, first)), std::wstring(subKey), std::wstring(valueName)};
}

bool NamesSubKey(std::wstring_view name)
{
    return !name.empty() && name.find(L'\\') == std::wstring_view::npos;
}

std::optional<std::wstring> ComposeKeyPath(std::wstring_view prefix, std::wstring_view name, std::wstring_view suffix)
{
    if (!NamesSubKey(name))
        return std::nullopt;
    if (prefix.size() + name.size() + suffix.size() >= ComposedKeyPathChars)
        return std::nullopt;
    std::wstring path;
    path.reserve(prefix.size() + name.size() + suffix.size());
    path.append(prefix).append(name).append(suffix);
    return path;
}
