#include "tests/files/file_fixtures.h"

#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/test_processes.h"

#include <gtest/gtest.h>


void SeedFile(const std::wstring& path)
{
    CreateFolders(path.substr(0, path.rfind(L'\\')));
    WriteFileBytes(path, "data");
}

ToolResult RunCommands(const ToolWorkspace& workspace, const std::wstring& commands)
{
    workspace.writeScript(Script(L"Files", Product(L"P", commands)));
    return workspace.run(L"/q");
}

std::vector<std::wstring> PendingDeletions()
{
    std::vector<std::wstring> paths;
    const UniqueRegKey key =
        OpenRegKey(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", KEY_QUERY_VALUE);
    if (!key)
        return paths;
    DWORD size = 0;
    std::wstring text;
    if (RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        text.resize(size / sizeof(wchar_t) + 1);
        RegQueryValueExW(key.get(), L"PendingFileRenameOperations", nullptr, nullptr, reinterpret_cast<BYTE*>(&text[0]),
                         &size);
        text.resize(size / sizeof(wchar_t));
    }
    // Pairs of source and new name; an empty new name means "delete".
    std::vector<std::wstring> strings;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t end = std::min(text.find(L'\0', from), text.size());
        strings.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    for (std::size_t i = 0; i + 1 < strings.size(); i += 2)
        if (!strings[i].empty() && strings[i + 1].empty())
            paths.push_back(strings[i]);
    return paths;
}

void RestartWine()
{
    const TestProcess wineboot(L"C:\\windows\\system32\\wineboot.exe -r");
    EXPECT_TRUE(wineboot.endsWithin(60000));
}

void CreateFolderSymlink(const std::wstring& link, const std::wstring& target)
{
    const std::wstring linkParent = UnixPathOf(link.substr(0, link.rfind(L'\\')));
    const std::wstring unixTarget = UnixPathOf(target);
    ASSERT_FALSE(linkParent.empty() || unixTarget.empty()) << "no Unix path for " << ToUtf8(link);
    const std::wstring unixLink = linkParent + L"/" + link.substr(link.rfind(L'\\') + 1);
    // -n -f: replace a link left by an earlier run instead of creating one inside its target.
    StartUnixProgram(L"Z:\\bin\\ln -s -n -f \"" + unixTarget + L"\" \"" + unixLink + L"\"");
    ASSERT_TRUE(WaitFor([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; }, 10000))
        << "no link at " << ToUtf8(link);
}

void RemoveSymlink(const std::wstring& link)
{
    if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES)
        return;
    const std::wstring linkParent = UnixPathOf(link.substr(0, link.rfind(L'\\')));
    ASSERT_FALSE(linkParent.empty());
    StartUnixProgram(L"Z:\\bin\\rm -f \"" + linkParent + L"/" + link.substr(link.rfind(L'\\') + 1) + L"\"");
    EXPECT_TRUE(WaitFor([&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; }, 10000))
        << "link remains at " << ToUtf8(link);
}

std::wstring ThroughDriveZ(const std::wstring& path)
{
    std::wstring unix = UnixPathOf(path);
    EXPECT_FALSE(unix.empty()) << "no Unix path for " << ToUtf8(path);
    for (wchar_t& c : unix)
        if (c == L'/')
            c = L'\\';
    return L"Z:" + unix;
}
