#pragma once
// What the file-removal tests need beyond the shared support: a file held open by another
// process, the restart queue, Wine's restart, and Unix symbolic links inside the prefix.
#include <windows.h>

#include <string>
#include <vector>

// The file held open with share mode 0 by a second Wine process (hold_file.exe) until release()
// or destruction; Wine enforces sharing only between its own processes.
class HeldFile {
public:
    explicit HeldFile(const std::wstring& path);
    ~HeldFile() { release(); }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool held() const { return held_; }
    void release();

private:
    HANDLE process_ = nullptr;
    bool held_ = false;
};

// The paths queued for deletion at restart (the "\??\" form), in queue order.
std::vector<std::wstring> PendingDeletions();

// Wine's restart ("wineboot -r"), which carries out the queue. Machine-global: only for tests
// that run serially.
void RestartWine();

// A Unix symbolic link at `link` to the folder `target` (both Windows paths inside the prefix);
// Wine shows it as a folder with FILE_ATTRIBUTE_REPARSE_POINT.
void CreateFolderSymlink(const std::wstring& link, const std::wstring& target);
// Removes such a link from the Unix side (Windows calls cannot remove it under Wine).
void RemoveSymlink(const std::wstring& link);
