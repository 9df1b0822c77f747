#pragma once
// What a process holds on to: the image files it has mapped (its program and libraries) and the
// files it has open. A preview asks so that, once it has "ended" a process, that process's files
// count as free again.
#include "files/file_handles.h"

#include <windows.h>

#include <string>
#include <vector>

// The full paths of the process's modules; none when they cannot be listed (a 64-bit process
// seen from this 32-bit one, among others).
std::vector<std::wstring> ModulePathsOf(DWORD processId);

// The identities of the disk files the process has open handles to; none when its handles cannot
// be listed or copied.
std::vector<FileIdentity> OpenFilesOf(DWORD processId);
