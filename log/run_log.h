#pragma once
// The run log: a UTF-16 little-endian text file with a byte-order mark and CR LF line ends,
// created anew by every run. The run sequence does not run a script without one.
#include "base/handles.h"
#include "base/text.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The text with each control character (line breaks, tabs, the C0 and C1 controls, the Unicode
// line and paragraph separators) written as "\x" and its code in hexadecimal ("\x0A").
std::wstring EscapedControls(std::wstring_view text);

class RunLog {
public:
    static constexpr const wchar_t* FileName = L"Quorvexlog.txt";

    // Creates (or truncates) the file and writes the first line. False when it cannot be created
    // or written.
    bool open(const std::wstring& path);
    // The first of the places that can be opened; false when none can.
    bool openFirst(const std::vector<std::wstring>& places);
    // Writes the last line and closes the file.
    void close();

    bool isOpen() const { return static_cast<bool>(file_); }
    // Where the log was written; empty when it could not be created.
    const std::wstring& path() const { return path_; }

    // Writes one line built from a pattern of this program's own (a literal, never outside text)
    // and its "%s" arguments, their control characters written as escapes (EscapedControls), so
    // that every line of the log is one this program wrote.
    template <std::size_t N, typename... Args>
    void write(const wchar_t (&pattern)[N], const Args&... args)
    {
        if (!held_)
            list(pattern, args...);
    }

    // A preview holds the commands' own lines back, so that its log lists only what a real run
    // would change; list writes even then.
    void holdLines(bool held) { held_ = held; }
    template <std::size_t N, typename... Args>
    void list(const wchar_t (&pattern)[N], const Args&... args)
    {
        writeText(FormatText(std::wstring_view(pattern, N - 1), {std::wstring_view(EscapedControls(args))...}));
    }

private:
    bool writeText(std::wstring_view text);

    bool held_ = false;

    UniqueHandle file_;
    std::wstring path_;
};

// The log's place: the user's temporary folder and the log's file name; empty when the
// temporary folder cannot be found or the path would not fit MAX_PATH.
std::wstring RunLogPath();

// Where a run may write its log, in order: the user's temporary folder, the Windows temporary
// folder, the program's own folder. Places that do not fit MAX_PATH are left out.
std::vector<std::wstring> RunLogPlaces(const std::wstring& modulePath);
