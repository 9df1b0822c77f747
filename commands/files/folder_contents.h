#pragma once
// Whether a folder tree holds anything but empty folders, after what this run has done: the test
// of DeleteFolder's "OnlyIfEmpty".
#include "changes/machine_changes.h"

#include <windows.h>

#include <optional>
#include <string>

// True when the open folder (named by `path`, ending with "\") or a folder below it holds a file,
// a link or an entry that is never opened (a name that is not plain), leaving out what this run
// has deleted already (in a preview, what the commands before would have deleted); false when
// only empty folders are left. Empty when a folder of the tree cannot be opened or listed.
[[nodiscard]] std::optional<bool> FolderTreeHoldsFiles(HANDLE folder, const std::wstring& path,
                                                       const MachineChanges& changes);
