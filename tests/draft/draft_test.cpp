// QuorvexDraft.exe on small places of the test's own (snapshot /only): no change, a snapshot
// against itself, damaged and foreign snapshot files, names with every character a path or key
// name may hold (drafted, checked, run and snapshotted again), and both views of one key. The
// round trip over every standard place is round_trip.sh.
#include "base/text.h"
#include "draft/script_writer.h"
#include "draft/snapshot_format.h"
#include "draft/tree_ownership.h"
#include "files/path_placeholders.h"
#include "tests/draft/draft_run.h"
#include "tests/support/registry_fixture.h"
#include "tests/support/test_files.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

namespace {

// A test's own places: a folder, a user key and a machine key (both views).
struct Places {
    explicit Places(const ToolWorkspace& workspace)
        : folder(workspace.folder() + L"data"), userKey(L"Software\\QuorvexDraftTests\\" + CurrentTestName()),
          machineKey(L"SOFTWARE\\QuorvexDraftTests\\" + CurrentTestName())
    {
        RemoveFolderTree(folder);
        CreateFolders(folder);
        for (const View view : {View::Own, View::Wow64_64}) {
            DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey, view);
            CreateRegKey(HKEY_LOCAL_MACHINE, machineKey, view);
        }
        DeleteRegTree(HKEY_CURRENT_USER, userKey);
        CreateRegKey(HKEY_CURRENT_USER, userKey);
        // What was there before: a file and a value.
        WriteFileBytes(folder + L"\\kept.txt", "kept");
        SetRegString(HKEY_CURRENT_USER, userKey, L"Kept", L"kept");
    }
    ~Places()
    {
        for (const View view : {View::Own, View::Wow64_64})
            DeleteRegTree(HKEY_LOCAL_MACHINE, machineKey, view);
        DeleteRegTree(HKEY_CURRENT_USER, userKey);
    }
    std::wstring only() const
    {
        return L"/only \"" + folder + L"\" /only \"HKEY_CURRENT_USER\\" + userKey + L"\" /only \"HKEY_LOCAL_MACHINE\\" +
               machineKey + L"\"";
    }
    // Takes a snapshot of these places into the workspace's file of that name and returns its path.
    std::wstring snapshot(const ToolWorkspace& workspace, const std::wstring& name) const;

    std::wstring folder;
    std::wstring userKey;
    std::wstring machineKey;
};

std::wstring Quoted(const std::wstring& path)
{
    return L"\"" + path + L"\"";
}

std::wstring Places::snapshot(const ToolWorkspace& workspace, const std::wstring& name) const
{
    const std::wstring path = workspace.folder() + name;
    const DraftRun run = RunDraft(workspace, L"snapshot " + Quoted(path) + L" " + only());
    EXPECT_EQ(run.exitCode, 0u) << ToUtf8(run.messages);
    return path;
}

TEST(DraftProgram, SnapshotsWithoutChangeAndASnapshotAgainstItselfDraftNothing)
{
    ToolWorkspace workspace(CurrentTestName());
    Places places(workspace);
    const std::wstring first = workspace.folder() + L"first.snapshot";
    const DraftRun snapshot = RunDraft(workspace, L"snapshot " + Quoted(first) + L" " + places.only());
    ASSERT_EQ(snapshot.exitCode, 0u) << ToUtf8(snapshot.messages);
    EXPECT_NE(snapshot.output.find("Recorded "), std::string::npos) << snapshot.output;
    EXPECT_NE(snapshot.messages.find(L"entries so far"), std::wstring::npos);
    const std::wstring second = places.snapshot(workspace, L"second.snapshot");

    const DraftRun same = RunDraft(workspace, L"draft " + Quoted(first) + L" " + Quoted(first));
    EXPECT_EQ(same.exitCode, 2u) << ToUtf8(same.messages);
    EXPECT_TRUE(same.output.empty()) << same.output;
    EXPECT_EQ(RunDraft(workspace, L"draft " + Quoted(first) + L" " + Quoted(second)).exitCode, 2u);
    // Against the machine as it is now, in the same places.
    const DraftRun now = RunDraft(workspace, L"draft " + Quoted(first));
    EXPECT_EQ(now.exitCode, 2u) << ToUtf8(now.messages);
}

