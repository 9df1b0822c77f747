// DeleteFile and DeleteFolder end to end: the real tool on real scripts against Wine's file
// system, and the extension list in process.
#include "base/handles.h"
#include "commands/files/file_deletion.h"
#include "tests/files/file_fixtures.h"
#include "tests/support/test_processes.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

using Lines = std::vector<std::wstring>;

namespace {

// The log lines a run of one command writes, "Command:" line included.
Lines CommandLines(const ToolResult& result)
{
    if (result.log.size() < 4)
        return {};
    return Lines(result.log.begin() + 3, result.log.end() - 1);
}

// An attribute value as XML text: the few characters that would end or break it.
std::wstring Xml(const std::wstring& text)
{
    std::wstring out;
    for (wchar_t c : text) {
        if (c == L'&')
            out += L"&amp;";
        else if (c == L'"')
            out += L"&quot;";
        else if (c == L'<')
            out += L"&lt;";
        else
            out += c;
    }
    return out;
}

void SeedReadOnlyFile(const std::wstring& path)
{
    SeedFile(path);
    ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

// A path of more than 259 characters below `base` (folders created with the "\\?\" form).
void RemoveLongTree(const std::wstring& folder)
{
    RemoveFolderTree(L"\\\\?\\" + folder);
}

// A folder or file under a name that the Win32 path rules would rewrite ("bin." is read as "bin"),
// made through the "\\?\" form, which keeps the name as it is.
void SeedExactFolder(const std::wstring& folder, const std::wstring& file)
{
    ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS)
        << ToUtf8(folder);
    const UniqueHandle written(CreateFileW((L"\\\\?\\" + folder + L"\\" + file).c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, 0, nullptr));
    ASSERT_TRUE(written) << ToUtf8(folder);
}

bool ExactExists(const std::wstring& path)
{
    return GetFileAttributesW((L"\\\\?\\" + path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// True when the folder's listing holds an entry of exactly this name.
bool ListsName(const std::wstring& folder, const std::wstring& name)
{
    WIN32_FIND_DATAW entry;
    const UniqueFindHandle find(FindFirstFileW((folder + L"*").c_str(), &entry));
    if (!find)
        return false;
    do {
        if (name == entry.cFileName)
            return true;
    } while (FindNextFileW(find.get(), &entry));
    return false;
}


} // namespace

TEST(ExtensionList, SplitsAtCommasAndEndsAtAnEmptyEntry)
{
    using List = std::vector<std::wstring>;
    EXPECT_EQ(ParseExtensionList(L".ini,.log"), (List{L".ini", L".log"}));
    EXPECT_EQ(ParseExtensionList(L".ini"), (List{L".ini"}));
    EXPECT_EQ(ParseExtensionList(L".ini, .log"), (List{L".ini", L" .log"}));
    EXPECT_EQ(ParseExtensionList(L".ini,"), (List{L".ini"}));
    EXPECT_EQ(ParseExtensionList(L".ini,,.log"), (List{L".ini"}));
    EXPECT_EQ(ParseExtensionList(L",.ini"), List{});
    EXPECT_EQ(ParseExtensionList(L""), List{});
}

TEST(DeleteFileCommand, LogsEachOutcome)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring plain = workspace.folder() + L"plain.txt";
    const std::wstring readOnly = workspace.folder() + L"read-only.txt";
    const std::wstring missing = workspace.folder() + L"missing.txt";
    const std::wstring inMissingFolder = workspace.folder() + L"no-such-folder\\file.txt";
    const std::wstring tooLong = workspace.folder() + std::wstring(300, L'x') + L".txt";
    SeedFile(plain);
    SeedReadOnlyFile(readOnly);

    const ToolResult result = RunCommands(
        workspace, L"<DeleteFile Path=\"" + plain + L"\"/>\n<DeleteFile Path=\"" + readOnly + L"\"/>\n"
                       L"<DeleteFile Path=\"" + missing + L"\"/>\n<DeleteFile Path=\"" + inMissingFolder + L"\"/>\n"
                       L"<DeleteFile Path=\"" + tooLong + L"\"/>\n"
                       L"<DeleteFile Path=\"?INSTALLPATH?file.txt\"/>\n<DeleteFile/>\n");
    EXPECT_EQ(CommandLines(result), (Lines{
        L"Command: DeleteFile", L"\t\tDeleted File: \"" + plain + L"\"",
        L"Command: DeleteFile", L"\t\tDeleted File: \"" + readOnly + L"\"",
        L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"" + missing + L"\"",
        // A missing folder on the way is as "not there" as a missing file.
        L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"" + inMissingFolder + L"\"",
        L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"" + tooLong + L"\"",
        // An unresolved placeholder or a missing Path does nothing.
        L"Command: DeleteFile",
        L"Command: DeleteFile",
    }));
    EXPECT_FALSE(FileExists(plain));
    EXPECT_FALSE(FileExists(readOnly));
}

TEST(DeleteFolder, KeepsExceptedExtensionsAndFolder)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    const Lines kept = {tree + L"a.INI", tree + L"b.Log", tree + L"keep\\x.txt", tree + L"keep\\y.dat",
                        tree + L"sub\\c.ini"};
    const Lines deleted = {tree + L"a.ini.bak", tree + L"plain.txt", tree + L"noext", tree + L"sub\\d.dat",
                           tree + L"conf.ini\\README", tree + L"sub\\deeper\\e.txt"};
    for (const std::wstring& path : kept)
        SeedFile(path);
    for (const std::wstring& path : deleted)
        SeedFile(path);
    SeedReadOnlyFile(tree + L"read-only.txt");
    CreateFolders(tree + L"empty");

    // The excepted folder is matched without regard to case and gets its backslash appended.
    const ToolResult result = RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\" ExceptionPath=\"" +
                                                         workspace.folder() + L"TREE\\KEEP\" ExceptionExts=\".ini,.log\"/>");
    EXPECT_EQ(CommandLines(result), (Lines{L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + tree + L"\""}));
    for (const std::wstring& path : kept)
        EXPECT_TRUE(FileExists(path)) << ToUtf8(path);
    for (const std::wstring& path : deleted)
        EXPECT_FALSE(FileExists(path)) << ToUtf8(path);
    EXPECT_FALSE(FileExists(tree + L"read-only.txt"));
    EXPECT_FALSE(FolderExists(tree + L"empty"));
    EXPECT_FALSE(FolderExists(tree + L"sub\\deeper"));
    EXPECT_FALSE(FolderExists(tree + L"conf.ini"));
}

