#include "draft/walker.h"

#include "base/text.h"
#include "changes/platform.h"
#include "files/path_guard.h"
#include "registry/key_spelling.h"
#include "registry/registry_key.h"
#include "registry/registry_path.h"
#include "spooler/spooler.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

const wchar_t* const DriverEnvironments[] = {L"Windows NT x86", L"Windows x64"};
const wchar_t* const SessionManagerKey = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const wchar_t* const RestartQueueValue = L"PendingFileRenameOperations";

void SortRecords(std::vector<Record>& records)
{
    for (Record& record : records)
        record.makeOrder();
    std::sort(records.begin(), records.end(),
              [](const Record& a, const Record& b) { return CompareRecords(a, b) < 0; });
}

// How a key of the 32-bit view relates to the 64-bit one under WOW64.
enum class Sharing {
    Shared,   // one key for both views
    Separate, // the 32-bit view holds a key of its own
    Mixed,    // the children decide (HKEY_CURRENT_USER\Software, the Classes keys)
};

class Walker {
public:
    Walker(SnapshotWriter& writer, const ExcludedPlaces& excluded, SnapshotTotals& totals)
        : writer_(writer), excluded_(excluded), totals_(totals), wow64_(RunningUnderWow64())
    {
        if (wow64_) {
            platform_ = std::make_unique<SystemPlatform>();
            view64_ = RegistryView::SixtyFourBit(platform_->findRegDeleteKeyEx());
            wow64_ = view64_.is64Bit();
            windowsFolder_ = FoldedCase(WithoutTrailing(PlaceholderFolder(L"?WINDOWS?")));
        }
    }
    bool wow64() const { return wow64_; }

    void walkFolderPlace(const std::wstring& folder)
    {
        if (excluded_.excludesFile(folder))
            return;
        const DWORD attributes = GetFileAttributesW(accessPathOf(folder).c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return;
        Record record;
        record.section = Section::Files;
        record.path = folder;
        record.attributes = attributes;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            record.kind = RecordKind::File;
            emit(record);
            return;
        }
        record.kind = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? RecordKind::Link : RecordKind::Folder;
        emit(record);
        if (record.kind == RecordKind::Folder)
            walkFolder(folder, accessPathOf(folder));
    }

    // The entries at a drive's root that no place holds or lies below, sorted; each is recorded
    // as it is, never walked.
    std::vector<Record> rootEntries(const std::wstring& root, const std::vector<std::wstring>& places)
    {
        std::vector<Record> entries;
        for (Record& entry : listFolder(root, root).value_or(std::vector<Record>())) {
            bool holdsPlace = false;
            for (const std::wstring& place : places)
                holdsPlace = holdsPlace || IsSameOrAbove(entry.path, place);
            if (!holdsPlace && !excluded_.excludes(entry))
                entries.push_back(std::move(entry));
        }
        return entries;
    }
    void recordEntry(const Record& entry)
    {
        emit(entry);
        ++(entry.kind == RecordKind::File ? totals_.files : entry.kind == RecordKind::Link ? totals_.links : totals_.folders);
    }

    void walkKeyPlace(const std::wstring& keyPath, Section section)
    {
        const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(keyPath);
        if (!split)
            return;
        const HKEY root = RootKeyFromName(split->rootName);
        if (root == nullptr)
            return;
        const bool in32 = section == Section::Registry32;
        // The sharing of the place, worked out from the root down.
        Sharing sharing = Sharing::Mixed;
        std::wstring path = RootKeyName(root);
        std::size_t from = 0;
        const std::wstring& subKey = split->subKey;
        while (from <= subKey.size()) {
            std::size_t to = subKey.find(L'\\', from);
            if (to == std::wstring::npos)
                to = subKey.size();
            const std::wstring name = subKey.substr(from, to - from);
            sharing = childSharing(path, FoldedCase(path), sharing, name);
            path += L"\\" + name;
            from = to + 1;
        }
        if (in32 && sharing == Sharing::Shared)
            return;
        const RegistryKey key = RegistryKey::Open(root, subKey, KEY_READ, in32 ? RegistryView() : view64_);
        if (!key || excluded_.excludesKey(key.path()))
            return;
        walkKey(key, section, sharing);
    }

    void recordSpooler()
    {
        const Spooler spooler;
        if (!spooler.loaded())
            return;
        std::vector<Record> drivers;
        for (const wchar_t* environment : DriverEnvironments) {
            const std::optional<std::vector<InstalledDriver>> installed = spooler.drivers(environment);
            if (!installed)
                continue;
            for (const InstalledDriver& driver : *installed) {
                Record record = entry(Section::Drivers, std::wstring(environment) + L"\\" + driver.name,
                                      driver.driverPath);
                drivers.push_back(std::move(record));
            }
        }
        emitAll(drivers);
        std::vector<Record> printers;
        for (const LocalPrinter& printer : spooler.localPrinters())
            printers.push_back(entry(Section::Printers, printer.name, printer.driverName));
        emitAll(printers);
        totals_.spoolerEntries += drivers.size() + printers.size();
    }

