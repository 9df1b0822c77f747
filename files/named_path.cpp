#include "files/named_path.h"

#include "base/text.h"

namespace {

constexpr DWORD FolderOnTheWayAccess = SYNCHRONIZE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;

NamedPathStatus StatusOfError(DWORD error)
{
    // A file where a folder is named means the path names nothing there.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_DRIVE ||
        error == ERROR_BAD_NETPATH || error == ERROR_BAD_NET_NAME || error == ERROR_DIRECTORY)
        return NamedPathStatus::NotThere;
    return NamedPathStatus::Failed;
}

} // namespace

NamedParent OpenParentWhereNamed(const std::wstring& start, const std::vector<std::wstring>& onTheWay,
                                 const IdentitySet* whole)
{
    NamedParent parent;
    parent.folder = UniqueHandle(CreateFileW(start.c_str(), FolderOnTheWayAccess,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!parent.folder) {
        parent.status = StatusOfError(GetLastError());
        return parent;
    }
    const std::optional<HandleAttributes> startAttributes = AttributesOf(parent.folder.get());
    if (startAttributes && !(startAttributes->attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        parent.status = NamedPathStatus::NotThere;
        return parent;
    }
    std::optional<std::wstring> name = HandleNameOf(parent.folder.get());
    if (!name)
        return parent;
    parent.passesWhole = whole != nullptr && whole->contains(parent.folder.get());
    for (const std::wstring& component : onTheWay) {
        DWORD error = ERROR_SUCCESS;
        UniqueHandle next = OpenChild(parent.folder.get(), component, FolderOnTheWayAccess, true, error);
        if (!next) {
            parent.status = StatusOfError(error);
            return parent;
        }
        const std::optional<HandleAttributes> attributes = AttributesOf(next.get());
        std::optional<std::wstring> nextName = HandleNameOf(next.get());
        if (!attributes || !nextName)
            return parent;
        if (IsLink(attributes->attributes, attributes->reparseTag) ||
            !IsNamedAs(*nextName, *name, component)) {
            parent.status = NamedPathStatus::ThroughLink;
            return parent;
        }
        parent.passesWhole = parent.passesWhole || (whole != nullptr && whole->contains(next.get()));
        parent.folder = std::move(next);
        name = std::move(nextName);
    }
    parent.name = std::move(*name);
    parent.status = NamedPathStatus::Opened;
    return parent;
}