TEST(DeleteFolder, OutcomesOfTheWholeCommand)
{
    struct Case {
        const char* name;
        std::wstring attributes;
        std::wstring expectedLine; // "" when no line follows "Command: DeleteFolder"
        bool treeRemains;
    };
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    const std::wstring treeNoSlash = workspace.folder() + L"tree";
    const auto path = [](const std::wstring& text) { return L"Path=\"" + Xml(text) + L"\" "; };
    const std::wstring extensions1023 = L"." + std::wstring(1021, L'x') + L"z";
    const std::wstring tooLong = tree + std::wstring(260, L'p');
    const std::wstring tooLongExpanded = L"?TEMP?" + std::wstring(250, L'p');

    const Case cases[] = {
        {"whole tree, path without backslash", path(treeNoSlash), L"\t\tDeleted Folder: \"" + tree + L"\"", false},
        {"exception is the folder itself", path(tree) + L"ExceptionPath=\"" + treeNoSlash + L"\"",
         L"\t\tDeleted Folder: \"" + tree + L"\"", true},
        {"missing folder", path(workspace.folder() + L"missing"),
         L"\t\tFolder cannot be deleted: \"" + workspace.folder() + L"missing\\\" (not there)", true},
        {"unresolved placeholder in Path", path(L"?INSTALLPATH?tree"), L"", true},
        {"unresolved exception refuses the command", path(tree) + L"ExceptionPath=\"?INSTALLPATH?tree\"",
         L"\t\tFolder cannot be deleted: \"" + tree + L"\"", true},
        {"1023 characters of extensions", path(tree) + L"ExceptionExts=\"" + extensions1023 + L"\"",
         L"\t\tDeleted Folder: \"" + tree + L"\"", false},
        {"1024 characters of extensions", path(tree) + L"ExceptionExts=\"" + extensions1023 + L"z\"",
         L"\t\tFolder cannot be deleted: \"" + tree + L"\"", true},
        {"exception path too long", path(tree) + L"ExceptionPath=\"" + tree + std::wstring(260, L'k') + L"\"",
         L"\t\tFolder cannot be deleted: \"" + tree + L"\"", true},
        {"path too long", path(tooLong), L"\t\tFolder cannot be deleted: \"" + tooLong + L"\\\"", true},
        {"path too long after expansion", path(tooLongExpanded),
         L"\t\tFolder cannot be deleted: \"" + tooLongExpanded + L"\\\"", true},
        {"drive", path(L"Q:"), L"\t\tRoot folder cannot be deleted: \"Q:\\\"", true},
        {"drive root", path(L"Q:\\"), L"\t\tRoot folder cannot be deleted: \"Q:\\\"", true},
        {"drive root, doubled backslash", path(L"Q:\\\\"), L"\t\tRoot folder cannot be deleted: \"Q:\\\\\"", true},
        {"drive root, forward slash", path(L"Q:/"), L"\t\tRoot folder cannot be deleted: \"Q:/\\\"", true},
        {"no path", L"ExceptionExts=\".ini\"", L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeedFile(tree + L"file.txt");
        SeedFile(tree + L"sub\\file.ini");
        const ToolResult result = RunCommands(workspace, L"<DeleteFolder " + c.attributes + L"/>");
        Lines expected = {L"Command: DeleteFolder"};
        if (!c.expectedLine.empty())
            expected.push_back(c.expectedLine);
        EXPECT_EQ(CommandLines(result), expected);
        EXPECT_EQ(FileExists(tree + L"file.txt"), c.treeRemains);
        EXPECT_EQ(FileExists(tree + L"sub\\file.ini"), c.treeRemains);
    }
}

// A folder that an earlier command of the run deleted is as "not there" as one that never was,
// and the log says so: no failure, the run is complete.
TEST(DeleteFolder, AFolderAlreadyDeletedIsNotThere)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"tree\\";
    SeedFile(tree + L"sub\\file.txt");
    const ToolResult result = RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\"/><DeleteFolder Path=\"" +
                                                         tree + L"\"/><DeleteFolder Path=\"" + tree + L"sub\"/>");
    EXPECT_EQ(CommandLines(result), (Lines{
        L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + tree + L"\"",
        L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"" + tree + L"\" (not there)",
        L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"" + tree + L"sub\\\" (not there)",
    }));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_FALSE(FolderExists(tree));
}

