#include "ui/prompts.h"

#include "base/handles.h"
#include "ui/resource_strings.h"

int ShowPrompt(const RunContext& context, const std::wstring& text, UINT flags)
{
    return MessageBoxW(nullptr, text.c_str(), context.caption.c_str(), flags);
}

int ShowStringPrompt(const RunContext& context, UINT id, UINT flags)
{
    return ShowPrompt(context, LoadResourceString(context.instance, id), flags);
}

namespace {

bool WriteAllBytes(HANDLE output, const std::string& bytes)
{
    DWORD written = 0;
    return WriteFile(output, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
           written == bytes.size();
}

// The text with CR LF line ends in the code page that a console program reading it expects.
std::string Encoded(const std::wstring& text, UINT codePage)
{
    std::wstring lines;
    for (wchar_t c : text) {
        if (c == L'\n')
            lines.push_back(L'\r');
        lines.push_back(c);
    }
    lines += L"\r\n";
    const int size = WideCharToMultiByte(codePage, 0, lines.data(), static_cast<int>(lines.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
    if (size > 0)
        WideCharToMultiByte(codePage, 0, lines.data(), static_cast<int>(lines.size()), &bytes[0], size, nullptr,
                            nullptr);
    return bytes;
}

} // namespace

bool WriteToConsole(const std::wstring& text)
{
    // A GUI program has standard output only when its starter handed it one (cmd's "> file").
    const HANDLE given = GetStdHandle(STD_OUTPUT_HANDLE);
    if (given != nullptr && given != INVALID_HANDLE_VALUE && GetFileType(given) != FILE_TYPE_UNKNOWN)
        return WriteAllBytes(given, Encoded(text, GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : CP_OEMCP));
    if (!AttachConsole(ATTACH_PARENT_PROCESS))
        return false;
    const UniqueHandle console(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    bool written = false;
    if (console) {
        const std::wstring lines = L"\r\n" + text + L"\r\n";
        DWORD count = 0;
        written = WriteConsoleW(console.get(), lines.data(), static_cast<DWORD>(lines.size()), &count, nullptr) != FALSE;
    }
    FreeConsole();
    return written;
}

void ShowOnConsoleOrPrompt(const RunContext& context, const std::wstring& text, UINT flags)
{
    if (!WriteToConsole(text) && !context.quiet)
        ShowPrompt(context, text, flags);
}
