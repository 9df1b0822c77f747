#pragma once
// The shell's answers for one run: each shell folder is asked the first time something needs it
// and kept, so that the placeholders, the folder guard and every user profile share one answer.
// The shell's library is loaded on that first question, not when the program starts. One thread
// may ask while another works out the run's folder guard: the answers are kept under a lock.
#include "base/system_library.h"

#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ShellFolders {
public:
    ShellFolders() = default;
    ShellFolders(const ShellFolders&) = delete;
    ShellFolders& operator=(const ShellFolders&) = delete;

    // The folder of a shell folder value (CSIDL), ending with a backslash; empty when the shell
    // has none.
    std::optional<std::wstring> folder(int csidl) const;
    // The user's temporary folder, ending with a backslash; empty when there is none that fits.
    std::optional<std::wstring> temp() const;

private:
    mutable std::mutex lock_;
    mutable OnDemandSystemLibrary shell32_{L"shell32.dll"};
    mutable std::vector<std::pair<int, std::optional<std::wstring>>> answers_; // csidl, folder
    mutable std::optional<std::optional<std::wstring>> temp_;
};
