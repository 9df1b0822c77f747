#pragma once
// What belongs to Windows itself among the services, environment variables, fonts and scheduled
// tasks that products add beside it: no command removes these.
#include <string>
#include <string_view>

// The real Windows folder (not a per-user one), without a trailing backslash; empty when the
// system does not give it.
std::wstring WindowsFolder();

// True when the path is the Windows folder or lies inside it: by its normal name, and by the
// identity of the folders on its way, so that a short name, a link or a drive letter mapped to
// the Windows folder reaches it too.
bool LiesInWindowsFolder(const std::wstring& path);

// True when the program of a command line that the system starts (a service's configured image
// as the service manager gives it, a file type's open command) is Windows': a program or driver
// in the Windows folder (also through %SystemRoot% or \SystemRoot), a driver named relative to
// it, or an image that is empty or not fully qualified (then Windows picks it).
bool IsWindowsImage(std::wstring_view image);

// True for the environment variables that Windows defines and its programs rely on (Path, TEMP,
// windir and the like): they are never deleted whole, in the machine's environment or a user's.
bool IsWindowsEnvironmentVariable(std::wstring_view name);

// True for a font Windows ships: a file owned by the installer of Windows itself (as Windows
// marks the files it ships and protects), or one of the core fonts its dialogs and programs ask
// for by name.
bool IsWindowsFont(const std::wstring& path);

// True for a task folder of Windows' own ("\Microsoft" and everything below it), with or without
// its leading backslash.
bool IsWindowsTaskFolder(std::wstring_view folder);