// A tree deeper than any path buffer goes whole, through handles relative to each parent: nothing
// is left, nothing is queued for the restart, and the run is complete.
TEST(DeleteFolder, DeepTreesGoWholeWhateverTheirPrintableLength)
{
    ToolWorkspace workspace(CurrentTestName());
    struct Tree {
        std::wstring top;
        std::wstring level;
        int depth;
    } trees[] = {
        {workspace.folder() + L"letters\\", L"d", 200},
        {workspace.folder() + L"words\\", std::wstring(12, L'w'), 300},
    };
    std::wstring commands;
    std::vector<std::wstring> bottoms;
    for (const Tree& tree : trees) {
        CreateFolders(tree.top.substr(0, tree.top.size() - 1));
        std::wstring folder = tree.top;
        for (int level = 0; level < tree.depth; ++level) {
            folder += tree.level + L"\\";
            ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + folder).c_str(), nullptr)) << level;
            if (level % 50 == 0)
                WriteFileBytes(L"\\\\?\\" + folder + L"middle.txt", "middle");
        }
        WriteFileBytes(L"\\\\?\\" + folder + L"bottom.txt", "bottom");
        ASSERT_TRUE(FileExists(L"\\\\?\\" + folder + L"bottom.txt"));
        bottoms.push_back(folder + L"bottom.txt");
        commands += L"<DeleteFolder Path=\"" + tree.top + L"\"/>";
    }
    const std::vector<std::wstring> queuedBefore = PendingDeletions();
    const ToolResult result = RunCommands(workspace, commands);
    EXPECT_EQ(CommandLines(result), (Lines{L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + trees[0].top + L"\"",
                                           L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + trees[1].top + L"\""}));
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(PendingDeletions(), queuedBefore);
    for (const Tree& tree : trees)
        EXPECT_FALSE(FolderExists(tree.top)) << ToUtf8(tree.top);
    for (const Tree& tree : trees)
        RemoveLongTree(tree.top.substr(0, tree.top.size() - 1));
}

