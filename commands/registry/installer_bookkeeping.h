#pragma once
// What the installer service keeps of a product besides the lists RemoveMsiReg cleans: its
// registration below the user it was installed for (Installer\UserData\<SID>\Products, with its
// cached package), its components' registrations and its upgrade code's entry, all below the
// machine's Installer key in the 64-bit view.
#include "script/run_context.h"

#include <string>
#include <vector>

// The user that per-machine products are installed for.
constexpr const wchar_t* MachineProductsSid = L"S-1-5-18";

// Removes the bookkeeping of the products (packed product codes) and of every product of that
// name registered for the user: a component another product still uses keeps its registration,
// less this product's value.
void RemoveInstallerBookkeeping(const std::wstring& sid, const std::wstring& productName,
                                std::vector<std::wstring> productKeys, RunContext& context);
