#include "log/run_log.h"

bool RunLog::open(const std::wstring& path)
{
    if (path.empty())
        return false;
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_)
        return false;
    const wchar_t byteOrderMark = 0xFEFF;
    if (!writeText(std::wstring_view(&byteOrderMark, 1)) || !writeText(L"Starting log...\n")) {
        file_.reset();
        return false;
    }
    path_ = path;
    return true;
}

bool RunLog::openFirst(const std::vector<std::wstring>& places)
{
    for (const std::wstring& place : places)
        if (open(place))
            return true;
    return false;
}

void RunLog::close()
{
    if (!file_)
        return;
    write(L"End of log\n");
    file_.reset();
}

bool RunLog::writeText(std::wstring_view text)
{
    if (!file_)
        return false;
    // Text mode: each line feed is written as carriage return and line feed.
    std::wstring out;
    out.reserve(text.size() + 8);
    for (wchar_t c : text) {
        if (c == L'\n')
            out.push_back(L'\r');
        out.push_back(c);
    }
    // Written at once, so that the log tells the truth up to the last command even if the
    // process is ended from outside.
    const DWORD size = static_cast<DWORD>(out.size() * sizeof(wchar_t));
    DWORD written = 0;
    return WriteFile(file_.get(), out.data(), size, &written, nullptr) && written == size;
}

namespace {

// The log's file name in the folder; empty when the folder is empty or the path would not fit.
std::wstring LogIn(std::wstring folder)
{
    if (folder.empty())
        return {};
    if (folder.back() != L'\\')
        folder += L'\\';
    std::wstring path = folder + RunLog::FileName;
    return path.size() < MAX_PATH ? path : std::wstring();
}

} // namespace

std::wstring EscapedControls(std::wstring_view text)
{
    static const wchar_t Digits[] = L"0123456789ABCDEF";
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        const bool control = c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
        if (!control) {
            out.push_back(c);
            continue;
        }
        out += L"\\x";
        for (int shift = c > 0xFF ? 12 : 4; shift >= 0; shift -= 4)
            out.push_back(Digits[(c >> shift) & 0xF]);
    }
    return out;
}

std::wstring RunLogPath()
{
    wchar_t folder[MAX_PATH] = {};
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return LogIn(std::wstring(folder, length));
}

std::vector<std::wstring> RunLogPlaces(const std::wstring& modulePath)
{
    std::vector<std::wstring> places;
    const auto add = [&places](const std::wstring& path) {
        if (!path.empty())
            places.push_back(path);
    };
    add(RunLogPath());
    wchar_t windows[MAX_PATH] = {};
    const UINT length = GetSystemWindowsDirectoryW(windows, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
        add(LogIn(std::wstring(windows, length) + L"\\Temp"));
    const std::size_t slash = modulePath.rfind(L'\\');
    if (slash != std::wstring::npos)
        add(LogIn(modulePath.substr(0, slash + 1)));
    return places;
}
