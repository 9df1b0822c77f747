#include "registry/user_hive.h"

#include <utility>

namespace {

class SystemCalls : public HiveCalls {
public:
    LONG load(const std::wstring& name, const std::wstring& file) override
    {
        const LONG status = RegLoadKeyW(HKEY_USERS, name.c_str(), file.c_str());
        // Wine leaves an empty key of the name behind when the file is no hive; Windows has
        // nothing there to delete.
        if (status != ERROR_SUCCESS)
            RegDeleteKeyW(HKEY_USERS, name.c_str());
        return status;
    }
    LONG unload(const std::wstring& name) override { return RegUnLoadKeyW(HKEY_USERS, name.c_str()); }
};

UniqueRegKey OpenUsersKey(const std::wstring& name)
{
    UniqueRegKey key;
    if (RegOpenKeyExW(HKEY_USERS, name.c_str(), 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

UniqueRegKey OpenSubKey(HKEY parent, const wchar_t* name)
{
    UniqueRegKey key;
    if (RegOpenKeyExW(parent, name, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS)
        key.reset();
    return key;
}

} // namespace

HiveCalls& SystemHiveCalls()
{
    static SystemCalls calls;
    return calls;
}

LoadedHive LoadedHive::Load(HiveCalls& calls, const std::wstring& name, const std::wstring& file, LONG& status)
{
    LoadedHive hive;
    status = calls.load(name, file);
    if (status == ERROR_SUCCESS) {
        hive.calls_ = &calls;
        hive.name_ = name;
    }
    return hive;
}

LoadedHive::LoadedHive(LoadedHive&& other) noexcept
    : calls_(std::exchange(other.calls_, nullptr)), name_(std::move(other.name_))
{
}

LoadedHive& LoadedHive::operator=(LoadedHive&& other) noexcept
{
    if (this != &other) {
        unload();
        calls_ = std::exchange(other.calls_, nullptr);
        name_ = std::move(other.name_);
    }
    return *this;
}

void LoadedHive::unload()
{
    if (calls_ != nullptr)
        std::exchange(calls_, nullptr)->unload(name_);
}

HivePrivileges::HivePrivileges()
{
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, token_.put()))
        return;
    struct {
        DWORD count;
        LUID_AND_ATTRIBUTES privileges[2];
    } wanted = {2, {}};
    const wchar_t* const names[] = {SE_BACKUP_NAME, SE_RESTORE_NAME};
    for (int i = 0; i < 2; ++i) {
        if (!LookupPrivilegeValueW(nullptr, names[i], &wanted.privileges[i].Luid))
            return;
        wanted.privileges[i].Attributes = SE_PRIVILEGE_ENABLED;
    }
    std::vector<BYTE> previous(sizeof(wanted));
    DWORD size = static_cast<DWORD>(previous.size());
    if (AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(&wanted), size,
                              reinterpret_cast<TOKEN_PRIVILEGES*>(previous.data()), &size))
        previous_ = std::move(previous);
}

HivePrivileges::~HivePrivileges()
{
    if (!previous_.empty())
        AdjustTokenPrivileges(token_.get(), FALSE, reinterpret_cast<TOKEN_PRIVILEGES*>(previous_.data()), 0, nullptr,
                              nullptr);
}

std::wstring UserHiveFile(const std::wstring& profileFolder)
{
    return profileFolder + L"\\NTUSER.DAT";
}

std::wstring ClassesHiveFile(const std::wstring& profileFolder)
{
    return profileFolder + L"\\AppData\\Local\\Microsoft\\Windows\\UsrClass.dat";
}

std::unique_ptr<UserRegistry> UserRegistry::Open(const std::wstring& sid, const std::wstring& profileFolder,
                                                 HiveCalls& calls, LONG& status, LONG& classesStatus,
                                                 HivePrivilegesHeld* held)
{
    std::unique_ptr<UserRegistry> registry(new UserRegistry());
    UserHiveRoots& roots = registry->roots_;
    roots.sid = sid;
    roots.userPath = L"HKEY_USERS\\" + sid;
    roots.classesPath = roots.userPath + L"_Classes";
    roots.userFile = UserHiveFile(profileFolder);
    roots.classesFile = ClassesHiveFile(profileFolder);
    status = ERROR_SUCCESS;
    classesStatus = ERROR_SUCCESS;

    // A logged-on user's hives are already there.
    registry->user_ = OpenUsersKey(sid);
    if (registry->user_) {
        if (held != nullptr)
            held->release();
        registry->classes_ = OpenUsersKey(sid + L"_Classes");
        if (!registry->classes_) {
            registry->classes_ = OpenSubKey(registry->user_.get(), L"Software\\Classes");
            roots.classesPath = roots.userPath + L"\\Software\\Classes";
        }
    } else {
        if (held != nullptr)
            held->enable();
        else
            registry->privileges_ = std::make_unique<HivePrivileges>();
        const std::wstring name = ToolHivePrefix + sid;
        registry->userHive_ = LoadedHive::Load(calls, name, roots.userFile, status);
        if (!registry->userHive_)
            return nullptr;
        registry->user_ = OpenUsersKey(name);
        if (!registry->user_) {
            status = ERROR_CANTOPEN;
            return nullptr;
        }
        if (GetFileAttributesW(roots.classesFile.c_str()) != INVALID_FILE_ATTRIBUTES) {
            registry->classesHive_ = LoadedHive::Load(calls, name + L"_Classes", roots.classesFile, classesStatus);
            if (registry->classesHive_)
                registry->classes_ = OpenUsersKey(name + L"_Classes");
        }
    }
    roots.user = registry->user_.get();
    roots.classes = registry->classes_.get();
    return registry;
}
