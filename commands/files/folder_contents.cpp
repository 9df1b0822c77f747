#include "commands/files/folder_contents.h"

#include "base/handles.h"
#include "files/file_handles.h"

#include <vector>

namespace {

constexpr DWORD ListingAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

// Whether an entry is asked of the run by its path: only a name the path rules keep as it is (not
// one with a trailing dot or space, which would be looked up as another name).
bool NamedAsItIs(const std::wstring& name)
{
    return !name.empty() && name.back() != L'.' && name.back() != L' ';
}

} // namespace

std::optional<bool> FolderTreeHoldsFiles(HANDLE folder, const std::wstring& path, const MachineChanges& changes)
{
    const std::optional<std::vector<FolderEntry>> entries = ListFolder(folder);
    if (!entries)
        return std::nullopt;
    for (const FolderEntry& entry : *entries) {
        if (!IsPlainName(entry.name) || !NamedAsItIs(entry.name))
            return true;
        const std::wstring full = path + entry.name;
        if (!changes.presentAfterRun(full))
            continue;
        if (!(entry.attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(entry.attributes, entry.reparseTag))
            return true;
        DWORD error = ERROR_SUCCESS;
        const UniqueHandle child = OpenChild(folder, entry.name, ListingAccess, true, error);
        if (!child)
            return std::nullopt;
        const std::optional<HandleAttributes> attributes = AttributesOf(child.get());
        if (!attributes || IsLink(attributes->attributes, attributes->reparseTag))
            return true;
        const std::optional<bool> holds = FolderTreeHoldsFiles(child.get(), full + L"\\", changes);
        if (!holds || *holds)
            return holds;
    }
    return false;
}
