#include "commands/system/windows_own.h"

#include "base/handles.h"
#include "base/text.h"
#include "files/file_owner.h"

namespace {

struct ShippedFont {
    const wchar_t* file;
    const wchar_t* reason;
};

// Fonts that Windows' own dialogs, the console and common programs ask for by file or face: a
// machine without them draws its windows wrongly.
const ShippedFont WindowsFonts[] = {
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

bool IsShippedFontName(std::wstring_view file)
{
    for (const ShippedFont& font : WindowsFonts)
        if (EqualsIgnoreCase(font.file, file))
            return true;
    return false;
}

} // namespace

bool IsWindowsFont(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L'\\');
    if (IsShippedFontName(slash == std::wstring::npos ? std::wstring_view(path)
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
    return folder.size() >= windowsTasks.size() && EqualsIgnoreCase(folder.substr(0, windowsTasks.size()), windowsTasks) &&
           (folder.size() == windowsTasks.size() || folder[windowsTasks.size()] == L'\\');
}
