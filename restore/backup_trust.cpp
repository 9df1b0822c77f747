#include "restore/backup_trust.h"

#include "base/handles.h"

#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace {

// Rights that change an object, its security, or what a folder holds (adding, deleting).
constexpr ACCESS_MASK ChangingRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD |
                                       FILE_WRITE_ATTRIBUTES | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE |
                                       GENERIC_ALL | MAXIMUM_ALLOWED;

// The installer service's account, which owns the system's own files.
constexpr const wchar_t* InstallerServiceSid = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

class TrustedSids {
public:
    TrustedSids()
    {
        addWellKnown(WinLocalSystemSid);
        addWellKnown(WinBuiltinAdministratorsSid);
        PSID installer = nullptr;
        if (ConvertStringSidToSidW(InstallerServiceSid, &installer)) {
            const UniqueLocalMemory owned(installer);
            add(installer);
        }
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            const UniqueHandle owned(token);
            BYTE buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
            DWORD size = 0;
            if (GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size))
                add(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid);
        }
    }

    bool contains(PSID sid) const
    {
        for (const std::vector<BYTE>& trusted : sids_)
            if (EqualSid(sid, const_cast<BYTE*>(trusted.data())))
                return true;
        return false;
    }

private:
    void addWellKnown(WELL_KNOWN_SID_TYPE type)
    {
        BYTE sid[SECURITY_MAX_SID_SIZE];
        DWORD size = sizeof(sid);
        if (CreateWellKnownSid(type, nullptr, sid, &size))
            add(sid);
    }
    void add(PSID sid)
    {
        const BYTE* bytes = static_cast<const BYTE*>(sid);
        sids_.emplace_back(bytes, bytes + GetLengthSid(sid));
    }

    std::vector<std::vector<BYTE>> sids_;
};

} // namespace

bool OthersCanChange(HANDLE object)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return true;
    const UniqueLocalMemory owned(descriptor);
    const TrustedSids trusted;
    // The owner may always change the DACL; without one, everyone may do everything.
    if (owner == nullptr || !trusted.contains(owner) || dacl == nullptr)
        return true;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&header)))
            return true;
        // Entries that only pass down to what is made inside count too: they grant it there.
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            if (header->AceType == ACCESS_DENIED_ACE_TYPE)
                continue;
            return true; // an entry of a kind not judged here
        }
        const auto* ace = reinterpret_cast<const ACCESS_ALLOWED_ACE*>(header);
        PSID sid = const_cast<DWORD*>(&ace->SidStart);
        if ((ace->Mask & ChangingRights) != 0 && !trusted.contains(sid))
            return true;
    }
    return false;
}
