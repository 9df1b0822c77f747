#include "app/run_lock.h"

RunLock::RunLock(const std::wstring& scope)
{
    SetLastError(ERROR_SUCCESS);
    mutex_.reset(CreateMutexW(nullptr, FALSE, RunLockName(scope).c_str()));
    const DWORD error = GetLastError();
    anotherRun_ = mutex_ ? error == ERROR_ALREADY_EXISTS : error == ERROR_ACCESS_DENIED;
}

std::wstring RunLockName(const std::wstring& scope)
{
    std::wstring name = L"Global\\QuorvexTool.Run";
    if (!scope.empty())
        name += L"." + scope;
    return name;
}