TEST(DraftProgram, RefusesDamagedAndForeignSnapshotsNamingTheFile)
{
    ToolWorkspace workspace(CurrentTestName());
    Places places(workspace);
    const std::wstring good = places.snapshot(workspace, L"good.snapshot");
    const std::string bytes = ReadFileBytes(good);
    ASSERT_GT(bytes.size(), 40u);

    std::string otherVersion = bytes;
    otherVersion[8] = 7;
    std::string otherMachine = bytes;
    otherMachine[14] = otherMachine[14] == 'X' ? 'Y' : 'X'; // the machine name's first letter
    std::string flipped = bytes;
    flipped[bytes.size() - 12] ^= 0x01;
    struct Case {
        const wchar_t* name;
        std::string content;
        const wchar_t* says;
    } cases[] = {
        {L"text.snapshot", "this is no snapshot at all", L"is not a snapshot"},
        {L"empty.snapshot", "", L"is not a snapshot"},
        {L"cut.snapshot", bytes.substr(0, bytes.size() / 2), L"is cut short"},
        {L"version.snapshot", otherVersion, L"format version 7"},
        {L"machine.snapshot", otherMachine, L"another machine"},
        {L"flipped.snapshot", flipped, L"is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.name));
        const std::wstring path = workspace.folder() + c.name;
        WriteFileBytes(path, c.content);
        const DraftRun run = RunDraft(workspace, L"draft " + Quoted(good) + L" " + Quoted(path));
        EXPECT_EQ(run.exitCode, 1u);
        EXPECT_NE(run.messages.find(path), std::wstring::npos) << ToUtf8(run.messages);
        EXPECT_NE(run.messages.find(c.says), std::wstring::npos) << ToUtf8(run.messages);
        EXPECT_TRUE(run.output.empty());
    }
    // A snapshot of other places does not compare either.
    const std::wstring elsewhere = workspace.folder() + L"elsewhere.snapshot";
    ASSERT_EQ(RunDraft(workspace, L"snapshot " + Quoted(elsewhere) + L" /only " + Quoted(places.folder)).exitCode, 0u);
    const DraftRun run = RunDraft(workspace, L"draft " + Quoted(good) + L" " + Quoted(elsewhere));
    EXPECT_EQ(run.exitCode, 1u);
    EXPECT_NE(run.messages.find(L"recorded other places"), std::wstring::npos) << ToUtf8(run.messages);
    EXPECT_EQ(RunDraft(workspace, L"draft").exitCode, 1u);
    EXPECT_EQ(RunDraft(workspace, L"frobnicate").exitCode, 1u);
}

// Every character a file name may hold besides letters (no \ / : * ? " < > | and none below
// space), and a key name may hold (anything but a backslash), non-ASCII ones and a surrogate pair.
const std::wstring FileNameCharacters = L" !#$%&'()+,-.;=@[]^_`{}~\u00e9\u4e2d\U0001F600";
const std::wstring KeyNameCharacters = L"/:*?\"<>|\t" + FileNameCharacters;

TEST(DraftProgram, NamesWithEveryCharacterRoundTripThroughTheTool)
{
    ToolWorkspace workspace(CurrentTestName());
    Places places(workspace);
    const std::wstring first = places.snapshot(workspace, L"first.snapshot");

    const std::wstring odd = L"odd" + FileNameCharacters;
    CreateFolders(places.folder + L"\\" + odd);
    WriteFileBytes(places.folder + L"\\" + odd + L"\\inner.txt", "x");
    WriteFileBytes(places.folder + L"\\" + odd + L".txt", "x");
    SetRegString(HKEY_CURRENT_USER, places.userKey + L"\\key" + KeyNameCharacters, L"value" + KeyNameCharacters, L"x");
    SetRegString(HKEY_CURRENT_USER, places.userKey, L"value" + KeyNameCharacters, L"x");
    SetRegString(HKEY_CURRENT_USER, places.userKey, L"", L"the default value");
    // A value name with a backslash: no value path can name it, so it is left to the author.
    SetRegString(HKEY_CURRENT_USER, places.userKey, L"back\\slash", L"x");
    SetRegString(HKEY_CURRENT_USER, places.userKey, L"Kept", L"changed");
    // A name ending with a space would be a finding of the script check: left to the author.
    SetRegString(HKEY_CURRENT_USER, places.userKey, L"trailing ", L"x");

    const DraftRun draft =
        RunDraft(workspace, L"draft " + Quoted(first) + L" /out " + Quoted(workspace.scriptPath()));
    ASSERT_EQ(draft.exitCode, 0u) << ToUtf8(draft.messages);
    const std::wstring script = FromUtf8(ReadFileBytes(workspace.scriptPath()));
    EXPECT_NE(script.find(L"DeleteFolder Path=\"" + places.folder + L"\\odd !#$%&amp;'()+,-.;=@[]^_`{}~"),
              std::wstring::npos)
        << ToUtf8(script);
    EXPECT_NE(script.find(L"&quot;&lt;&gt;|&#9;"), std::wstring::npos) << ToUtf8(script);
    EXPECT_NE(script.find(L"back\\slash"), std::wstring::npos);
    EXPECT_NE(script.find(L"trailing \" begins or ends with white space"), std::wstring::npos);
    EXPECT_NE(script.find(L"<!-- Changed in place, no command undoes it: value \"Kept\""), std::wstring::npos)
        << ToUtf8(script);

    const ToolResult check = workspace.run(L"/check /q");
    EXPECT_EQ(check.exitCode, 0u);
    std::wstring checkLog;
    for (const std::wstring& line : check.log)
        checkLog += line + L"\n";
    EXPECT_NE(checkLog.find(L"Check complete: 0 findings"), std::wstring::npos) << ToUtf8(checkLog);
    EXPECT_EQ(workspace.run(L"/q").exitCode, 0u);

    // What is left is what no command could undo: the changed value and the value with a backslash.
    SetRegString(HKEY_CURRENT_USER, places.userKey, L"Kept", L"kept");
    DeleteRegistryValue(HKEY_CURRENT_USER, places.userKey, L"back\\slash");
    DeleteRegistryValue(HKEY_CURRENT_USER, places.userKey, L"trailing ");
    const DraftRun after = RunDraft(workspace, L"draft " + Quoted(first));
    EXPECT_EQ(after.exitCode, 2u) << after.output;

    // A snapshot holding these names reads back in order (the reader refuses one out of order).
    EXPECT_EQ(RunDraft(workspace, L"draft " + Quoted(first) + L" " + Quoted(first)).exitCode, 2u);
}

TEST(DraftProgram, BothViewsOfOneKeyAreTwoCommands)
{
    ToolWorkspace workspace(CurrentTestName());
    Places places(workspace);
    const std::wstring first = places.snapshot(workspace, L"first.snapshot");
    SetRegString(HKEY_LOCAL_MACHINE, places.machineKey + L"\\Both", L"Which", L"32", View::Own);
    SetRegString(HKEY_LOCAL_MACHINE, places.machineKey + L"\\Both", L"Which", L"64", View::Wow64_64);
    SetRegString(HKEY_LOCAL_MACHINE, places.machineKey, L"Only64", L"64", View::Wow64_64);

    const DraftRun draft = RunDraft(workspace, L"draft " + Quoted(first));
    ASSERT_EQ(draft.exitCode, 0u) << ToUtf8(draft.messages);
    const std::wstring script = FromUtf8(draft.output);
    const std::wstring key = L"HKEY_LOCAL_MACHINE\\" + places.machineKey;
    EXPECT_NE(script.find(L"<DeleteRegKey KeyPath=\"" + key + L"\\Both\"/>"), std::wstring::npos) << ToUtf8(script);
    EXPECT_NE(script.find(L"<DeleteRegKey KeyPath=\"" + key + L"\\Both\" RegView64=\"yes\"/>"), std::wstring::npos);
    EXPECT_NE(script.find(L"<DeleteRegValue ValuePath=\"" + key + L"\\Only64\" RegView64=\"yes\"/>"),
              std::wstring::npos);
    EXPECT_EQ(script.find(L"ValuePath=\"" + key + L"\\Only64\"/>"), std::wstring::npos);
}

TEST(DraftProgram, ApplicationListEntriesBecomeTheirCommands)
{
    // A text converter and a browser menu extension named after the test, each the place itself,
    // so that what other tests do beside it is not seen.
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring name = CurrentTestName();
    const std::wstring converter = L"SOFTWARE\\Microsoft\\Shared Tools\\Text Converters\\Import\\" + name;
    const std::wstring menu = L"Software\\Microsoft\\Internet Explorer\\MenuExt\\" + name;
    DeleteRegTree(HKEY_LOCAL_MACHINE, converter);
    DeleteRegTree(HKEY_CURRENT_USER, menu);
    const std::wstring only =
        L"/only \"HKEY_LOCAL_MACHINE\\" + converter + L"\" /only \"HKEY_CURRENT_USER\\" + menu + L"\"";
    const std::wstring first = workspace.folder() + L"first.snapshot";
    ASSERT_EQ(RunDraft(workspace, L"snapshot " + Quoted(first) + L" " + only).exitCode, 0u);
    SetRegString(HKEY_LOCAL_MACHINE, converter, L"Name", L"Converter");
    SetRegString(HKEY_CURRENT_USER, menu, L"", L"C:\\menu.htm");

    const DraftRun draft = RunDraft(workspace, L"draft " + Quoted(first) + L" /out " + Quoted(workspace.scriptPath()));
    ASSERT_EQ(draft.exitCode, 0u) << ToUtf8(draft.messages);
    const std::wstring script = FromUtf8(ReadFileBytes(workspace.scriptPath()));
    EXPECT_NE(script.find(L"<DeleteTextConverter ProductName=\"" + name + L"\"/>"), std::wstring::npos) << ToUtf8(script);
    EXPECT_NE(script.find(L"<UninstallIEIntegration MenuExtName=\"" + name + L"\"/>"), std::wstring::npos);
    EXPECT_EQ(script.find(L"DeleteRegKey"), std::wstring::npos) << ToUtf8(script);
    EXPECT_EQ(workspace.run(L"/q").exitCode, 0u);
    EXPECT_FALSE(RegKeyExists(HKEY_LOCAL_MACHINE, converter));
    EXPECT_FALSE(RegKeyExists(HKEY_CURRENT_USER, menu));
}

TEST(DraftProgram, AnEarlierSnapshotInTheRecordedPlacesIsNoProductsFile)
{
    ToolWorkspace workspace(CurrentTestName());
    Places places(workspace);
    const std::wstring first = places.snapshot(workspace, L"first.snapshot");
    // The author took another snapshot into a recorded folder, then drafts against the machine.
    const DraftRun earlier =
        RunDraft(workspace, L"snapshot " + Quoted(places.folder + L"\\earlier.snapshot") + L" " + places.only());
    ASSERT_EQ(earlier.exitCode, 0u) << ToUtf8(earlier.messages);
    WriteFileBytes(places.folder + L"\\product.txt", "x");

    const DraftRun draft = RunDraft(workspace, L"draft " + Quoted(first));
    ASSERT_EQ(draft.exitCode, 0u) << ToUtf8(draft.messages);
    EXPECT_NE(draft.output.find("product.txt"), std::string::npos) << draft.output;
    EXPECT_EQ(draft.output.find("earlier.snapshot"), std::string::npos) << draft.output;
}

TEST(DraftProgram, AKeyTheTwoViewsShareNeedsNoView)
{
    // A 32-bit installer's App Paths entry: one key in both views.
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + CurrentTestName() + L".exe";
    DeleteRegTree(HKEY_LOCAL_MACHINE, key);
    const std::wstring first = workspace.folder() + L"first.snapshot";
    const std::wstring only = L"/only \"HKEY_LOCAL_MACHINE\\" + key + L"\"";
    ASSERT_EQ(RunDraft(workspace, L"snapshot " + Quoted(first) + L" " + only).exitCode, 0u);
    SetRegString(HKEY_LOCAL_MACHINE, key, L"", L"C:\\Program Files (x86)\\Test\\test.exe", View::Own);

    const DraftRun draft = RunDraft(workspace, L"draft " + Quoted(first));
    DeleteRegTree(HKEY_LOCAL_MACHINE, key);
    ASSERT_EQ(draft.exitCode, 0u) << ToUtf8(draft.messages);
    const std::wstring script = FromUtf8(draft.output);
    EXPECT_NE(script.find(L"<DeleteRegKey KeyPath=\"HKEY_LOCAL_MACHINE\\" + key + L"\"/>"), std::wstring::npos)
        << ToUtf8(script);
    EXPECT_EQ(script.find(L"RegView64"), std::wstring::npos) << ToUtf8(script);
}

// Every folder below the Windows folder is the system's: a new one is noted as a container the
// run leaves, and what the product put in it is drafted alone.
TEST(DraftProgram, ANewFolderBelowTheWindowsFolderIsNoCommand)
{
    ToolWorkspace workspace(CurrentTestName());
    const std::wstring place = PlaceholderFolder(L"?WINDOWS?") + L"QuorvexDraftTests-" + CurrentTestName();
    RemoveFolderTree(place);
    CreateFolders(place);
    const std::wstring first = workspace.folder() + L"first.snapshot";
    ASSERT_EQ(RunDraft(workspace, L"snapshot " + Quoted(first) + L" /only " + Quoted(place)).exitCode, 0u);
    CreateFolders(place + L"\\Cache");
    WriteFileBytes(place + L"\\Cache\\product.dat", "x");

    const DraftRun draft = RunDraft(workspace, L"draft " + Quoted(first) + L" /out " + Quoted(workspace.scriptPath()));
    ASSERT_EQ(draft.exitCode, 0u) << ToUtf8(draft.messages);
    const std::wstring script = FromUtf8(ReadFileBytes(workspace.scriptPath()));
    EXPECT_EQ(script.find(L"<DeleteFolder"), std::wstring::npos) << ToUtf8(script);
    EXPECT_NE(script.find(L"<DeleteFile Path=\"?WINDOWS?QuorvexDraftTests-" + CurrentTestName() +
                          L"\\Cache\\product.dat\"/>"),
              std::wstring::npos)
        << ToUtf8(script);
    EXPECT_NE(script.find(L"New, and a container the tool protects, so a run leaves it (empty): " + place + L"\\Cache"),
              std::wstring::npos);
    const ToolResult run = workspace.run(L"/q");
    EXPECT_EQ(run.exitCode, 0u);
    EXPECT_FALSE(FileExists(place + L"\\Cache\\product.dat"));
    RemoveFolderTree(place);
}

TEST(DraftOwnership, ANewTreeIsTheProductsOnlyWhereItOwnsIt)
{
    ProductNames names;
    const std::wstring programFiles = PlaceholderFolder(L"?PROGRAM_FILES?");
    names.addInstallFolder(programFiles + L"Acme\\Paint");
    names.addVendor(L"Acme");
    names.addProduct(L"Acme Paint 2.0", L"Acme Software Inc.");
    // An extension is the product's when its type is a class the product added: ".acp" here.
    const TreeOwnership ownership(
        names, [](const Record& extension) { return EqualsIgnoreCase(LeafName(extension.path), L".acp"); });
    const std::wstring machine = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\";
    const std::wstring user = L"HKEY_CURRENT_USER\\Software\\";
    struct Case {
        std::wstring path;
        bool key;
        bool belowParent;
        TreeRole role;
    } cases[] = {
        {programFiles + L"Acme", false, false, TreeRole::Parent},          // above the install folder
        {programFiles + L"Acme\\Paint", false, true, TreeRole::Owned},     // the install folder
        {programFiles + L"Acme\\Paint\\bin", false, false, TreeRole::Owned},
        {programFiles + L"Acme\\Shared", false, true, TreeRole::Parent},   // the vendor's, not named for it
        {programFiles + L"Acme Paint Tools", false, false, TreeRole::Owned}, // a new folder of its own
        {PlaceholderFolder(L"?PROGRAM_FILES_COMMON?") + L"Acme", false, false, TreeRole::Parent}, // the vendor's name
        {PlaceholderFolder(L"?COMMON_PROGRAMS?") + L"Acme\\Acme Paint", false, true, TreeRole::Owned},
        {PlaceholderFolder(L"?LOCAL_APPDATA?") + L"Programs", false, false, TreeRole::Parent},
        {PlaceholderFolder(L"?LOCAL_APPDATA?") + L"Programs\\Paint Helper", false, false, TreeRole::Owned},
        {PlaceholderFolder(L"?APPDATA?") + L"Microsoft\\Word\\STARTUP", false, false, TreeRole::Parent},
        {machine + L"Acme", true, false, TreeRole::Parent},
        {machine + L"Acme\\Paint", true, true, TreeRole::Owned},
        {machine + L"Acme\\Common", true, true, TreeRole::Parent},
        {user + L"Acme Paint", true, false, TreeRole::Owned},
        {user + L"Microsoft\\Office", true, false, TreeRole::Parent},
        {user + L"Microsoft\\Office\\Word\\Addins", true, true, TreeRole::Parent},
        {user + L"Microsoft\\Notepad", true, false, TreeRole::Parent},
        {user + L"Microsoft\\Windows\\CurrentVersion\\Uninstall", true, false, TreeRole::Parent},
        {user + L"Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmePaint", true, true, TreeRole::Owned},
        {machine + L"Microsoft\\Windows\\CurrentVersion\\App Paths\\paint.exe", true, false, TreeRole::Owned},
        {machine + L"Classes\\.txt", true, false, TreeRole::Parent},       // its type is another's
        {machine + L"Classes\\.acp", true, false, TreeRole::Owned},
        {machine + L"Classes\\AcmePaint.Document", true, false, TreeRole::Owned},
        {machine + L"Classes\\Directory", true, false, TreeRole::Parent},  // a system class
        {machine + L"Classes\\CLSID\\{6D0E5A10-2F4B-4C8E-9B21-AC0000000001}", true, true, TreeRole::Owned},
        {L"HKEY_CURRENT_USER\\Environment", true, false, TreeRole::Parent},
    };
    for (const Case& c : cases) {
        Record tree;
        tree.section = c.key ? Section::Registry : Section::Files;
        tree.kind = c.key ? RecordKind::Key : RecordKind::Folder;
        tree.path = c.path;
        EXPECT_EQ(ownership.roleOf(tree, c.belowParent), c.role) << ToUtf8(c.path);
    }
    EXPECT_TRUE(names.namesProduct(L"Paint"));
    EXPECT_TRUE(names.namesProduct(L"acme paint"));
    EXPECT_FALSE(names.namesProduct(L"Acme"));
    EXPECT_TRUE(names.namesVendor(L"Acme Software Inc."));
}

TEST(DraftScriptText, AttributesCarryEveryXmlCharacterAndRefuseTheRest)
{
    EXPECT_EQ(XmlAttributeText(L"a&b<c>d\"e'f\tg\nh\ri"), L"a&amp;b&lt;c&gt;d&quot;e'f&#9;g&#10;h&#13;i");
    EXPECT_EQ(XmlAttributeText(L"\U0001F600"), L"\U0001F600");
    for (const wchar_t* bad : {L"a\x01", L"\xD800x", L"x\xDC00", L"\xFFFE"})
        EXPECT_FALSE(XmlAttributeText(bad)) << ToUtf8(bad);
    // A comment never holds "--" nor ends with "-".
    const std::wstring comment = XmlCommentText(L"a--b---c-\x01\n");
    EXPECT_EQ(comment.find(L"--"), std::wstring::npos) << ToUtf8(comment);
    EXPECT_NE(comment.back(), L'-');
}

TEST(SnapshotRecords, AFolderSortsRightBeforeWhatItHolds)
{
    // "a b" and "a!" sort after everything in "a", whatever the characters' own order.
    std::vector<std::wstring> paths = {L"C:\\a", L"C:\\a\\z", L"C:\\a\\z\\y", L"C:\\a b", L"C:\\a!", L"C:\\a\x01",
                                       L"C:\\A\x02x"};
    std::vector<Record> records;
    for (const std::wstring& path : paths) {
        Record record;
        record.path = path;
        record.makeOrder();
        records.push_back(record);
    }
    EXPECT_LT(CompareRecords(records[0], records[1]), 0);
    EXPECT_LT(CompareRecords(records[2], records[3]), 0);
    EXPECT_LT(CompareRecords(records[2], records[4]), 0);
    EXPECT_LT(CompareRecords(records[2], records[5]), 0);
    EXPECT_LT(CompareRecords(records[5], records[6]), 0);
    Record value;
    value.kind = RecordKind::Value;
    value.path = L"C:\\a";
    value.valueName = L"\\";
    value.makeOrder();
    EXPECT_LT(CompareRecords(records[0], value), 0); // a key's values come after it
    EXPECT_LT(CompareRecords(value, records[1]), 0); // and before its subkeys
}

} // namespace
