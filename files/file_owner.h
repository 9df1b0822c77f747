#pragma once
// Who owns a file: what Windows itself installed belongs to its installer service
// (TrustedInstaller), whatever folder it lies in.
#include "base/installer_service.h"

#include <windows.h>

// True on Windows when the open file or folder's owner, read through the handle, is the installer
// service. Under Wine owners carry no such meaning (every file is the user's), so it is never
// asked there.
bool IsOwnedBySystemInstaller(HANDLE file);