TEST(DeleteFolder, NeverDeletesThroughAFolderLink)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring outside = workspace.folder() + L"outside\\";
    const std::wstring tree = workspace.folder() + L"tree\\";
    const std::wstring link = tree + L"link";
    SeedFile(outside + L"keep.txt");
    SeedFile(outside + L"sub\\keep.ini");
    SeedReadOnlyFile(outside + L"read-only.txt");
    SeedFile(tree + L"inside.txt");
    SeedFile(tree + L"sub\\inside.txt");
    CreateFolderSymlink(link, outside.substr(0, outside.size() - 1));
    ASSERT_EQ(GetFileAttributesW(link.c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));

    const ToolResult result = RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\"/>");
    // Windows removes the link itself and reports the folder deleted; Wine cannot remove it.
    ASSERT_EQ(CommandLines(result).size(), 2u);
    EXPECT_TRUE(FileExists(outside + L"keep.txt"));
    EXPECT_TRUE(FileExists(outside + L"sub\\keep.ini"));
    EXPECT_TRUE(FileExists(outside + L"read-only.txt"));
    EXPECT_EQ(GetFileAttributesW((outside + L"read-only.txt").c_str()) & FILE_ATTRIBUTE_READONLY,
              static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(FileExists(tree + L"inside.txt"));
    EXPECT_FALSE(FolderExists(tree + L"sub"));
    RemoveSymlink(link);
}

TEST(DeleteFolder, ExceptionsHoldInEverySpellingAndLinksAreNeverWalked)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"app\\";
    const std::wstring keep = tree + L"keep\\kept.txt";
    const std::wstring forward = WithForwardSlashes(tree + L"keep");
    // Short names: the exception, the folder, or both spelt so.
    const std::wstring keptLong = tree + L"kept with a long name";
    SeedFile(keptLong + L"\\kept.txt");
    const std::wstring shortTree = ShortPathOf(tree.substr(0, tree.size() - 1)) + L"\\";
    const std::wstring shortKept = ShortPathOf(keptLong);
    struct Case {
        const char* name;
        std::wstring exceptionPath;
        std::wstring path;
        std::wstring kept;
    } cases[] = {
        {"forward slashes", forward, tree, keep},
        {"climbing back", tree + L"..\\app\\keep", tree, keep},
        {"doubled separators", tree + L"\\keep\\\\", tree, keep},
        {"dot", tree + L".\\keep", tree, keep},
        {"device prefix", L"\\\\?\\" + tree + L"keep", tree, keep},
        {"short exception", shortKept, tree, keptLong + L"\\kept.txt"},
        {"short folder", keptLong, shortTree, keptLong + L"\\kept.txt"},
        {"both short", shortKept, shortTree, keptLong + L"\\kept.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeedFile(c.kept);
        SeedFile(tree + L"gone.txt");
        const ToolResult result =
            RunCommands(workspace, L"<DeleteFolder Path=\"" + c.path + L"\" ExceptionPath=\"" + c.exceptionPath + L"\"/>");
        EXPECT_EQ(CommandLines(result), (Lines{L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + c.path + L"\""}));
        EXPECT_TRUE(FileExists(c.kept));
        EXPECT_FALSE(FileExists(tree + L"gone.txt"));
    }

    // A relative exception cannot be honoured: nothing is deleted.
    SeedFile(tree + L"stays.txt");
    ToolResult result = RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\" ExceptionPath=\"keep\"/>");
    EXPECT_EQ(CommandLines(result), (Lines{L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"" + tree + L"\""}));
    EXPECT_TRUE(FileExists(tree + L"stays.txt"));

    // The Path itself a link: the link is removed (Windows) or left (Wine), never walked.
    const std::wstring outside = workspace.folder() + L"outside\\";
    const std::wstring link = workspace.folder() + L"link";
    SeedFile(outside + L"keep.txt");
    CreateFolderSymlink(link, outside.substr(0, outside.size() - 1));
    for (const std::wstring& path : {link, link + L"\\", link + L"\\.\\"}) {
        result = RunCommands(workspace, L"<DeleteFolder Path=\"" + path + L"\"/>");
        ASSERT_EQ(CommandLines(result).size(), 2u) << ToUtf8(path);
        EXPECT_TRUE(FileExists(outside + L"keep.txt")) << ToUtf8(path);
    }

    // An excepted link in the tree stays as an excepted folder does. Wine cannot remove a link,
    // so the preview shows it: what the run would delete, and the link only as kept.
    const std::wstring keptLink = tree + L"kept-link";
    CreateFolderSymlink(keptLink, outside.substr(0, outside.size() - 1));
    workspace.writeScript(Script(L"Demo", Product(L"P", L"<DeleteFolder Path=\"" + tree + L"\" ExceptionPath=\"" +
                                                            keptLink + L"\"/>")));
    result = workspace.run(L"/preview /q");
    bool listsTheTree = false;
    for (const std::wstring& line : result.log) {
        EXPECT_FALSE(line.find(L"kept-link") != std::wstring::npos && line.find(L"Would") != std::wstring::npos)
            << ToUtf8(line);
        listsTheTree = listsTheTree || line.find(L"stays.txt") != std::wstring::npos;
    }
    EXPECT_TRUE(listsTheTree);
    RemoveSymlink(keptLink);
    RemoveSymlink(link);
}

