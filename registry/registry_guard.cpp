#include "registry/registry_guard.h"

#include "base/installer_service.h"
#include "base/text.h"
#include "registry/registry_path.h"

#include <windows.h>

#include <vector>

namespace {

// Command lines and paths read from the registry are judged up to this many characters.
constexpr DWORD CommandBytes = 2048;

std::wstring Expanded(std::wstring_view text)
{
    const std::wstring source(text);
    std::vector<wchar_t> buffer(32768, L'\0');
    const DWORD length = ExpandEnvironmentStringsW(source.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length > buffer.size())
        return source;
    return std::wstring(buffer.data());
}

std::wstring TrimmedStart(std::wstring_view text)
{
    while (!text.empty() && (text.front() == L' ' || text.front() == L'\t'))
        text.remove_prefix(1);
    return std::wstring(text);
}

bool StartsWithIgnoreCase(std::wstring_view text, std::wstring_view prefix)
{
    return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::wstring FolderOf(UINT (WINAPI *get)(LPWSTR, UINT))
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = get(folder, MAX_PATH);
    return length == 0 || length >= MAX_PATH ? std::wstring() : WithTrailingBackslash(folder);
}

std::wstring WindowsFolder()
{
    return FolderOf(GetSystemWindowsDirectoryW);
}

bool IsFile(const std::wstring& path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// The program at the start of a command line: quoted, or up to the end of its first name with a
// program's extension, or up to the first blank; and the text after it.
std::pair<std::wstring, std::wstring> SplitProgram(const std::wstring& commandLine)
{
    if (!commandLine.empty() && commandLine.front() == L'"') {
        const std::size_t close = commandLine.find(L'"', 1);
        if (close == std::wstring::npos)
            return {commandLine.substr(1), {}};
        return {commandLine.substr(1, close - 1), commandLine.substr(close + 1)};
    }
    std::size_t end = std::wstring::npos;
    const std::wstring folded = FoldedCase(commandLine);
    for (const wchar_t* extension : {L".exe", L".dll", L".sys", L".com", L".cpl", L".ocx", L".drv", L".scr"}) {
        for (std::size_t at = 0; (at = folded.find(FoldedCase(extension), at)) != std::wstring::npos; ++at) {
            const std::size_t after = at + 4;
            if (after == commandLine.size() || std::wstring(L" \t,\"").find(commandLine[after]) != std::wstring::npos) {
                end = std::min(end, after);
                break;
            }
        }
    }
    if (end == std::wstring::npos)
        end = std::min(commandLine.find_first_of(L" \t"), commandLine.size());
    return {commandLine.substr(0, end), end < commandLine.size() ? commandLine.substr(end) : std::wstring()};
}

std::wstring FileNameOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The system's hosts that run or load the file their command line names next: that file is judged.
bool IsHost(const std::wstring& program)
{
    for (const wchar_t* host : {L"rundll32.exe", L"rundll32", L"wscript.exe", L"cscript.exe"})
        if (EqualsIgnoreCase(FileNameOf(program), host))
            return true;
    return false;
}

// The class identifier in text ("{...}" of 38 characters), or nothing.
std::optional<std::wstring> ClassIdIn(const std::optional<std::wstring>& text)
{
    if (!text || text->size() != 38 || text->front() != L'{' || text->back() != L'}')
        return std::nullopt;
    return *text;
}

std::optional<std::wstring> Because(const wchar_t* what, const std::wstring& file)
{
    return std::wstring(what) + L" lies in the Windows folder: " + Quoted(file);
}

// ---- The rules of the place table, one small judge each. Each gives why the entry is the system's.

struct EntryProbe {
    const RegistryKey& entry;      // the entry's key (key entries), or the key of the values (value entries)
    const std::wstring& name;      // the entry's name
    const ProductPlace& place;
    const RegistryValue* value;    // value entries: the value as it is now
};

RegistryKey OpenClass(const std::wstring& classId, const RegistryKey& from)
{
    return RegistryKey::Open(HKEY_CLASSES_ROOT, L"CLSID\\" + classId, KEY_READ, from.view().forUser(nullptr));
}

std::optional<std::wstring> SystemClass(const RegistryKey& classKey)
{
    if (!classKey)
        return std::nullopt;
    for (const wchar_t* server : {L"InprocServer32", L"LocalServer32"}) {
        const RegistryKey serverKey = classKey.openChild(server, KEY_READ);
        const std::optional<std::wstring> file = serverKey.readString(L"", CommandBytes);
        if (!file || file->empty())
            continue;
        // The runtime that hosts managed classes loads the assembly its code base names; a managed
        // class without one is the framework's own.
        if (EqualsIgnoreCase(FileNameOf(SplitProgram(TrimmedStart(Expanded(*file))).first), L"mscoree.dll")) {
            const std::optional<std::wstring> codeBase = serverKey.readString(L"CodeBase", CommandBytes);
            if (!codeBase)
                return std::wstring(L"a class of the framework's own: its server is the runtime, with no code base");
            continue;
        }
        if (RunsFromWindowsFolder(*file))
            return Because(L"its server", *file);
    }
    return std::nullopt;
}

std::optional<std::wstring> SystemClassById(const std::wstring& classId, const RegistryKey& from)
{
    const std::optional<std::wstring> reason = SystemClass(OpenClass(classId, from));
    if (!reason)
        return std::nullopt;
    return L"the class " + classId + L" it names is the system's: " + *reason;
}

std::optional<std::wstring> SystemCommand(const RegistryKey& verb)
{
    const std::optional<std::wstring> command = verb.openChild(L"command", KEY_READ).readString(L"", CommandBytes);
    if (command && RunsFromWindowsFolder(*command))
        return Because(L"the program its command starts", SplitProgram(TrimmedStart(Expanded(*command))).first);
    if (const std::optional<std::wstring> delegate = ClassIdIn(verb.openChild(L"command", KEY_READ).readString(L"DelegateExecute", CommandBytes)))
        return SystemClassById(*delegate, verb);
    return std::nullopt;
}

std::optional<std::wstring> AnyEntry(const EntryProbe&)
{
    return std::nullopt;
}

std::optional<std::wstring> ClassServerRule(const EntryProbe& probe)
{
    return SystemClass(probe.entry);
}

// A ProgID or application by its open command and its class.
std::optional<std::wstring> SystemType(const RegistryKey& type)
{
    if (const std::optional<std::wstring> reason = SystemCommand(type.openChild(L"shell\\open", KEY_READ)))
        return L"its open command is the system's: " + *reason;
    if (const std::optional<std::wstring> classId = ClassIdIn(type.openChild(L"CLSID", KEY_READ).readString(L"", CommandBytes)))
        return SystemClassById(*classId, type);
    return std::nullopt;
}

// A ProgID by its own verbs and class; a file extension by its own and by those of the type it
// names, whose open command is the extension's.
std::optional<std::wstring> FileTypeRule(const EntryProbe& probe)
{
    if (const std::optional<std::wstring> reason = SystemType(probe.entry))
        return reason;
    if (probe.name.empty() || probe.name.front() != L'.')
        return std::nullopt;
    const std::optional<std::wstring> typeName = probe.entry.readString(L"", CommandBytes);
    if (!typeName || !NamesSubKey(*typeName))
        return std::nullopt;
    if (const std::optional<std::wstring> reason = SystemNameReason(SystemNames::ClassesAndTypes, *typeName))
        return L"the type it names, " + Quoted(*typeName) + L", is " + *reason;
    const RegistryKey type = RegistryKey::Open(HKEY_CLASSES_ROOT, *typeName, KEY_READ, probe.entry.view().forUser(nullptr));
    const std::optional<std::wstring> reason = SystemType(type);
    return reason ? std::optional<std::wstring>(L"the type it names, " + Quoted(*typeName) + L": " + *reason) : std::nullopt;
}

std::optional<std::wstring> VerbRule(const EntryProbe& probe)
{
    return SystemCommand(probe.entry);
}

std::optional<std::wstring> ClassNamedByKeyRule(const EntryProbe& probe)
{
    const std::optional<std::wstring> classId = ClassIdIn(probe.name);
    return classId ? SystemClassById(*classId, probe.entry) : std::nullopt;
}

std::optional<std::wstring> TypeLibraryRule(const EntryProbe& probe)
{
    // TypeLib\{id}\<version>\<locale>\win32|win64: the library's file for each.
    const RegistryKey& library = probe.entry;
    for (DWORD v = 0; const std::optional<std::wstring> version = library.subKeyName(v); ++v) {
        const RegistryKey versionKey = library.openChild(*version, KEY_READ);
        for (DWORD l = 0; const std::optional<std::wstring> locale = versionKey.subKeyName(l); ++l)
            for (const wchar_t* platform : {L"win32", L"win64"}) {
                const std::optional<std::wstring> file =
                    versionKey.openChild(*locale + L"\\" + platform, KEY_READ).readString(L"", CommandBytes);
                if (file && LiesInWindowsFolder(*file))
                    return Because(L"its file", *file);
            }
    }
    return std::nullopt;
}

std::optional<std::wstring> InterfaceRule(const EntryProbe& probe)
{
    if (const std::optional<std::wstring> library = ClassIdIn(probe.entry.openChild(L"TypeLib", KEY_READ).readString(L"", CommandBytes))) {
        const RegistryKey libraryKey = RegistryKey::Open(HKEY_CLASSES_ROOT, L"TypeLib\\" + *library, KEY_READ, probe.entry.view().forUser(nullptr));
        const std::wstring name = *library;
        if (libraryKey)
            if (const std::optional<std::wstring> reason = TypeLibraryRule(EntryProbe{libraryKey, name, probe.place, nullptr}))
                return L"its type library is the system's: " + *reason;
    }
    const std::optional<std::wstring> proxy = ClassIdIn(probe.entry.openChild(L"ProxyStubClsid32", KEY_READ).readString(L"", CommandBytes));
    // The marshalers every automation interface shares say nothing of whose the interface is.
    for (const wchar_t* shared : {L"{00020424-0000-0000-C000-000000000046}", L"{00020420-0000-0000-C000-000000000046}"})
        if (proxy && EqualsIgnoreCase(*proxy, shared))
            return std::nullopt;
    return proxy ? SystemClassById(*proxy, probe.entry) : std::nullopt;
}

std::optional<std::wstring> ServiceImage(const RegistryKey& service, const std::wstring& name)
{
    if (const std::optional<std::wstring> image = service.readString(L"ImagePath", CommandBytes)) {
        if (RunsFromWindowsFolder(*image))
            return Because(L"its image", SplitProgram(TrimmedStart(Expanded(*image))).first);
        return std::nullopt;
    }
    // A driver without an image path is loaded from the system's drivers folder; a key with neither
    // is settings the system keeps under the services (the network's catalogues, counters).
    DWORD type = 0;
    DWORD size = sizeof(type);
    if (RegQueryValueExW(service.get(), L"Type", nullptr, nullptr, reinterpret_cast<BYTE*>(&type), &size) == ERROR_SUCCESS &&
        (type & (SERVICE_KERNEL_DRIVER | SERVICE_FILE_SYSTEM_DRIVER)) != 0)
        return Because(L"its image", L"System32\\drivers\\" + name + L".sys");
    return std::wstring(L"it names no image of its own: the system's settings");
}

std::optional<std::wstring> ServiceRule(const EntryProbe& probe)
{
    return ServiceImage(probe.entry, probe.name);
}

std::optional<std::wstring> AppIdRule(const EntryProbe& probe)
{
    const std::optional<std::wstring> service = probe.entry.readString(L"LocalService", CommandBytes);
    if (!service || !NamesSubKey(*service))
        return std::nullopt;
    const RegistryKey serviceKey = RegistryKey::Open(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Services\\" + *service,
                                                     KEY_READ, probe.entry.view().forUser(nullptr));
    if (!serviceKey)
        return std::nullopt;
    const std::optional<std::wstring> reason = ServiceImage(serviceKey, *service);
    return reason ? std::optional<std::wstring>(L"the service it runs in is the system's: " + *reason) : std::nullopt;
}

std::optional<std::wstring> ProgramValueRule(const EntryProbe& probe)
{
    const std::optional<std::wstring> program = probe.entry.readString(probe.place.valueName, CommandBytes);
    if (!program || program->empty())
        return std::nullopt;
    // A list of files (event message files) is judged by its first.
    const std::wstring first = program->substr(0, program->find(L';'));
    if (RunsFromWindowsFolder(first))
        return Because(L"the program it names", SplitProgram(TrimmedStart(Expanded(first))).first);
    return std::nullopt;
}

std::optional<std::wstring> ValueDataClassRule(const EntryProbe& probe)
{
    const std::optional<std::wstring> classId = ClassIdIn(probe.entry.readString(probe.place.valueName, CommandBytes));
    return classId ? SystemClassById(*classId, probe.entry) : std::nullopt;
}

std::optional<std::wstring> CommandValueRule(const EntryProbe& probe)
{
    const std::optional<std::wstring> command = probe.value ? probe.value->text() : std::nullopt;
    if (command && RunsFromWindowsFolder(*command))
        return Because(L"the program it starts", SplitProgram(TrimmedStart(Expanded(*command))).first);
    return std::nullopt;
}

std::optional<std::wstring> FileNameValueRule(const EntryProbe& probe)
{
    return LiesInWindowsFolder(probe.name) ? Because(L"the file it counts", probe.name) : std::nullopt;
}

std::optional<std::wstring> ClassNameValueRule(const EntryProbe& probe)
{
    const std::optional<std::wstring> classId = ClassIdIn(probe.name);
    return classId ? SystemClassById(*classId, probe.entry) : std::nullopt;
}

std::optional<std::wstring> TypeNameValueRule(const EntryProbe& probe)
{
    if (!NamesSubKey(probe.name))
        return std::nullopt;
    const RegistryKey type = RegistryKey::Open(HKEY_CLASSES_ROOT, probe.name, KEY_READ, probe.entry.view().forUser(nullptr));
    if (!type)
        return std::nullopt;
    const std::optional<std::wstring> reason = SystemType(type);
    return reason ? std::optional<std::wstring>(L"the type it names is the system's: " + *reason) : std::nullopt;
}

using EntryJudge = std::optional<std::wstring> (*)(const EntryProbe&);

struct RuleJudge {
    EntryRule rule;
    EntryJudge judge;
};

// Every rule of the place table and its judge.
const RuleJudge RuleJudges[] = {
    {EntryRule::Any, AnyEntry},
    {EntryRule::ClassServer, ClassServerRule},
    {EntryRule::FileType, FileTypeRule},
    {EntryRule::Verb, VerbRule},
    {EntryRule::ClassNamedByKey, ClassNamedByKeyRule},
    {EntryRule::Interface, InterfaceRule},
    {EntryRule::TypeLibrary, TypeLibraryRule},
    {EntryRule::AppId, AppIdRule},
    {EntryRule::Service, ServiceRule},
    {EntryRule::ProgramValue, ProgramValueRule},
    {EntryRule::CommandValue, CommandValueRule},
    {EntryRule::FileNameValue, FileNameValueRule},
    {EntryRule::ClassNameValue, ClassNameValueRule},
    {EntryRule::TypeNameValue, TypeNameValueRule},
    {EntryRule::ValueDataClass, ValueDataClassRule},
};

std::optional<std::wstring> JudgeEntry(const EntryProbe& probe)
{
    for (const RuleJudge& entry : RuleJudges)
        if (entry.rule == probe.place.rule)
            return entry.judge(probe);
    return std::wstring(L"no rule judges it");
}

// On Windows, Windows Resource Protection gives the system's keys to the installer service.
bool IsOwnedByInstallerService(const RegistryKey& key)
{
    if (!key)
        return false;
    std::vector<BYTE> descriptor(512);
    DWORD size = static_cast<DWORD>(descriptor.size());
    LONG status = RegGetKeySecurity(key.get(), OWNER_SECURITY_INFORMATION, descriptor.data(), &size);
    if (status == ERROR_INSUFFICIENT_BUFFER) {
        descriptor.resize(size);
        status = RegGetKeySecurity(key.get(), OWNER_SECURITY_INFORMATION, descriptor.data(), &size);
    }
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    return status == ERROR_SUCCESS && GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted) &&
           IsSystemInstallerSid(owner);
}

RegistryVerdict ByOwner(const RegistryKey& key)
{
    if (IsOwnedByInstallerService(key))
        return RegistryVerdict::Refused(L"owned by the system's installer service");
    return RegistryVerdict::Allowed();
}


std::wstring Joined(const std::vector<std::wstring>& parts, std::size_t count)
{
    std::wstring joined;
    for (std::size_t i = 0; i < count && i < parts.size(); ++i)
        joined += (i == 0 ? L"" : L"\\") + parts[i];
    return joined;
}

// The entry `belowEntry` keys above parent\subKey, for reading: below parent when it lies there,
// else by its path.
RegistryKey OpenEntry(const RegistryKey& parent, const std::wstring& subKey, std::size_t belowEntry)
{
    const std::vector<std::wstring> parts = SplitKeyPath(subKey);
    if (belowEntry < parts.size())
        return parent.openChild(Joined(parts, parts.size() - belowEntry), KEY_READ);
    const std::vector<std::wstring> above = SplitKeyPath(parent.path());
    const std::size_t climb = belowEntry - parts.size();
    if (climb >= above.size())
        return RegistryKey();
    return RegistryKey::OpenPath(Joined(above, above.size() - climb), KEY_READ, parent.view());
}

RegistryVerdict ByPlace(const RegistryPlace& place)
{
    switch (place.kind) {
    case RegistryPlace::Kind::Open:
    case RegistryPlace::Kind::ProductEntry:
        return RegistryVerdict::Allowed();
    case RegistryPlace::Kind::SystemName:
        return RegistryVerdict::Refused(Quoted(place.entryName) + L" is " + place.reason);
    default:
        return RegistryVerdict::Refused(place.reason);
    }
}

RegistryVerdict ByEntry(const RegistryPlace& place, const RegistryKey& entry)
{
    if (!entry)
        return RegistryVerdict::Refused(L"its entry " + Quoted(place.entryName) + L" cannot be read to judge it");
    const std::optional<std::wstring> reason = JudgeEntry(EntryProbe{entry, place.entryName, *place.place, nullptr});
    if (reason)
        return RegistryVerdict::Refused(Quoted(place.entryName) + L" is the system's: " + *reason);
    return RegistryVerdict::Allowed();
}

} // namespace

