#pragma once
// A path opened where it is named: from the folder its placeholder names (or its volume's root),
// one component at a time relative to the folder opened before, never through a link before the
// last component, so that no link on the way can carry a deletion out of the named folder.
#include "files/file_handles.h"

#include <string>
#include <vector>

enum class NamedPathStatus {
    Opened,      // the folder that holds the last component is open
    NotThere,    // the starting folder or a folder on the way is missing
    ThroughLink, // a folder on the way is a link, or leads elsewhere than its name says
    Failed,      // a folder on the way cannot be opened or asked
};

struct NamedParent {
    NamedPathStatus status = NamedPathStatus::Failed;
    UniqueHandle folder;    // the folder holding the last component, listable
    std::wstring name;      // that folder's HandleNameOf
    bool passesWhole = false; // the start or a folder on the way is one of the `whole` set
};

// Opens `start` as a path (links followed: it is the folder the script named by its placeholder,
// or a volume's root), then each of `onTheWay` relative to the folder before it, as itself. Each
// folder on the way must be no link and must be reached under its own name (Wine opens a Unix
// link's target, whose name differs). `whole`, where given, is a set of folders everything below
// which is theirs: passesWhole says the start or a folder on the way is one.
NamedParent OpenParentWhereNamed(const std::wstring& start, const std::vector<std::wstring>& onTheWay,
                                 const IdentitySet* whole);
