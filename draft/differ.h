#pragma once
// Comparing two snapshots: both read record by record and merged in their common order, so that
// neither is held in memory; what differs is kept, folded to the topmost new or deleted folder
// or key where a whole tree came or went.
#include "draft/snapshot_format.h"
#include "draft/snapshot_places.h"

#include <map>
#include <string>
#include <vector>

struct ChangedRecord {
    Record before;
    Record after;
};

struct SnapshotChanges {
    std::vector<Record> newFolders;    // topmost new folders (and links to folders)
    std::vector<Record> newFiles;      // new files in folders that were there before
    std::vector<Record> newKeys;       // topmost new keys, in their section
    std::vector<Record> newValues;     // every new value, also those of new keys
    std::vector<ChangedRecord> changed; // files, folders, links, values and entries changed in place
    std::vector<Record> deleted;       // topmost deleted folders and keys, deleted files and values
    std::vector<Record> newEntries;    // printer drivers and printers
    std::vector<std::wstring> filesInNewTrees; // the files of the new folders, by path
    std::vector<Record> treeEntries;   // the folders, links and keys inside the new trees
    // New folders and keys that the tool protects: containers that a run leaves behind, empty.
    std::vector<Record> newProtected;
    std::uint64_t entriesInNewTrees = 0;
    // From the later snapshot: the file type (default value) of every extension key of the
    // machine's classes, folded extension to type.
    std::map<std::wstring, std::wstring> extensionTypes;
    bool wow64 = false;

    bool empty() const
    {
        return newFolders.empty() && newFiles.empty() && newKeys.empty() && newValues.empty() && changed.empty() &&
               deleted.empty() && newEntries.empty() && newProtected.empty();
    }
    // True when the new values hold this value (path and name compared without regard to case).
    const Record* newValue(const std::wstring& keyPath, const std::wstring& name, Section section) const;
};

// Refuses (SnapshotError) two snapshots that cannot be compared: of other machines or other
// places. Records in excluded places on either side are passed over.
SnapshotChanges CompareSnapshots(SnapshotReader& before, SnapshotReader& after, const ExcludedPlaces& excluded);
