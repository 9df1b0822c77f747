#include "base/installer_service.h"

bool IsSystemInstallerSid(PSID sid)
{
    // NT SERVICE\TrustedInstaller: the service SID of "TrustedInstaller" below the NT authority.
    struct {
        BYTE revision = SID_REVISION;
        BYTE subAuthorityCount = 6;
        SID_IDENTIFIER_AUTHORITY authority = {SECURITY_NT_AUTHORITY};
        DWORD subAuthorities[6] = {SECURITY_SERVICE_ID_BASE_RID, 956008885u, 3418522649u, 1831038044u, 1853292631u,
                                   2271478464u};
    } installer;
    return sid != nullptr && IsValidSid(sid) && EqualSid(sid, &installer) != FALSE;
}
