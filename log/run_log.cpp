#include "log/run_log.h"

bool RunLog::open(const std::wstring& path)
{
    if (path.empty())
        return false;
    file_.reset(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_)
        return false;
    path_ = path;
    const wchar_t byteOrderMark = 0xFEFF;
    writeText(std::wstring_view(&byteOrderMark, 1));
    write(L"Starting log...\n");
    return true;
}

void RunLog::close()
{
    if (!file_)
        return;
    write(L"End of log\n");
    file_.reset();
}

void RunLog::writeText(std::wstring_view text)
{
    if (!file_)
        return;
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
    DWORD written = 0;
    WriteFile(file_.get(), out.data(), static_cast<DWORD>(out.size() * sizeof(wchar_t)), &written, nullptr);
}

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
    std::wstring path(folder, length);
    path += RunLog::FileName;
    if (path.size() >= MAX_PATH)
        return {};
    return path;
}
