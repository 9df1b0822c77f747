#include "draft/draft_commands.h"

#include "base/text.h"
#include "draft/differ.h"
#include "draft/script_writer.h"
#include "draft/walker.h"

#include <windows.h>

#include <optional>

namespace {

const wchar_t* const Usage =
    L"Usage:\n"
    L"  QuorvexDraft.exe snapshot FILE [/only PLACE]...\n"
    L"      records the places installations write to in FILE; /only records just the folders,\n"
    L"      registry keys (HKEY_...), \"printers\" and \"restart-queue\" given\n"
    L"  QuorvexDraft.exe draft BEFORE [AFTER] [/out FILE]\n"
    L"      writes a removal script for what changed from snapshot BEFORE to snapshot AFTER (or to\n"
    L"      the machine as it is now), to FILE or to the standard output\n";

// The time since the program started and the processor time it used, for the closing line.
std::wstring TimesSoFar()
{
    FILETIME created = {}, exited = {}, kernel = {}, user = {}, now = {};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    auto ticks = [](const FILETIME& time) {
        return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    };
    auto seconds = [](unsigned long long hundredNanoseconds) {
        const unsigned long long centiseconds = hundredNanoseconds / 100000;
        const unsigned long long fraction = centiseconds % 100;
        return std::to_wstring(centiseconds / 100) + (fraction < 10 ? L".0" : L".") + std::to_wstring(fraction);
    };
    return L"in " + seconds(ticks(now) - ticks(created)) + L" s (" + seconds(ticks(kernel) + ticks(user)) +
           L" s of processor time)";
}

bool IsSwitch(const std::wstring& argument, const wchar_t* name)
{
    return EqualsIgnoreCase(argument, name) ||
           (argument.size() > 1 && argument[0] == L'-' && EqualsIgnoreCase(argument.substr(1), name + 1));
}

std::wstring FullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::wstring(full, length) : path;
}

SnapshotPlaces PlacesOfScope(const std::wstring& scope)
{
    if (scope.empty())
        return StandardPlaces();
    std::vector<std::wstring> given;
    std::size_t from = 0;
    for (std::size_t to = scope.find(L'\n'); to != std::wstring::npos; from = to + 1, to = scope.find(L'\n', from))
        given.push_back(scope.substr(from, to - from));
    SnapshotPlaces places;
    PlacesGiven(given, places);
    return places;
}

// Takes a snapshot into `path` through a file beside it, so that a failed snapshot leaves
// nothing that looks whole.
SnapshotTotals Snapshot(const std::wstring& path, const SnapshotPlaces& places, std::vector<std::wstring> ownFiles,
                        DraftConsole& console)
{
    const std::wstring partial = path + L".partial";
    ownFiles.push_back(path);
    ownFiles.push_back(partial);
    const ExcludedPlaces excluded(ownFiles);
    const SnapshotTotals totals = TakeSnapshot(
        partial, places, excluded,
        [&console](const std::wstring& place, std::size_t done, std::size_t of, const SnapshotTotals& sum) {
            console.message(L"[" + std::to_wstring(done) + L"/" + std::to_wstring(of) + L"] " + place + L": " +
                            std::to_wstring(sum.entries()) + L" entries so far\n");
        });
    if (!MoveFileExW(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING))
        throw SnapshotError(path + L": cannot be written (error " + std::to_wstring(GetLastError()) + L")");
    return totals;
}

// The command's words after its name: up to `most` file names, and the values of its one switch.
struct CommandWords {
    std::vector<std::wstring> files;
    std::vector<std::wstring> switchValues;
};

std::optional<CommandWords> ReadWords(const std::vector<std::wstring>& arguments, const wchar_t* switchName,
                                      std::size_t most, DraftConsole& console)
{
    CommandWords words;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (IsSwitch(arguments[i], switchName) && i + 1 < arguments.size())
            words.switchValues.push_back(arguments[++i]);
        else if (words.files.size() < most && arguments[i][0] != L'/')
            words.files.push_back(FullPath(arguments[i]));
        else {
            console.message(L"Unknown argument: " + arguments[i] + L"\n" + Usage);
            return std::nullopt;
        }
    }
    if (words.files.empty()) {
        console.message(Usage);
        return std::nullopt;
    }
    return words;
}

