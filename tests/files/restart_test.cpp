// Files in use: queued for deletion at restart, the restart offered at the end of the run, and
// gone after Wine's restart. Wine's restart carries out the whole machine's queue, so these tests
// run serially.
#include "base/handles.h"
#include "tests/files/file_fixtures.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>

using Lines = std::vector<std::wstring>;

namespace {

const wchar_t* const RestartOffer = L"Removal complete. You must restart your computer to let the new settings take "
                                    L"effect. Do you want to restart your computer now?";

std::wstring Queued(const std::wstring& path)
{
    return L"\\??\\" + path;
}

// Where each path stands in the restart queue; npos for one that is not queued.
std::vector<std::size_t> QueuePositions(const Lines& paths)
{
    const Lines queue = PendingDeletions();
    std::vector<std::size_t> positions;
    for (const std::wstring& path : paths) {
        const auto found = std::find(queue.begin(), queue.end(), Queued(path));
        positions.push_back(found == queue.end() ? std::wstring::npos : static_cast<std::size_t>(found - queue.begin()));
    }
    return positions;
}

} // namespace

TEST(Restart, FileInUseIsDeletedAtRestart)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"in-use.dat";
    SeedFile(file);
    HeldFile held(file);
    ASSERT_TRUE(held.held());

    const ToolResult result = RunCommands(workspace, L"<DeleteFile Path=\"" + file + L"\"/>");
    EXPECT_EQ(result.log, (Lines{L"Starting log...", L"Config file loaded", L"Product: \"P\"", L"Command: DeleteFile",
                                 L"\t\tFile cannot be deleted: \"" + file + L"\"", L"End of log"}));
    EXPECT_TRUE(FileExists(file));
    EXPECT_NE(QueuePositions({file})[0], std::wstring::npos);

    held.release();
    RestartWine();
    EXPECT_FALSE(FileExists(file));
    EXPECT_EQ(QueuePositions({file})[0], std::wstring::npos);
}

TEST(Restart, FileInUseDefersEveryFolderAboveIt)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    const std::wstring file = tree + L"sub\\in-use.dat";
    SeedFile(file);
    SeedFile(tree + L"other.txt");
    SeedFile(tree + L"done\\other.txt");
    HeldFile held(file);
    ASSERT_TRUE(held.held());

    const ToolResult result = RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\"/>");
    ASSERT_EQ(result.log.size(), 6u);
    EXPECT_EQ(result.log[4], L"\t\tFolder cannot be deleted: \"" + tree + L"\"");
    EXPECT_FALSE(FileExists(tree + L"other.txt"));
    EXPECT_FALSE(FolderExists(tree + L"done"));
    // The file goes before the folders that hold it, so the queue empties each before removing it.
    const std::vector<std::size_t> positions = QueuePositions({file, tree + L"sub\\", tree});
    ASSERT_NE(positions[0], std::wstring::npos);
    EXPECT_EQ(positions[1], positions[0] + 1);
    EXPECT_EQ(positions[2], positions[0] + 2);

    held.release();
    RestartWine();
    EXPECT_FALSE(FolderExists(tree));
}