RegistryVerdict JudgeRegistryKeyPath(std::wstring_view keyPath)
{
    return ByPlace(LocateRegistryKey(keyPath));
}

RegistryVerdict JudgeRegistryKey(const RegistryKey& parent, const std::wstring& subKey, const RegistryKey& key)
{
    const RegistryPlace place = LocateRegistryKey(parent.path() + L"\\" + subKey);
    if (place.kind != RegistryPlace::Kind::Open && place.kind != RegistryPlace::Kind::ProductEntry)
        return ByPlace(place);
    if (place.kind == RegistryPlace::Kind::ProductEntry) {
        const RegistryVerdict verdict = ByEntry(place, OpenEntry(parent, subKey, place.belowEntry));
        if (verdict.refused)
            return verdict;
    }
    return ByOwner(key);
}

RegistryVerdict JudgeRegistryValue(const RegistryKey& key, const std::wstring& name)
{
    if (const ProductPlace* values = ValuePlaceOf(key.path(), name)) {
        if (const std::optional<std::wstring> reason = SystemNameReason(values->names, name))
            return RegistryVerdict::Refused(Quoted(name) + L" is " + *reason);
        std::optional<RegistryValue> value;
        for (DWORD index = 0; !value && (value = key.valueAt(index, 16384, CommandBytes)); ++index)
            if (!value->fits || !EqualsIgnoreCase(value->name, name))
                value.reset();
        const std::optional<std::wstring> reason =
            JudgeEntry(EntryProbe{key, name, *values, value ? &*value : nullptr});
        if (reason)
            return RegistryVerdict::Refused(Quoted(name) + L" is the system's: " + *reason);
        return RegistryVerdict::Allowed();
    }
    const RegistryPlace place = LocateRegistryKey(key.path());
    if (place.kind != RegistryPlace::Kind::Open && place.kind != RegistryPlace::Kind::ProductEntry)
        return ByPlace(place);
    if (place.kind == RegistryPlace::Kind::ProductEntry) {
        const RegistryVerdict verdict =
            place.belowEntry == 0 ? ByEntry(place, key) : ByEntry(place, OpenEntry(key, L"", place.belowEntry));
        if (verdict.refused)
            return verdict;
    }
    return ByOwner(key);
}