TEST(FileCommands, DeletedMeansGone)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring file = workspace.folder() + L"a-file.txt";
    const std::wstring folder = workspace.folder() + L"a-folder";
    const std::wstring missing = workspace.folder() + L"no-such-folder\\";
    SeedFile(file);
    SeedFile(folder + L"\\inside.txt");
    // A file named as a folder, a folder named as a file, a file and a folder on a share that
    // cannot be reached, and objects whose folder or drive is missing.
    const ToolResult result = RunCommands(
        workspace, L"<DeleteFolder Path=\"" + file + L"\"/><DeleteFile Path=\"" + folder + L"\"/>"
                   L"<RemoveSharedFile Path=\"" + folder + L"\"/><DeleteFile Path=\"\\\\no-such-server\\share\\x.txt\"/>"
                   L"<DeleteFolder Path=\"\\\\no-such-server\\share\\sub\"/><DeleteFile Path=\"a-file.txt\"/>"
                   L"<DeleteFolder Path=\"" + missing + L"sub\"/><DeleteFolder Path=\"Q:\\sub\"/>"
                   L"<DeleteFile Path=\"Q:\\x.txt\"/><RemoveSharedFile Path=\"" + missing + L"x.dll\"/>");
    EXPECT_EQ(CommandLines(result), (Lines{
        L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"" + file + L"\\\"",
        L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"" + folder + L"\"",
        L"Command: RemoveSharedFile", L"\tShared file cannot be deleted: \"" + folder + L"\"",
        L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"\\\\no-such-server\\share\\x.txt\"",
        L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"\\\\no-such-server\\share\\sub\\\"",
        // Relative to the working folder: refused.
        L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"a-file.txt\"",
        L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"" + missing + L"sub\\\" (not there)",
        L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"Q:\\sub\\\" (not there)",
        L"Command: DeleteFile", L"\t\tFile cannot be deleted: \"Q:\\x.txt\"",
        L"Command: RemoveSharedFile", L"\tShared file cannot be deleted: \"" + missing + L"x.dll\" (not there)",
    }));
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(folder + L"\\inside.txt"));
    // A folder named as a file is not left for the restart either.
    for (const std::wstring& queued : PendingDeletions())
        EXPECT_EQ(queued.find(workspace.folder()), std::wstring::npos) << ToUtf8(queued);
    // Something the script names was refused: the removal is incomplete.
    EXPECT_EQ(result.exitCode, 1603u);
}

