#include "script/script_text_hint.h"

#include "base/handles.h"

#include <windows.h>

#include <algorithm>

namespace {

constexpr DWORD HintBytes = 1024 * 1024;

char FoldedAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

bool ScriptTextMayHoldElement(const std::wstring& scriptPath, std::string_view elementName)
{
    const UniqueHandle file(CreateFileW(scriptPath.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        return false;
    LARGE_INTEGER size = {};
    if (!GetFileSizeEx(file.get(), &size))
        return false;
    std::string bytes(static_cast<std::size_t>(size.QuadPart < HintBytes ? size.QuadPart : HintBytes), '\0');
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return false;
    bytes.resize(read);
    // Without its zero bytes, the UTF-16 of an ASCII name reads as the name itself.
    bytes.erase(std::remove(bytes.begin(), bytes.end(), '\0'), bytes.end());
    std::string wanted = "<" + std::string(elementName);
    for (std::string* text : {&bytes, &wanted})
        std::transform(text->begin(), text->end(), text->begin(), FoldedAscii);
    return bytes.find(wanted) != std::string::npos;
}