RegistryVerdict JudgeTypeDefault(const RegistryKey& key, const std::wstring& type)
{
    const RegistryPlace place = LocateRegistryKey(key.path());
    if (place.kind == RegistryPlace::Kind::SystemName) {
        const std::optional<std::wstring> own = SystemClassOfType(place.entryName);
        if (own && EqualsIgnoreCase(*own, type))
            return RegistryVerdict::Allowed();
        return RegistryVerdict::Refused(Quoted(place.entryName) + L" is " + place.reason +
                                        (own ? L": it is only given back its own class " + Quoted(*own) : std::wstring()));
    }
    return JudgeRegistryValue(key, L"");
}

bool RunsFromWindowsFolder(std::wstring_view commandLine)
{
    const auto [program, rest] = SplitProgram(TrimmedStart(Expanded(commandLine)));
    if (program.empty())
        return false;
    if (IsHost(program)) {
        // The host's own file is the system's; what it is given decides.
        std::wstring given = TrimmedStart(rest);
        given = SplitProgram(given).first;
        given = given.substr(0, given.find(L','));
        return given.empty() || LiesInWindowsFolder(given);
    }
    return LiesInWindowsFolder(program);
}

bool LiesInWindowsFolder(std::wstring_view file)
{
    const std::wstring windows = WindowsFolder();
    if (windows.empty())
        return false;
    std::wstring path = Expanded(file);
    for (wchar_t& c : path)
        if (c == L'/')
            c = L'\\';
    if (StartsWithIgnoreCase(path, L"\\??\\"))
        path = path.substr(4);
    if (StartsWithIgnoreCase(path, L"\\SystemRoot\\"))
        path = windows + path.substr(12);
    const bool qualified = path.size() > 1 && (path[1] == L':' || StartsWithIgnoreCase(path, L"\\\\"));
    if (!qualified) {
        if (path.empty())
            return false;
        if (path.find(L'\\') == std::wstring::npos) {
            // A bare name is found in the system's folders first.
            const std::wstring system = FolderOf(GetSystemDirectoryW);
            for (const std::wstring& candidate : {path, path + L".exe"})
                if (IsFile(system + candidate) || IsFile(windows + candidate))
                    return true;
            return false;
        }
        // Written relative to the Windows folder, as service images are, or to the drive's root.
        path = path.front() == L'\\' ? windows.substr(0, 2) + path : windows + path;
    }
    wchar_t full[MAX_PATH * 2] = {};
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    if (length == 0 || length >= MAX_PATH * 2)
        return false;
    std::wstring normal(full);
    wchar_t longName[MAX_PATH * 2] = {};
    const DWORD longLength = GetLongPathNameW(full, longName, MAX_PATH * 2);
    if (longLength > 0 && longLength < MAX_PATH * 2)
        normal = longName;
    return StartsWithIgnoreCase(normal, windows);
}