// A folder that keeps something no restart removes (a name never opened) is not queued: only what
// the restart can remove is, and the run ends incomplete (1603), not waiting for a restart (3010).
TEST(Restart, AFolderThatStaysForGoodIsNeverQueued)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    SeedFile(tree + L"other.txt");
    const std::wstring held = tree + L"sub\\in-use.dat";
    SeedFile(held);
    const std::wstring unixTree = UnixPathOf(tree.substr(0, tree.size() - 1));
    ASSERT_FALSE(unixTree.empty());
    StartUnixProgram(L"Z:\\bin\\touch \"" + unixTree + L"/never\\opened.txt\"");
    const auto listed = [&] {
        WIN32_FIND_DATAW entry = {};
        const UniqueFindHandle find(FindFirstFileW((tree + L"*").c_str(), &entry));
        for (BOOL more = find ? TRUE : FALSE; more; more = FindNextFileW(find.get(), &entry))
            if (std::wstring(entry.cFileName) == L"never\\opened.txt")
                return true;
        return false;
    };
    ASSERT_TRUE(WaitFor(listed, 10000));
    HeldFile holder(held);
    ASSERT_TRUE(holder.held());

    const ToolResult result = RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\"/>");
    EXPECT_EQ(result.log[4], L"\t\tFolder cannot be deleted: \"" + tree + L"\"");
    EXPECT_EQ(result.exitCode, 1603u);
    EXPECT_FALSE(FileExists(tree + L"other.txt"));
    const std::vector<std::size_t> positions = QueuePositions({held, tree + L"sub\\", tree});
    EXPECT_NE(positions[0], std::wstring::npos);
    EXPECT_EQ(positions[1], positions[0] + 1);
    EXPECT_EQ(positions[2], std::wstring::npos) << "a folder no restart can remove was queued";

    holder.release();
    RestartWine();
    EXPECT_FALSE(FolderExists(tree + L"sub"));
    EXPECT_TRUE(FolderExists(tree));
}

TEST(Restart, SharedFileInUseLosesItsReferenceAndIsDeferred)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"shared.dll";
    SeedFile(file);
    SetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file, 1);
    HeldFile held(file);
    ASSERT_TRUE(held.held());

    const ToolResult result = RunCommands(workspace, L"<RemoveSharedFile Path=\"" + file + L"\"/>");
    ASSERT_EQ(result.log.size(), 6u);
    EXPECT_EQ(result.log[4], L"\tShared file cannot be deleted: \"" + file + L"\"");
    EXPECT_FALSE(GetRegDword(HKEY_LOCAL_MACHINE, SharedFileList, file).has_value());
    EXPECT_NE(QueuePositions({file})[0], std::wstring::npos);

    held.release();
    RestartWine();
    EXPECT_FALSE(FileExists(file));
}

TEST(Restart, ClosingPromptOffersTheRestartOnlyAfterADeferral)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring locked = workspace.folder() + L"in-use.dat";
    const std::wstring plain = workspace.folder() + L"plain.dat";
    SeedFile(locked);
    SeedFile(plain);

    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<DeleteFile Path=\"" + plain + L"\"/>")));
    const ToolResult withoutDeferral = workspace.run(L"", {IDYES, IDOK});
    ASSERT_EQ(withoutDeferral.prompts.size(), 2u);
    EXPECT_EQ(withoutDeferral.prompts[1].text, RemovalCompleteText(workspace));
    EXPECT_EQ(withoutDeferral.unexpectedPrompts, 0);
    EXPECT_EQ(withoutDeferral.exitCode, 0u);
    EXPECT_FALSE(FileExists(plain));

    HeldFile held(locked);
    ASSERT_TRUE(held.held());
    workspace.writeScript(Script(L"Acme Writer", Product(L"P", L"<DeleteFile Path=\"" + locked + L"\"/>")));
    // No to the restart: the restart itself is never run for real.
    const ToolResult withDeferral = workspace.run(L"", {IDYES, IDNO});
    ASSERT_EQ(withDeferral.prompts.size(), 2u);
    EXPECT_EQ(withDeferral.prompts[1].caption, L"Acme Writer Quorvex Tool");
    EXPECT_EQ(withDeferral.prompts[1].text, RestartOffer);
    EXPECT_EQ(withDeferral.prompts[1].pressed, IDNO);
    EXPECT_EQ(withDeferral.unexpectedPrompts, 0);
    EXPECT_EQ(withDeferral.exitCode, 3010u);

    // Quiet: no offer, and the code says a restart is still needed.
    const ToolResult quiet = workspace.run(L"/q");
    EXPECT_TRUE(quiet.prompts.empty());
    EXPECT_EQ(quiet.exitCode, 3010u);

    held.release();
    RestartWine();
    EXPECT_FALSE(FileExists(locked));
}
