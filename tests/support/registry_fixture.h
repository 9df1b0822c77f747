#pragma once
// Registry helpers for seeding and checking, in the 32-bit (own) or the 64-bit view.
#include "base/handles.h"

#include <windows.h>

#include <optional>
#include <string>

enum class View { Own, Wow64_64 };

// Opens root\key with the access plus the view's flag; empty when it cannot be opened.
UniqueRegKey OpenRegKey(HKEY root, const std::wstring& key, REGSAM access, View view = View::Own);

void SetRegString(HKEY root, const std::wstring& key, const std::wstring& name, const std::wstring& value,
                  View view = View::Own);
// A value of any type with exactly these bytes.
void SetRegBytes(HKEY root, const std::wstring& key, const std::wstring& name, DWORD type, const void* data,
                 DWORD size, View view = View::Own);
void SetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, DWORD value, View view = View::Own);
void CreateRegKey(HKEY root, const std::wstring& key, View view = View::Own);
bool RegKeyExists(HKEY root, const std::wstring& key, View view = View::Own);
std::optional<std::wstring> GetRegString(HKEY root, const std::wstring& key, const std::wstring& name,
                                         View view = View::Own);
std::optional<DWORD> GetRegDword(HKEY root, const std::wstring& key, const std::wstring& name, View view = View::Own);
// Deletes the value, if it is there.
void DeleteRegistryValue(HKEY root, const std::wstring& key, const std::wstring& name, View view = View::Own);
// Gives the key a DACL from SDDL text.
void SetKeyDacl(HKEY root, const std::wstring& key, const wchar_t* sddl, View view = View::Own);
// Deletes the key and everything below it, if it is there.
void DeleteRegTree(HKEY root, const std::wstring& key, View view = View::Own);

// The kernel's name of a key, as a registry link names its target: "\REGISTRY\MACHINE\<key>" for
// HKEY_LOCAL_MACHINE, "\REGISTRY\USER\<the user's SID>\<key>" for HKEY_CURRENT_USER. The key is
// spelt as the 64-bit view has it (a 32-bit key spells its Wow6432Node).
std::wstring KernelKeyName(HKEY root, const std::wstring& key);
// A volatile registry link root\link, in the view, that leads to the kernel name target.
void CreateRegistryLink(HKEY root, const std::wstring& link, const std::wstring& target, View view = View::Own);
// True when root\link, opened as itself, is a registry link.
bool IsRegistryLink(HKEY root, const std::wstring& link, View view = View::Own);
// Deletes the link itself (not what it leads to), if it is there.
void DeleteRegistryLink(HKEY root, const std::wstring& link, View view = View::Own);
