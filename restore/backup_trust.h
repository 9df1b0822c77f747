#pragma once
// Whether a backup may be trusted with what it puts back: only the system, the administrators and
// the account doing the restore may change its folder and its files. Anyone else who could write
// there could make a restore plant files in Program Files.
#include <windows.h>

// True when the open object (opened with READ_CONTROL) has an owner, or an entry of its DACL
// granting a right that changes it or what is made in it, for anyone but the system, the
// administrators, the installer service's account and the process's own user; also for a missing
// DACL (everyone may do everything) and when its security cannot be read.
bool OthersCanChange(HANDLE object);
