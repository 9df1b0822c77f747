#pragma once
// Who owns a file: what Windows itself installed belongs to its installer service
// (TrustedInstaller), whatever folder it lies in.
#include <windows.h>

// True for the installer service's SID (S-1-5-80-956008885-3418522649-1831038044-1851650760-3051221262).
bool IsSystemInstallerSid(PSID sid);

// True on Windows when the open file or folder's owner, read through the handle, is the installer
// service. Under Wine owners carry no such meaning (every file is the user's), so it is never
// asked there.
bool IsOwnedBySystemInstaller(HANDLE file);
