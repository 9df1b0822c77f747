#pragma once
// What the file-removal tests need beyond the shared support: a file held open by another
// process, the restart queue, Wine's restart, and Unix symbolic links inside the prefix.
#include "tests/support/test_processes.h"
#include "tests/support/tool_run.h"

#include <windows.h>

#include <string>
#include <vector>

// The machine's list of shared files and their reference counts (HKEY_LOCAL_MACHINE).
constexpr const wchar_t* SharedFileList = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

// A small file, with the folders above it.
void SeedFile(const std::wstring& path);

// Runs the tool in "/q" on a script of one product holding the commands.
ToolResult RunCommands(const ToolWorkspace& workspace, const std::wstring& commands);

// The paths queued for deletion at restart (the "\??\" form), in queue order.
std::vector<std::wstring> PendingDeletions();

// Wine's restart ("wineboot -r"), which carries out the queue. Machine-global: only for tests
// that run serially.
void RestartWine();

// A Unix symbolic link at `link` to the folder `target` (both Windows paths inside the prefix);
// Wine shows it as a folder with FILE_ATTRIBUTE_REPARSE_POINT.
void CreateFolderSymlink(const std::wstring& link, const std::wstring& target);
// The same path through the Z: drive (Wine's "/"): another drive letter for the same files.
std::wstring ThroughDriveZ(const std::wstring& path);
// Removes such a link from the Unix side (Windows calls cannot remove it under Wine).
void RemoveSymlink(const std::wstring& link);
