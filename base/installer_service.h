#pragma once
// The account of the system's installer service (TrustedInstaller), which on Windows owns what
// Windows itself installed: keys, files and folders.
#include <windows.h>

// True for the installer service's SID: S-1-5-80 and the SHA-1 of its service name in upper case,
// S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464.
bool IsSystemInstallerSid(PSID sid);