// A name is opened as the listing gives it, relative to its folder: "bin." beside a link "bin" is
// the folder "bin.", not the link's target. In every position of the tree, with every rewritten
// spelling; and a name that holds a separator is never opened at all.
TEST(DeleteFolder, EveryNameIsOpenedAsListedNeverAsAPathParsedAgain)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring outside = workspace.folder() + L"outside\\";
    const std::wstring tree = workspace.folder() + L"tree\\";
    RemoveFolderTree(outside);
    SeedFile(outside + L"keep.txt");
    SeedFile(outside + L"sub\\keep.txt");
    SeedFile(workspace.folder() + L"escape.txt");
    const Lines positions = {tree, tree + L"deep\\er\\"};
    const Lines spellings = {L"bin.", L"bin ", L"bin. .", L"bin..", L"BIN."};
    for (const std::wstring& position : positions) {
        CreateFolders(position);
        CreateFolderSymlink(position + L"bin", outside.substr(0, outside.size() - 1));
        for (const std::wstring& spelling : spellings)
            SeedExactFolder(position + spelling, L"gone.txt");
    }
    // A Unix name holding a backslash: parsed again it would name the file beside the tree.
    const std::wstring unixTree = UnixPathOf(tree.substr(0, tree.size() - 1));
    ASSERT_FALSE(unixTree.empty());
    StartUnixProgram(L"Z:\\bin\\touch \"" + unixTree + L"/..\\escape.txt\"");
    ASSERT_TRUE(WaitFor([&] { return ListsName(tree, L"..\\escape.txt"); }, 10000));

    const ToolResult result = RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\"/>");
    // The links stay under Wine, which cannot remove one, and so does the name never opened.
    EXPECT_EQ(CommandLines(result), (Lines{L"Command: DeleteFolder", L"\t\tFolder cannot be deleted: \"" + tree + L"\""}));
    EXPECT_TRUE(FileExists(outside + L"keep.txt"));
    EXPECT_TRUE(FileExists(outside + L"sub\\keep.txt"));
    EXPECT_TRUE(FileExists(workspace.folder() + L"escape.txt"));
    for (const std::wstring& position : positions)
        for (const std::wstring& spelling : spellings)
            EXPECT_FALSE(ExactExists(position + spelling)) << ToUtf8(position + spelling);

    for (const std::wstring& position : positions)
        RemoveSymlink(position + L"bin");
    StartUnixProgram(L"Z:\\bin\\rm -rf \"" + unixTree + L"\"");
    EXPECT_TRUE(WaitFor([&] { return !FolderExists(tree); }, 10000));
}

// The excepted folder is known by identity: named through a link to it or through another drive
// letter, it stays.
TEST(DeleteFolder, AnExceptionHoldsThroughALinkAndAnotherDriveLetter)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring tree = workspace.folder() + L"app\\";
    const std::wstring link = workspace.folder() + L"to-kept";
    CreateFolders(tree + L"kept");
    CreateFolderSymlink(link, tree + L"kept");
    struct Case {
        const char* name;
        std::wstring exceptionPath;
    } cases[] = {
        {"a link to the kept folder", link},
        {"a link, with its backslash", link + L"\\"},
        {"drive Z", ThroughDriveZ(tree + L"kept")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SeedFile(tree + L"kept\\kept.txt");
        SeedFile(tree + L"gone\\gone.txt");
        const ToolResult result =
            RunCommands(workspace, L"<DeleteFolder Path=\"" + tree + L"\" ExceptionPath=\"" + c.exceptionPath + L"\"/>");
        EXPECT_EQ(CommandLines(result), (Lines{L"Command: DeleteFolder", L"\t\tDeleted Folder: \"" + tree + L"\""}));
        EXPECT_TRUE(FileExists(tree + L"kept\\kept.txt"));
        EXPECT_FALSE(FolderExists(tree + L"gone"));
    }
    RemoveSymlink(link);
}
