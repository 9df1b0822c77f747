#pragma once
// What the installer service keeps of a product besides the lists RemoveMsiReg cleans: its
// registration below the user it was installed for (Installer\UserData\<SID>\Products, with its
// cached package), its components' registrations and its upgrade code's entry, all below the
// machine's Installer key in the 64-bit view.
#include "registry/registry_key.h"
#include "script/run_context.h"

#include <string>
#include <vector>

// The user that per-machine products are installed for.
constexpr const wchar_t* MachineProductsSid = L"S-1-5-18";

// Takes the product's value (its packed code) out of each entry of a list whose values name
// products (a component's products, an upgrade code's), logged under `place`, and the entry with
// it only when no other product's value is left in it.
void RemoveProductValues(const RegistryKey& list, const std::wstring& place, const std::wstring& productKey,
                         RunContext& context);

// Removes the bookkeeping of the products (packed product codes) below the user they were installed
// for (its SID), with every product of that name registered for that user, and their values in the
// machine's upgrade codes: a component or upgrade code another product still uses keeps its
// registration, less this product's value.
void RemoveInstallerBookkeeping(const std::wstring& sid, const std::wstring& productName,
                                const std::vector<std::wstring>& productKeys, RunContext& context);

// The same for per-machine products: below the machine's user (by name too), and below every
// other user that holds one of the products.
void RemoveMachineProductBookkeeping(const std::wstring& productName, const std::vector<std::wstring>& productKeys,
                                     RunContext& context);
