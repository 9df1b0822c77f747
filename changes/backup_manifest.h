#pragma once
// The manifest of a backup folder ("manifest.txt", UTF-16): one line a kept object, saying what it
// is, where the backup holds it, its digest and the place it came from, in the order the run kept
// them. The restore reads it, checks every object against it and puts them back newest first.
#include "files/file_keeping.h"

#include <optional>
#include <string>
#include <vector>

constexpr const wchar_t* ManifestName = L"manifest.txt";
constexpr const wchar_t* KeptFilesFolderName = L"files"; // inside the backup folder
constexpr const wchar_t* ManifestFirstLine = L"Quorvex backup manifest 1";

enum class KeptKind {
    File,          // moved or copied into the files folder
    FileAtRestart, // queued to move into the files folder at the restart (it was in use)
    Folder,        // deleted; made again from its metadata
    Registry,      // a .reg file of the registry data the run deleted or changed
    RestartQueue,  // restart-queue.reg: the restart queue without the run's entries
    Log,           // the run's log
};

struct KeptObject {
    KeptKind kind = KeptKind::File;
    std::wstring stored; // the name inside the backup folder ("files\000012", "003-64.reg")
    std::wstring digest; // SHA-256 of the stored data; empty where it could not be read
    std::wstring place;  // the file or folder it came from; empty for the others
    ObjectMetadata metadata; // a folder's
    // A .reg file's view and, for another user's keys, the SID and the hive files.
    bool view64 = false;
    std::wstring userSid;
    std::wstring userFile;
    std::wstring classesFile;
};

// One manifest line, ending with CR LF: fields separated by tabs, with control characters and '%'
// written as %XX, so that no name can end a field or a line.
std::wstring ManifestLine(const KeptObject& object);
// The objects of a whole manifest's text (its first line included); empty when it is no manifest
// or a line cannot be read.
std::optional<std::vector<KeptObject>> ParseManifest(const std::wstring& text);