int SnapshotCommand(const std::vector<std::wstring>& arguments, DraftConsole& console)
{
    const std::optional<CommandWords> words = ReadWords(arguments, L"/only", 1, console);
    if (!words)
        return DraftUnusableInput;
    const std::wstring& file = words->files.front();
    const std::vector<std::wstring>& only = words->switchValues;
    SnapshotPlaces places = StandardPlaces();
    if (!only.empty() && !PlacesGiven(only, places)) {
        console.message(L"/only takes fully qualified folders, registry keys by their full root names (HKEY_...), "
                        L"\"printers\" and \"restart-queue\"\n");
        return DraftUnusableInput;
    }
    const SnapshotTotals totals = Snapshot(file, places, {}, console);
    console.output(
        "Recorded " + std::to_string(totals.entries()) + " entries: " + std::to_string(totals.files) + " files, " +
        std::to_string(totals.folders) + " folders, " + std::to_string(totals.links) + " links, " +
        std::to_string(totals.keys) + " keys, " + std::to_string(totals.values) + " values, " +
        std::to_string(totals.spoolerEntries) + " printers and printer drivers; " + std::to_string(totals.bytes) +
        " bytes" + (totals.unreadable ? ", " + std::to_string(totals.unreadable) + " folders or keys unreadable" : "") +
        ".\n");
    console.message(L"Snapshot written to " + file + L" " + TimesSoFar() + L".\n");
    return DraftDone;
}

int DraftCommand(const std::vector<std::wstring>& arguments, DraftConsole& console)
{
    const std::optional<CommandWords> words = ReadWords(arguments, L"/out", 2, console);
    if (!words)
        return DraftUnusableInput;
    const std::vector<std::wstring>& files = words->files;
    const std::wstring out = words->switchValues.empty() ? std::wstring() : FullPath(words->switchValues.back());
    SnapshotReader before(files[0]);
    std::wstring now;
    if (files.size() == 1) {
        if (before.header().machine != MachineIdentity())
            throw SnapshotError(files[0] + L": is a snapshot of another machine (" + before.header().machine +
                                L"); this one is " + MachineIdentity());
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        now = std::wstring(temp) + L"QuorvexDraft-" + std::to_wstring(GetCurrentProcessId()) + L".snapshot";
        console.message(L"Recording the machine as it is now\n");
        Snapshot(now, PlacesOfScope(before.header().scope), {files[0], out}, console);
    }
    struct RemovedAtEnd {
        std::wstring path;
        ~RemovedAtEnd()
        {
            if (!path.empty())
                DeleteFileW(path.c_str());
        }
    } nowFile{now};
    const std::wstring afterPath = now.empty() ? files[1] : now;
    SnapshotReader after(afterPath);
    if (before.header().machine != after.header().machine)
        throw SnapshotError(afterPath + L": is a snapshot of another machine (" + after.header().machine + L") than " +
                            files[0] + L" (" + before.header().machine + L")");
    if (before.header().scope != after.header().scope)
        throw SnapshotError(afterPath + L": recorded other places than " + files[0]);
    std::vector<std::wstring> ownFiles = files;
    if (!out.empty())
        ownFiles.push_back(out);
    const ExcludedPlaces excluded(ownFiles);
    const SnapshotChanges changes = CompareSnapshots(before, after, excluded);
    if (changes.empty()) {
        console.message(L"No change from " + files[0] + L" to " + (now.empty() ? files[1] : L"now") + L".\n");
        return DraftNoChange;
    }
    const DraftScript script =
        WriteDraftScript(changes, L"from the snapshots " + files[0] + L" and " + (now.empty() ? files[1] : L"now"));
    if (out.empty())
        console.output(script.utf8);
    else {
        UniqueHandle file(CreateFileW(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!file || !WriteFile(file.get(), script.utf8.data(), static_cast<DWORD>(script.utf8.size()), &written,
                                nullptr) ||
            written != script.utf8.size()) {
            console.message(out + L": cannot be written (error " + std::to_wstring(GetLastError()) + L")\n");
            return DraftUnusableInput;
        }
    }
    console.message(L"Drafted " + std::to_wstring(script.commands) + L" commands and " +
                    std::to_wstring(script.comments) + L" comments for the author" +
                    (out.empty() ? L"" : L" in " + out) + L", " + TimesSoFar() + L".\n");
    return DraftDone;
}

} // namespace

int RunDraftProgram(const std::vector<std::wstring>& arguments, DraftConsole& console)
{
    try {
        if (!arguments.empty() && EqualsIgnoreCase(arguments[0], L"snapshot"))
            return SnapshotCommand(arguments, console);
        if (!arguments.empty() && EqualsIgnoreCase(arguments[0], L"draft"))
            return DraftCommand(arguments, console);
        console.message(Usage);
        return DraftUnusableInput;
    } catch (const SnapshotError& error) {
        console.message(error.message() + L"\n");
        return DraftUnusableInput;
    }
}
