#pragma once
// What belongs to Windows itself among the fonts and scheduled tasks that products add beside it:
// no command removes these. (Services and environment variables are judged by the registry's
// product places, registry/registry_guard.h.)
#include <string>
#include <string_view>

// True for a font Windows ships: a file owned by the installer of Windows itself (as Windows
// marks the files it ships and protects), or one of the core fonts its dialogs and programs ask
// for by name.
bool IsWindowsFont(const std::wstring& path);

// True for a task folder of Windows' own ("\Microsoft" and everything below it), with or without
// its leading backslash.
bool IsWindowsTaskFolder(std::wstring_view folder);
