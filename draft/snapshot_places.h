#pragma once
// Where a snapshot looks, and the places it leaves out.
#include "draft/snapshot_format.h"
#include "files/shell_folders.h"

#include <string>
#include <vector>

// The folders and registry keys a snapshot records. Folders are in normal form without a
// trailing backslash, none inside another; keys are full key paths ("HKEY_LOCAL_MACHINE\SOFTWARE").
struct SnapshotPlaces {
    std::vector<std::wstring> folders;
    std::vector<std::wstring> keys;
    // Drive roots ("C:\") whose entries are recorded one level deep: a folder an installation
    // made at a drive's root, not what changes inside the folders there.
    std::vector<std::wstring> driveRoots;
    bool printers = true;     // the spooler's printers and printer drivers
    bool restartQueue = true; // the files left for the next restart
    // Empty for the standard places; else the places given, one a line, so that two snapshots
    // compare only when they looked at the same places.
    std::wstring scope;
};

// The places installations write to: both Program Files and both Common Files folders,
// ProgramData, the Windows folder and the system folders, the user's profile folders (AppData,
// Local AppData, Desktop, Documents, Start Menu with Programs and Startup, SendTo) and the public
// ones, the entries at the root of each fixed drive; the software keys of the machine and the
// user in both views, the services, and the machine's and the user's environment.
SnapshotPlaces StandardPlaces();

// Only the places given: folders, keys by their full root names, "printers" and "restart-queue".
// False when one of them is none of these.
bool PlacesGiven(const std::vector<std::wstring>& places, SnapshotPlaces& result);

// The places a snapshot never records and a draft never writes: what the system changes by
// itself while a product installs (caches, recent lists, logs, temporary folders), and files
// this program itself writes.
class ExcludedPlaces {
public:
    // The table's places as this machine names them, and the program's own files.
    explicit ExcludedPlaces(const std::vector<std::wstring>& ownFiles);

    // True for a file or folder that is, or lies in, an excluded place.
    bool excludesFile(const std::wstring& path) const;
    // True for a key that is, or lies below, an excluded key.
    bool excludesKey(const std::wstring& keyPath) const;
    // The same for a record whose order is made, without folding its path again.
    bool excludes(const Record& record) const;

private:
    std::vector<Record> folders_; // each place as a record of its section, its order made
    std::vector<Record> keys_;
};

// The shell's folders of this machine, each asked once for the program's whole run.
const ShellFolders& MachineShellFolders();

// The folder of a placeholder token ("?WINDOWS?") on this machine, ending with a backslash; empty
// when the machine has none.
std::wstring PlaceholderFolder(const wchar_t* token);
