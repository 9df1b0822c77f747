#include "draft/differ.h"

#include "base/text.h"
#include "draft/snapshot_places.h"
#include "files/path_guard.h"
#include "registry/registry_guard.h"

namespace {

constexpr const wchar_t* MachineClasses = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\";

bool Inside(const Record& root, const Record& record)
{
    const std::wstring& outer = root.order;
    return record.order.size() > outer.size() && record.order.compare(0, outer.size(), outer) == 0 &&
           record.order[outer.size()] == L'\x01';
}

class Merge {
public:
    Merge(SnapshotChanges& changes, const ExcludedPlaces& excluded)
        : changes_(changes), excluded_(excluded), protected_(MachineProtectedFolders(MachineShellFolders())),
          whole_(WholeProtectedFolders(MachineShellFolders()))
    {
    }

    void added(const Record& record)
    {
        if (excludes(record))
            return;
        if (newRoot_.path.size() != 0 && Inside(newRoot_, record)) {
            if (record.kind == RecordKind::Value)
                changes_.newValues.push_back(record);
            else if (record.kind == RecordKind::File)
                changes_.filesInNewTrees.push_back(record.path);
            else
                changes_.treeEntries.push_back(record);
            ++changes_.entriesInNewTrees;
            return;
        }
        newRoot_ = Record();
        switch (record.kind) {
        case RecordKind::Folder:
        case RecordKind::Link: {
            // A protected folder (every folder below the Windows folder is one) never becomes a
            // command: what is in it is judged on its own.
            const std::optional<std::wstring> normal = NormalFullPath(record.path);
            if (normal && (IsProtectedFolder(WithTrailingBackslash(*normal), protected_) ||
                           IsBelowAny(WithTrailingBackslash(*normal), whole_))) {
                noteProtected(record);
                return;
            }
            changes_.newFolders.push_back(record);
            newRoot_ = record;
            return;
        }
        case RecordKind::Key:
            // A key no command may delete is noted, never a command: what is in it is judged on
            // its own (an entry of a product place inside the system's places).
            if (JudgeRegistryKeyPath(record.path).refused) {
                noteProtected(record);
                return;
            }
            changes_.newKeys.push_back(record);
            newRoot_ = record;
            return;
        case RecordKind::File:
            // An earlier snapshot lying in a recorded place is this program's, not the product's.
            if (!IsSnapshotFile(record.path))
                changes_.newFiles.push_back(record);
            return;
        case RecordKind::Value:
            changes_.newValues.push_back(record);
            return;
        case RecordKind::Entry:
            changes_.newEntries.push_back(record);
            return;
        }
    }

    void removed(const Record& record)
    {
        if (excludes(record))
            return;
        if (deletedRoot_.path.size() != 0 && Inside(deletedRoot_, record))
            return;
        deletedRoot_ = Record();
        if (record.kind == RecordKind::Folder || record.kind == RecordKind::Key)
            deletedRoot_ = record;
        changes_.deleted.push_back(record);
    }

    void same(const Record& before, const Record& after)
    {
        if (!before.sameContent(after) && !excludes(after))
            changes_.changed.push_back({before, after});
    }

    // The later snapshot's extension keys and their file types.
    void noteLater(const Record& record)
    {
        if (record.section != Section::Registry || record.kind != RecordKind::Value || !record.valueName.empty())
            return;
        const std::size_t prefix = std::wcslen(MachineClasses);
        if (record.path.size() <= prefix + 1 || record.path[prefix] != L'.' ||
            record.path.find(L'\\', prefix) != std::wstring::npos)
            return;
        if (!EqualsIgnoreCase(std::wstring_view(record.path).substr(0, prefix), MachineClasses))
            return;
        changes_.extensionTypes[FoldedCase(record.path.substr(prefix))] = record.text();
    }

private:
    bool excludes(const Record& record) const { return excluded_.excludes(record); }

    // A new protected folder or key is noted once, with the protected ones new inside it.
    void noteProtected(const Record& record)
    {
        if (protectedRoot_.path.size() != 0 && Inside(protectedRoot_, record))
            return;
        changes_.newProtected.push_back(record);
        protectedRoot_ = record;
    }

    SnapshotChanges& changes_;
    const ExcludedPlaces& excluded_;
    std::vector<std::wstring> protected_;
    std::vector<std::wstring> whole_; // protected with every folder below them
    Record newRoot_;
    Record protectedRoot_;
    Record deletedRoot_;
};

} // namespace

const Record* SnapshotChanges::newValue(const std::wstring& keyPath, const std::wstring& name, Section section) const
{
    for (const Record& value : newValues)
        if (value.section == section && EqualsIgnoreCase(value.path, keyPath) && EqualsIgnoreCase(value.valueName, name))
            return &value;
    return nullptr;
}

SnapshotChanges CompareSnapshots(SnapshotReader& before, SnapshotReader& after, const ExcludedPlaces& excluded)
{
    if (before.header().machine != after.header().machine)
        throw SnapshotError(L"the snapshots are of two machines (\"" + before.header().machine + L"\" and \"" +
                            after.header().machine + L"\")");
    if (before.header().scope != after.header().scope)
        throw SnapshotError(L"the snapshots recorded different places");
    SnapshotChanges changes;
    changes.wow64 = after.header().wow64;
    Merge merge(changes, excluded);
    const Record* earlier = before.next();
    const Record* later = after.next();
    while (earlier != nullptr || later != nullptr) {
        const int order = earlier == nullptr ? 1 : later == nullptr ? -1 : CompareRecords(*earlier, *later);
        if (order < 0) {
            merge.removed(*earlier);
            earlier = before.next();
        } else if (order > 0) {
            merge.noteLater(*later);
            merge.added(*later);
            later = after.next();
        } else {
            merge.noteLater(*later);
            merge.same(*earlier, *later);
            earlier = before.next();
            later = after.next();
        }
    }
    return changes;
}
