#include "app/run_lock.h"

namespace {

constexpr DWORD MaxScopeChars = 200;

bool IsScopeCharacter(wchar_t c)
{
    return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'.' ||
           c == L'-' || c == L'_';
}

} // namespace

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

std::wstring RunScopeFromEnvironment()
{
    wchar_t scope[MaxScopeChars + 1] = {};
    const DWORD length = GetEnvironmentVariableW(L"QUORVEXTOOL_RUN_SCOPE", scope, MaxScopeChars + 1);
    if (length == 0 || length > MaxScopeChars)
        return {};
    for (DWORD i = 0; i < length; ++i)
        if (!IsScopeCharacter(scope[i]))
            return {};
    return std::wstring(scope, length);
}
