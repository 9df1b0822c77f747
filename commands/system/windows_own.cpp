#include "commands/system/windows_own.h"

#include "base/handles.h"
#include "base/text.h"
#include "commands/system/environment_list.h"
#include "files/file_handles.h"
#include "files/file_owner.h"
#include "files/path_guard.h"

#include <vector>

namespace {

struct Reasoned {
    const wchar_t* name;
    const wchar_t* reason;
};

const Reasoned WindowsVariables[] = {
    {L"Path", L"where every program, Windows' own first, is found"},
    {L"PATHEXT", L"what a bare program name may end with"},
    {L"TEMP", L"the temporary folder of every program"},
    {L"TMP", L"the temporary folder of every program"},
    {L"windir", L"the Windows folder, for programs and scripts"},
    {L"SystemRoot", L"the Windows folder, for services and drivers"},
    {L"SystemDrive", L"the drive Windows is on"},
    {L"ComSpec", L"the command interpreter"},
    {L"OS", L"the system's name, for scripts"},
    {L"NUMBER_OF_PROCESSORS", L"the machine's processors"},
    {L"PROCESSOR_ARCHITECTURE", L"the machine's processors"},
    {L"PROCESSOR_IDENTIFIER", L"the machine's processors"},
    {L"PROCESSOR_LEVEL", L"the machine's processors"},
    {L"PROCESSOR_REVISION", L"the machine's processors"},
    {L"PSModulePath", L"where the system's shell finds its modules"},
    {L"DriverData", L"where drivers keep their data"},
    {L"USERNAME", L"the user's name"},
    {L"USERPROFILE", L"the user's profile folder"},
    {L"APPDATA", L"the user's application data"},
    {L"LOCALAPPDATA", L"the user's local application data"},
    {L"HOMEDRIVE", L"the user's home"},
    {L"HOMEPATH", L"the user's home"},
    {L"ProgramData", L"the shared application data"},
    {L"ALLUSERSPROFILE", L"the shared application data"},
    {L"PUBLIC", L"the shared profile"},
    {L"ProgramFiles", L"the programs folder"},
    {L"CommonProgramFiles", L"the shared programs folder"},
    {L"OneDrive", L"the user's synchronised folder"},
};

// Fonts that Windows' own dialogs, the console and common programs ask for by file or face: a
// machine without them draws its windows wrongly.
const Reasoned WindowsFonts[] = {
    {L"arial.ttf", L"the default face of documents and web pages"},
    {L"arialbd.ttf", L"the default face of documents and web pages"},
    {L"cour.ttf", L"the default fixed face"},
    {L"coure.fon", L"the fixed face of the console"},
    {L"consola.ttf", L"the console's face"},
    {L"marlett.ttf", L"the window controls' symbols"},
    {L"segoeui.ttf", L"the face of Windows' own windows"},
    {L"segmdl2.ttf", L"the symbols of Windows' own windows"},
    {L"symbol.ttf", L"the symbol face documents rely on"},
    {L"tahoma.ttf", L"the face of older dialogs"},
    {L"times.ttf", L"the default serif face"},
    {L"verdana.ttf", L"the face of older dialogs and web pages"},
    {L"webdings.ttf", L"the symbol face documents rely on"},
    {L"wingding.ttf", L"the symbol face documents rely on"},
    {L"vgasys.fon", L"the system font"},
    {L"vgaoem.fon", L"the console's raster face"},
    {L"sserife.fon", L"the dialogs' raster face"},
};

template <std::size_t N>
bool InTable(const Reasoned (&table)[N], std::wstring_view name)
{
    for (const Reasoned& entry : table)
        if (EqualsIgnoreCase(entry.name, name))
            return true;
    return false;
}

bool StartsWithIgnoreCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// The program part of a service's image: the quoted text, or the whole unquoted text (whose
// program cannot be told from its arguments, and whose start is what counts).
std::wstring ImageProgram(std::wstring_view image)
{
    while (!image.empty() && image.front() == L' ')
        image.remove_prefix(1);
    if (!image.empty() && image.front() == L'"') {
        image.remove_prefix(1);
        const std::size_t end = image.find(L'"');
        return std::wstring(image.substr(0, end));
    }
    return std::wstring(image);
}

} // namespace

std::wstring WindowsFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT chars = GetSystemWindowsDirectoryW(folder, MAX_PATH);
    if (chars == 0 || chars >= MAX_PATH)
        return {};
    std::wstring text(folder, chars);
    while (text.size() > 3 && text.back() == L'\\')
        text.pop_back();
    return text;
}

bool LiesInWindowsFolder(const std::wstring& path)
{
    const std::wstring windows = WindowsFolder();
    const std::optional<std::wstring> normal = NormalFullPath(path);
    if (windows.empty() || !normal)
        return false;
    if (EqualsIgnoreCase(*normal, windows) || StartsWithIgnoreCase(*normal, windows + L"\\"))
        return true;
    const std::optional<FileIdentity> windowsIdentity = IdentityOf(windows);
    if (!windowsIdentity)
        return false;
    // Each folder on the way that is there, asked for what it is.
    std::wstring folder = *normal;
    for (;;) {
        const std::size_t slash = folder.find_last_of(L'\\');
        if (slash == std::wstring::npos || slash < 2)
            return false;
        const bool root = slash == 2 && folder[1] == L':';
        folder.resize(root ? slash + 1 : slash);
        const std::optional<FileIdentity> identity = IdentityOf(folder);
        if (identity && *identity == *windowsIdentity)
            return true;
        if (root || folder.size() <= 3)
            return false;
    }
}

bool IsWindowsImage(std::wstring_view image)
{
    std::wstring program = ImageProgram(image);
    if (program.empty())
        return true;
    if (StartsWithIgnoreCase(program, L"\\SystemRoot\\"))
        return true;
    if (StartsWithIgnoreCase(program, L"\\??\\"))
        program.erase(0, 4);
    program = ExpandedEnvironmentText(program);
    const bool qualified = (program.size() > 2 && program[1] == L':' && program[2] == L'\\') ||
                           StartsWithIgnoreCase(program, L"\\\\");
    // A driver named relative to the Windows folder, or a name Windows alone can resolve.
    if (!qualified)
        return true;
    return LiesInWindowsFolder(program);
}

bool IsWindowsEnvironmentVariable(std::wstring_view name)
{
    return InTable(WindowsVariables, name);
}

bool IsWindowsFont(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'\\');
    if (InTable(WindowsFonts, slash == std::wstring::npos ? std::wstring_view(path)
                                                          : std::wstring_view(path).substr(slash + 1)))
        return true;
    const UniqueHandle file(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return file && IsOwnedBySystemInstaller(file.get());
}

bool IsWindowsTaskFolder(std::wstring_view folder)
{
    while (!folder.empty() && folder.front() == L'\\')
        folder.remove_prefix(1);
    constexpr std::wstring_view windowsTasks = L"Microsoft";
    return EqualsIgnoreCase(folder, windowsTasks) ||
           (StartsWithIgnoreCase(folder, windowsTasks) && folder.size() > windowsTasks.size() &&
            folder[windowsTasks.size()] == L'\\');
}