    void recordRestartQueue()
    {
        const RegistryKey key =
            RegistryKey::Open(HKEY_LOCAL_MACHINE, SessionManagerKey, KEY_QUERY_VALUE, wow64_ ? view64_ : RegistryView());
        DWORD size = 0;
        DWORD type = REG_NONE;
        if (!key || RegQueryValueExW(key.get(), RestartQueueValue, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            return;
        Record record;
        record.section = Section::RestartQueue;
        record.kind = RecordKind::Entry;
        record.path = RestartQueueValue;
        record.data.resize(size);
        if (RegQueryValueExW(key.get(), RestartQueueValue, nullptr, &type, record.data.data(), &size) != ERROR_SUCCESS)
            return;
        record.data.resize(std::min<std::size_t>(size, InlineValueBytes * 64));
        record.makeOrder();
        emit(record);
    }

private:
    static std::wstring WithoutTrailing(std::wstring path)
    {
        while (!path.empty() && path.back() == L'\\')
            path.pop_back();
        return path;
    }

    // A path longer than the classic limit is reached through the "\\?\" form.
    static std::wstring accessPathOf(const std::wstring& path)
    {
        if (path.size() < 240 || path.compare(0, 2, L"\\\\") == 0)
            return path;
        return L"\\\\?\\" + path;
    }

    static Record entry(Section section, const std::wstring& path, const std::wstring& text)
    {
        Record record;
        record.section = section;
        record.kind = RecordKind::Entry;
        record.path = path;
        record.data.resize(text.size() * sizeof(wchar_t));
        if (!text.empty())
            std::memcpy(record.data.data(), text.data(), record.data.size());
        return record;
    }

    void emit(const Record& record)
    {
        writer_.write(record);
    }
    void emitAll(std::vector<Record>& records)
    {
        SortRecords(records);
        for (const Record& record : records)
            emit(record);
    }

    // The entries of a folder, sorted; nothing (and one more unreadable) when it cannot be listed.
    std::optional<std::vector<Record>> listFolder(const std::wstring& folder, const std::wstring& access)
    {
        WIN32_FIND_DATAW found = {};
        UniqueFindHandle find(FindFirstFileExW((access + L"\\*").c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
        if (!find) {
            ++totals_.unreadable;
            return std::nullopt;
        }
        std::vector<Record> children;
        const std::wstring prefix = WithoutTrailing(folder) + L"\\";
        do {
            const wchar_t* name = found.cFileName;
            if (std::wcscmp(name, L".") == 0 || std::wcscmp(name, L"..") == 0)
                continue;
            Record record;
            record.section = Section::Files;
            record.path = prefix + name;
            record.attributes = found.dwFileAttributes;
            if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                record.kind = RecordKind::File;
                record.size = (static_cast<std::uint64_t>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
                record.writeTime = (static_cast<std::uint64_t>(found.ftLastWriteTime.dwHighDateTime) << 32) |
                                   found.ftLastWriteTime.dwLowDateTime;
            } else
                record.kind = (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? RecordKind::Link
                                                                                          : RecordKind::Folder;
            children.push_back(std::move(record));
        } while (FindNextFileW(find.get(), &found));
        find.reset();
        SortRecords(children);
        return children;
    }

    void walkFolder(const std::wstring& folder, const std::wstring& access)
    {
        const std::optional<std::vector<Record>> listed = listFolder(folder, access);
        if (!listed)
            return;
        const std::vector<Record>& children = *listed;
        for (const Record& child : children) {
            if (excluded_.excludes(child))
                continue;
            emit(child);
            switch (child.kind) {
            case RecordKind::File:
                ++totals_.files;
                break;
            case RecordKind::Link:
                ++totals_.links; // a link is recorded, never walked
                break;
            default:
                ++totals_.folders;
                walkFolder(child.path, childAccessPath(child.path, access));
                break;
            }
        }
    }

    // Under WOW64 the Windows folder's "system32" is the 32-bit system folder for this program;
    // the real one is reached as "Sysnative" and recorded under its own name.
    std::wstring childAccessPath(const std::wstring& child, const std::wstring& parentAccess) const
    {
        const std::wstring name = child.substr(child.rfind(L'\\') + 1);
        if (wow64_ && EqualsIgnoreCase(name, L"system32") &&
            FoldedCase(child.substr(0, child.rfind(L'\\'))) == windowsFolder_)
            return accessPathOf(parentAccess + L"\\Sysnative");
        return accessPathOf(parentAccess + L"\\" + name);
    }

    // The sharing of a child of a key whose path and sharing are known.
    Sharing childSharing(const std::wstring& parentPath, const std::wstring& folded, Sharing parent,
                         const std::wstring& child) const
    {
        if (!wow64_)
            return Sharing::Shared;
        if (folded == L"HKEY_LOCAL_MACHINE")
            return EqualsIgnoreCase(child, L"SOFTWARE") ? Sharing::Separate : Sharing::Shared;
        if (folded == L"HKEY_CURRENT_USER")
            return EqualsIgnoreCase(child, L"Software") ? Sharing::Mixed : Sharing::Shared;
        if (folded == L"HKEY_LOCAL_MACHINE\\SOFTWARE" || folded == L"HKEY_CURRENT_USER\\SOFTWARE")
            return EqualsIgnoreCase(child, L"Classes") ? Sharing::Mixed : parent == Sharing::Separate ? Sharing::Separate
                                                                                                  : Sharing::Shared;
        if (folded == L"HKEY_LOCAL_MACHINE\\SOFTWARE\\CLASSES" || folded == L"HKEY_CURRENT_USER\\SOFTWARE\\CLASSES") {
            // A class key the 32-bit view holds apart lives in the 64-bit view's Wow6432Node.
            const std::optional<RegistryKeyPath> split = SplitRegistryKeyPath(parentPath);
            const RegistryKey redirected = RegistryKey::Open(RootKeyFromName(split->rootName),
                                                             split->subKey + L"\\Wow6432Node\\" + child, KEY_READ, view64_);
            return redirected ? Sharing::Separate : Sharing::Shared;
        }
        // The keys the two views share (App Paths, Clients...) are links from the 32-bit view's
        // place to the 64-bit key: one key, which a 32-bit program reaches without a view.
        if (parent == Sharing::Separate) {
            const std::wstring path = parentPath + L"\\" + child;
            if (IsSystemRegistryLink(path, path))
                return Sharing::Shared;
        }
        return parent == Sharing::Mixed ? Sharing::Shared : parent;
    }

    void walkKey(const RegistryKey& key, Section section, Sharing sharing)
    {
        const bool in32 = section == Section::Registry32;
        DWORD subKeys = 0, values = 0, maxValueName = 0, maxData = 0;
        if (RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, &maxValueName,
                             &maxData, nullptr, nullptr) != ERROR_SUCCESS)
            ++totals_.unreadable;
        if (!in32 || sharing == Sharing::Separate) {
            Record record;
            record.section = section;
            record.kind = RecordKind::Key;
            record.path = key.path();
            record.view64Only = !in32 && wow64_ && sharing == Sharing::Separate;
            emit(record);
            ++totals_.keys;
            if (values != 0)
                recordValues(key, record, maxValueName, maxData);
        }
        std::vector<Record> children;
        for (DWORD index = 0; subKeys != 0; ++index) {
            const std::optional<std::wstring> name = key.subKeyName(index);
            if (!name)
                break;
            if (name->empty())
                continue;
            // The 64-bit view's copy of the 32-bit view is recorded as that view.
            if (!in32 && wow64_ && EqualsIgnoreCase(*name, L"Wow6432Node"))
                continue;
            Record child;
            child.path = key.path() + L"\\" + *name;
            child.valueName = *name; // kept for opening
            children.push_back(std::move(child));
        }
        for (Record& child : children)
            child.kind = RecordKind::Key, child.section = section;
        SortRecords(children);
        const std::wstring folded = wow64_ ? FoldedCase(key.path()) : std::wstring();
        for (const Record& child : children) {
            if (excluded_.excludes(child))
                continue;
            const Sharing childShares = childSharing(key.path(), folded, sharing, child.valueName);
            if (in32 && childShares == Sharing::Shared)
                continue;
            // A link is recorded, never followed, but for the classes key of the 32-bit view,
            // which may be a link to the 64-bit view's Wow6432Node.
            const RegistryKey opened = childShares == Sharing::Mixed ? key.openChild(child.valueName, KEY_READ)
                                                                     : key.openChildOrLink(child.valueName, KEY_READ);
            if (!opened) {
                ++totals_.unreadable;
                Record record;
                record.section = section;
                record.kind = RecordKind::Key;
                record.path = child.path;
                record.view64Only = !in32 && wow64_ && childShares == Sharing::Separate;
                if (!in32 || childShares == Sharing::Separate)
                    emit(record), ++totals_.keys;
                continue;
            }
            walkKey(opened, section, childShares);
        }
    }

    void recordValues(const RegistryKey& key, const Record& keyRecord, DWORD maxName, DWORD maxData)
    {
        std::vector<Record> records;
        for (DWORD index = 0;; ++index) {
            std::optional<RegistryValue> value = key.valueAt(index, maxName + 2, maxData + 2);
            if (!value)
                break;
            if (!value->fits)
                continue;
            Record record;
            record.section = keyRecord.section;
            record.kind = RecordKind::Value;
            record.view64Only = keyRecord.view64Only;
            record.path = keyRecord.path;
            record.valueName = std::move(value->name);
            record.type = value->type;
            record.dataLength = value->data.size();
            if (value->data.size() > InlineValueBytes) {
                record.digested = true;
                record.digest = DigestBytes(value->data.data(), value->data.size());
            } else
                record.data = std::move(value->data);
            records.push_back(std::move(record));
        }
        totals_.values += records.size();
        emitAll(records);
    }

    SnapshotWriter& writer_;
    const ExcludedPlaces& excluded_;
    SnapshotTotals& totals_;
    bool wow64_;
    std::unique_ptr<SystemPlatform> platform_; // keeps the view's deletion function loaded
    RegistryView view64_;
    std::wstring windowsFolder_;
};

std::vector<std::wstring> SortedPlaces(std::vector<std::wstring> places, Section section)
{
    std::sort(places.begin(), places.end(), [section](const std::wstring& a, const std::wstring& b) {
        Record first, second;
        first.section = second.section = section;
        first.path = a;
        second.path = b;
        first.makeOrder();
        second.makeOrder();
        return CompareRecords(first, second) < 0;
    });
    return places;
}

} // namespace

bool RunningUnderWow64()
{
    SystemPlatform platform;
    return platform.isRunningUnderWow64();
}

std::wstring MachineIdentity()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD length = MAX_COMPUTERNAME_LENGTH + 1;
    std::wstring identity = GetComputerNameW(name, &length) ? std::wstring(name, length) : std::wstring();
    SystemPlatform platform;
    const RegistryView view =
        platform.isRunningUnderWow64() ? RegistryView::SixtyFourBit(platform.findRegDeleteKeyEx()) : RegistryView();
    const RegistryKey key = RegistryKey::Open(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", KEY_READ, view);
    if (const std::optional<std::wstring> guid = key.readString(L"MachineGuid", 128))
        identity += L" " + *guid;
    return identity;
}

SnapshotTotals TakeSnapshot(const std::wstring& path, const SnapshotPlaces& places, const ExcludedPlaces& excluded,
                            const SnapshotProgress& progress)
{
    SnapshotHeader header;
    header.machine = MachineIdentity();
    header.scope = places.scope;
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    header.takenAt = (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    header.wow64 = RunningUnderWow64();
    SnapshotTotals totals;
    SnapshotWriter writer(path, header);
    Walker walker(writer, excluded, totals);
    const std::vector<std::wstring> folders = SortedPlaces(places.folders, Section::Files);
    const std::vector<std::wstring> keys = SortedPlaces(places.keys, Section::Registry);
    const std::size_t count = folders.size() + (places.driveRoots.empty() ? 0 : 1) + keys.size() * (walker.wow64() ? 2 : 1) + (places.printers ? 1 : 0) +
                              (places.restartQueue ? 1 : 0);
    std::size_t done = 0;
    auto told = [&](const std::wstring& place) {
        if (progress)
            progress(place, ++done, count, totals);
    };
    // The places and the drives' root entries, merged in their order: no place lies in another,
    // and each place is recorded whole before whatever sorts after it.
    std::vector<Record> rootEntries;
    for (const std::wstring& root : places.driveRoots)
        for (Record& entry : walker.rootEntries(root, folders))
            rootEntries.push_back(std::move(entry));
    SortRecords(rootEntries);
    std::size_t nextEntry = 0;
    auto entriesBefore = [&](const Record* place) {
        for (; nextEntry < rootEntries.size() && (place == nullptr || CompareRecords(rootEntries[nextEntry], *place) < 0);
             ++nextEntry)
            walker.recordEntry(rootEntries[nextEntry]);
    };
    for (const std::wstring& folder : folders) {
        Record place;
        place.section = Section::Files;
        place.path = folder;
        place.makeOrder();
        entriesBefore(&place);
        walker.walkFolderPlace(folder);
        told(folder);
    }
    entriesBefore(nullptr);
    if (!places.driveRoots.empty())
        told(L"the drives' roots");
    for (const std::wstring& key : keys) {
        walker.walkKeyPlace(key, Section::Registry);
        told(key + (walker.wow64() ? L" (64-bit view)" : L""));
    }
    if (walker.wow64())
        for (const std::wstring& key : keys) {
            walker.walkKeyPlace(key, Section::Registry32);
            told(key + L" (32-bit view)");
        }
    if (places.printers) {
        walker.recordSpooler();
        told(L"printers and printer drivers");
    }
    if (places.restartQueue) {
        walker.recordRestartQueue();
        told(L"restart queue");
    }
    writer.finish();
    totals.bytes = writer.bytes();
    return totals;
}
