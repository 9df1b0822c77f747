// QuorvexDraft.exe: records what installations change and drafts removal scripts from it.
#include "base/system_library.h"
#include "draft/draft_commands.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

class StandardStreams : public DraftConsole {
public:
    void output(const std::string& utf8) override { write(STD_OUTPUT_HANDLE, utf8); }
    void message(const std::wstring& text) override
    {
        const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
        DWORD mode = 0;
        if (GetConsoleMode(handle, &mode)) {
            DWORD written = 0;
            WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            return;
        }
        const int bytes =
            WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
        std::string utf8(static_cast<std::size_t>(bytes), '\0');
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &utf8[0], bytes, nullptr, nullptr);
        write(STD_ERROR_HANDLE, utf8);
    }

private:
    static void write(DWORD stream, const std::string& bytes)
    {
        const HANDLE handle = GetStdHandle(stream);
        std::size_t done = 0;
        while (done < bytes.size()) {
            DWORD written = 0;
            if (!WriteFile(handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &written, nullptr) ||
                written == 0)
                return;
            done += written;
        }
    }
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    RestrictLibrarySearchToSystemFolder();
    std::vector<std::wstring> arguments(argv + 1, argv + argc);
    StandardStreams console;
    return RunDraftProgram(arguments, console);
}
