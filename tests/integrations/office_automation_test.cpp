// UninstallOfficeAddin's template and command-bar steps through the real executable, against the
// Office stand-in started by COM as a local server: what the application was asked, and what is
// gone from its state afterwards.
#include "tests/integrations/office_stand_in.h"
#include "tests/support/tool_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using Lines = std::vector<std::wstring>;

namespace {

struct OfficeCase {
    const char* title;
    std::wstring attributes; // of the UninstallOfficeAddin element, besides its ProgID
    Lines state;
    Lines faults;
    Lines log;        // after the "Command:" line
    Lines stateAfter;
    std::optional<Lines> calls; // checked where the order of calls is the point
};

// Lines of the state without those that start with one of the removed paths.
Lines Without(const Lines& state, const Lines& removed)
{
    Lines kept;
    for (const std::wstring& line : state) {
        bool gone = false;
        for (const std::wstring& path : removed)
            gone = gone || line == path || line.compare(0, path.size() + 1, path + L"/") == 0;
        if (!gone)
            kept.push_back(line);
    }
    return kept;
}

class OfficeAutomation : public testing::Test {
protected:
    void check(const std::vector<OfficeCase>& cases) const
    {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const OfficeCase& c = cases[i];
            SCOPED_TRACE(c.title);
            const std::wstring name = CurrentTestName() + L"-" + std::to_wstring(i);
            ToolWorkspace workspace(name);
            const OfficeStandIn office(workspace.folder());
            office.setState(c.state);
            office.setFaults(c.faults);
            const ToolResult result = RunQuiet(
                workspace, L"<UninstallOfficeAddin ProgID=\"QuorvexTests." + name + L".Addin\" " + c.attributes + L"/>");

            Lines log{L"Command: UninstallOfficeAddin"};
            log.insert(log.end(), c.log.begin(), c.log.end());
            EXPECT_EQ(result.log, RunLogOf(log));
            const Lines calls = office.calls();
            if (c.calls) {
                EXPECT_EQ(calls, *c.calls);
            }
            EXPECT_EQ(std::count(calls.begin(), calls.end(), L"Word: Quit() method") +
                          std::count(calls.begin(), calls.end(), L"Excel: Quit() method") +
                          std::count(calls.begin(), calls.end(), L"PowerPoint: Quit() method"),
                      std::count_if(calls.begin(), calls.end(),
                                    [](const std::wstring& line) { return line.find(L": created") != std::wstring::npos; }))
                << "every application started is told to Quit exactly once";
            EXPECT_EQ(office.state(), c.stateAfter);
        }
    }
};

const Lines WordAddIns{L"Word/AddIns/First.dot", L"Word/AddIns/Second.dot", L"Word/AddIns/Target.dot",
                       L"Word/AddIns/TARGET.DOT"};

// Word's search of its add-ins up to the name of the third.
const Lines SearchToThirdAddIn{
    L"Word: created",
    L"Word: AddIns() method|get",
    L"Word/AddIns: Count() method|get",
    L"Word/AddIns: Item(VT_I4 1) method",
    L"Word/AddIns/First.dot: Name() method|get",
    L"Word/AddIns: Item(VT_I4 2) method",
    L"Word/AddIns/Second.dot: Name() method|get",
    L"Word/AddIns: Item(VT_I4 3) method",
    L"Word/AddIns/Target.dot: Name() method|get",
};

Lines Then(Lines first, const Lines& rest)
{
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

} // namespace

TEST_F(OfficeAutomation, WordTemplateIsTheFirstAddInOfItsNameWhateverTheApplication)
{
    check({
        {"the n-th add-in is found, in Word even for Excel, and the first match ends the search",
         L"AppName=\"Excel\" WordTemplateName=\"target.dot\"",
         WordAddIns,
         {},
         {L"\tDeleted WordTemplate: \"target.dot\""},
         Without(WordAddIns, {L"Word/AddIns/Target.dot"}),
         Then(SearchToThirdAddIn, {L"Word/AddIns/Target.dot: Delete() method", L"Word: Quit() method", L"Word: ended"})},
        {"a match that cannot be deleted still ends the search",
         L"AppName=\"Word\" WordTemplateName=\"TARGET.dot\"",
         WordAddIns,
         {L"fail Word/AddIns/Target.dot: Delete"},
         {},
         WordAddIns,
         Then(SearchToThirdAddIn, {L"Word/AddIns/Target.dot: Delete() method",
                                   L"Word/AddIns/Target.dot: Delete() method|get", L"Word: Quit() method",
                                   L"Word: ended"})},
        {"items answered by a null object or a number, and a name that is not text, are passed over",
         L"AppName=\"Word\" WordTemplateName=\"Target.dot\"",
         WordAddIns,
         {L"nullobject Word/AddIns: Item(VT_I4 1)", L"nonobject Word/AddIns: Item(VT_I4 2)",
          L"nonobject Word/AddIns/Target.dot: Name"},
         {L"\tDeleted WordTemplate: \"Target.dot\""},
         Without(WordAddIns, {L"Word/AddIns/TARGET.DOT"}),
         Lines{
             L"Word: created",
             L"Word: AddIns() method|get",
             L"Word/AddIns: Count() method|get",
             L"Word/AddIns: Item(VT_I4 1) method",
             L"Word/AddIns: Item(VT_I4 2) method",
             L"Word/AddIns: Item(VT_I4 3) method",
             L"Word/AddIns/Target.dot: Name() method|get",
             L"Word/AddIns: Item(VT_I4 4) method",
             L"Word/AddIns/TARGET.DOT: Name() method|get",
             L"Word/AddIns/TARGET.DOT: Delete() method",
             L"Word: Quit() method",
             L"Word: ended",
         }},
        {"AddIns answered by a number: nothing more is asked but Quit",
         L"AppName=\"Word\" WordTemplateName=\"Target.dot\"",
         WordAddIns,
         {L"nonobject Word: AddIns"},
         {},
         WordAddIns,
         Lines{L"Word: created", L"Word: AddIns() method|get", L"Word: Quit() method", L"Word: ended"}},
        // Each would name another key than the one written, so the command ends before any step.
        {"an application name with a trailing backslash starts nothing",
         L"AppName=\"Word\\\" WordTemplateName=\"Target.dot\"", WordAddIns, {}, {}, WordAddIns, Lines{}},
        {"an application name with a leading backslash starts nothing",
         L"AppName=\"\\Word\" WordTemplateName=\"Target.dot\"", WordAddIns, {}, {}, WordAddIns, Lines{}},
        {"a failing Count: Quit all the same",
         L"AppName=\"Word\" WordTemplateName=\"Target.dot\"",
         WordAddIns,
         {L"fail Word/AddIns: Count"},
         {},
         WordAddIns,
         Lines{L"Word: created", L"Word: AddIns() method|get", L"Word/AddIns: Count() method|get",
               L"Word: Quit() method", L"Word: ended"}},
    });
}

namespace {

const Lines WordBars{
    L"Word/CommandBars/Standard",
    L"Word/CommandBars/Standard/Save",
    L"Word/CommandBars/Standard/Demo Button",
    L"Word/CommandBars/Demo Toolbar",
    L"Word/CommandBars/Demo Toolbar/Demo Button",
    L"Word/CommandBars/Demo Toolbar/Demo Help",
    L"Word/CommandBars/Menu Bar",
    L"Word/CommandBars/Menu Bar/Tools",
    L"Word/CommandBars/Menu Bar/Tools/Options",
    L"Word/CommandBars/Menu Bar/Tools/Demo Item",
    L"Word/CommandBars/Menu Bar/Demo Menu",
    L"Word/CommandBars/Menu Bar/Demo Menu/Demo Item",
};

// Excel has both bars; its main menu is the worksheet one.
const Lines OtherBars{
    L"Excel/CommandBars/Menu Bar",
    L"Excel/CommandBars/Menu Bar/Demo Menu",
    L"Excel/CommandBars/Menu Bar/Demo Menu/Demo Item",
    L"Excel/CommandBars/Worksheet Menu Bar",
    L"Excel/CommandBars/Worksheet Menu Bar/Demo Menu",
    L"Excel/CommandBars/Worksheet Menu Bar/Demo Menu/Demo Item",
    L"Excel/CommandBars/Worksheet Menu Bar/Demo Menu/Other Item",
    L"PowerPoint/CommandBars/Menu Bar",
    L"PowerPoint/CommandBars/Menu Bar/Demo Menu",
    L"PowerPoint/CommandBars/Menu Bar/Demo Menu/Demo Item",
    L"PowerPoint/CommandBars/Worksheet Menu Bar",
    L"PowerPoint/CommandBars/Worksheet Menu Bar/Demo Menu",
    L"PowerPoint/CommandBars/Worksheet Menu Bar/Demo Menu/Demo Item",
};

} // namespace

TEST_F(OfficeAutomation, ToolbarButtonsAndToolbarsGoAsTheAttributesSay)
{
    check({
        {"DeleteToolbar YES deletes the button, then the toolbar",
         L"AppName=\"Word\" ToolbarName=\"Demo Toolbar\" ToolButtonCaption=\"Demo Button\" DeleteToolbar=\"YES\"",
         WordBars,
         {},
         {L"\tDeleted Toolbar Button: \"Demo Button\"", L"\tDeleted Toolbar: \"Demo Toolbar\""},
         Without(WordBars, {L"Word/CommandBars/Demo Toolbar"}),
         Lines{
             L"Word: created",
             L"Word: CommandBars() method|get",
             L"Word/CommandBars: Item(VT_BSTR \"Demo Toolbar\") method",
             L"Word/CommandBars: Item(VT_BSTR \"Demo Toolbar\") method|get",
             L"Word/CommandBars/Demo Toolbar: Controls() method|get",
             L"Word/CommandBars/Demo Toolbar/Controls: Item(VT_BSTR \"Demo Button\") method",
             L"Word/CommandBars/Demo Toolbar/Controls: Item(VT_BSTR \"Demo Button\") method|get",
             L"Word/CommandBars/Demo Toolbar/Demo Button: Delete() method",
             L"Word/CommandBars/Demo Toolbar: Delete() method",
             L"Word: Quit() method",
             L"Word: ended",
         }},
        {"DeleteToolbar true keeps the toolbar",
         L"AppName=\"Word\" ToolbarName=\"Standard\" ToolButtonCaption=\"Demo Button\" DeleteToolbar=\"true\"",
         WordBars,
         {},
         {L"\tDeleted Toolbar Button: \"Demo Button\""},
         Without(WordBars, {L"Word/CommandBars/Standard/Demo Button"}),
         std::nullopt},
        {"a toolbar without a caption and without a menu pair does not start the application",
         L"AppName=\"Word\" ToolbarName=\"Demo Toolbar\" DeleteToolbar=\"yes\" MenubarName=\"Tools\"",
         WordBars,
         {},
         {},
         WordBars,
         Lines{}},
        {"with a menu pair, a toolbar without a caption is still looked up and deleted",
         L"AppName=\"Word\" ToolbarName=\"Demo Toolbar\" DeleteToolbar=\"yes\" MenubarName=\"Tools\" "
         L"MenuButtonCaption=\"Demo Item\"",
         WordBars,
         {},
         {L"\tDeleted Toolbar: \"Demo Toolbar\"", L"\tDeleted MenuButton: \"Demo Item\""},
         Without(WordBars, {L"Word/CommandBars/Demo Toolbar", L"Word/CommandBars/Menu Bar/Tools/Demo Item"}),
         Lines{
             L"Word: created",
             L"Word: CommandBars() method|get",
             L"Word/CommandBars: Item(VT_BSTR \"Demo Toolbar\") method",
             L"Word/CommandBars: Item(VT_BSTR \"Demo Toolbar\") method|get",
             L"Word/CommandBars/Demo Toolbar: Delete() method",
             L"Word/CommandBars: Item(VT_BSTR \"Menu Bar\") method",
             L"Word/CommandBars: Item(VT_BSTR \"Menu Bar\") method|get",
             L"Word/CommandBars/Menu Bar: Controls() method|get",
             L"Word/CommandBars/Menu Bar/Controls: Item(VT_BSTR \"Tools\") method",
             L"Word/CommandBars/Menu Bar/Controls: Item(VT_BSTR \"Tools\") method|get",
             L"Word/CommandBars/Menu Bar/Tools: Controls() method|get",
             L"Word/CommandBars/Menu Bar/Tools/Controls: Item(VT_BSTR \"Demo Item\") method",
             L"Word/CommandBars/Menu Bar/Tools/Controls: Item(VT_BSTR \"Demo Item\") method|get",
             L"Word/CommandBars/Menu Bar/Tools/Demo Item: Delete() method",
             L"Word: Quit() method",
             L"Word: ended",
         }},
        {"a button that cannot be deleted: the toolbar still goes",
         L"AppName=\"Word\" ToolbarName=\"Demo Toolbar\" ToolButtonCaption=\"Demo Button\" DeleteToolbar=\"yes\"",
         WordBars,
         {L"fail Word/CommandBars/Demo Toolbar/Demo Button: Delete"},
         {L"\tDeleted Toolbar: \"Demo Toolbar\""},
         Without(WordBars, {L"Word/CommandBars/Demo Toolbar"}),
         std::nullopt},
        {"a toolbar answered by a number is passed over; the menu part goes on",
         L"AppName=\"Word\" ToolbarName=\"Demo Toolbar\" ToolButtonCaption=\"Demo Button\" DeleteToolbar=\"yes\" "
         L"MenubarName=\"Demo Menu\" MenuButtonCaption=\"Demo Item\"",
         WordBars,
         {L"nonobject Word/CommandBars: Item(VT_BSTR \"Demo Toolbar\")"},
         {L"\tDeleted MenuButton: \"Demo Item\""},
         Without(WordBars, {L"Word/CommandBars/Menu Bar/Demo Menu/Demo Item"}),
         Lines{
             L"Word: created",
             L"Word: CommandBars() method|get",
             L"Word/CommandBars: Item(VT_BSTR \"Demo Toolbar\") method",
             L"Word/CommandBars: Item(VT_BSTR \"Menu Bar\") method",
             L"Word/CommandBars: Item(VT_BSTR \"Menu Bar\") method|get",
             L"Word/CommandBars/Menu Bar: Controls() method|get",
             L"Word/CommandBars/Menu Bar/Controls: Item(VT_BSTR \"Demo Menu\") method",
             L"Word/CommandBars/Menu Bar/Controls: Item(VT_BSTR \"Demo Menu\") method|get",
             L"Word/CommandBars/Menu Bar/Demo Menu: Controls() method|get",
             L"Word/CommandBars/Menu Bar/Demo Menu/Controls: Item(VT_BSTR \"Demo Item\") method",
             L"Word/CommandBars/Menu Bar/Demo Menu/Controls: Item(VT_BSTR \"Demo Item\") method|get",
             L"Word/CommandBars/Menu Bar/Demo Menu/Demo Item: Delete() method",
             L"Word: Quit() method",
             L"Word: ended",
         }},
        {"CommandBars failing: Quit all the same",
         L"AppName=\"Word\" ToolbarName=\"Demo Toolbar\" ToolButtonCaption=\"Demo Button\" DeleteToolbar=\"yes\"",
         WordBars,
         {L"fail Word: CommandBars"},
         {},
         WordBars,
         Lines{L"Word: created", L"Word: CommandBars() method|get", L"Word: Quit() method", L"Word: ended"}},
    });
}

TEST_F(OfficeAutomation, MenuItemsAndMenusGoFromTheApplicationsMainMenuBar)
{
    check({
        {"Excel's main menu is the worksheet menu bar; attribute names in any letter case",
         L"appname=\"excel\" menubarname=\"Demo Menu\" MENUBUTTONCAPTION=\"Demo Item\" deleteMenubar=\"Yes\"",
         OtherBars,
         {},
         {L"\tDeleted MenuButton: \"Demo Item\"", L"\tDeleted Menubar: \"Demo Menu\""},
         Without(OtherBars, {L"Excel/CommandBars/Worksheet Menu Bar/Demo Menu"}),
         std::nullopt},
        {"any other application's is the menu bar; without DeleteMenubar the menu stays",
         L"AppName=\"PowerPoint\" MenubarName=\"Demo Menu\" MenuButtonCaption=\"Demo Item\"",
         OtherBars,
         {},
         {L"\tDeleted MenuButton: \"Demo Item\""},
         Without(OtherBars, {L"PowerPoint/CommandBars/Menu Bar/Demo Menu/Demo Item"}),
         std::nullopt},
        {"a menu whose controls cannot be read is still deleted",
         L"AppName=\"Word\" MenubarName=\"Demo Menu\" MenuButtonCaption=\"Demo Item\" DeleteMenubar=\"yes\"",
         WordBars,
         {L"fail Word/CommandBars/Menu Bar/Demo Menu: Controls"},
         {L"\tDeleted Menubar: \"Demo Menu\""},
         Without(WordBars, {L"Word/CommandBars/Menu Bar/Demo Menu"}),
         std::nullopt},
        {"a menu bar whose controls are a null object: the menu part ends",
         L"AppName=\"Word\" MenubarName=\"Demo Menu\" MenuButtonCaption=\"Demo Item\" DeleteMenubar=\"yes\"",
         WordBars,
         {L"nullobject Word/CommandBars/Menu Bar: Controls"},
         {},
         WordBars,
         Lines{L"Word: created", L"Word: CommandBars() method|get",
               L"Word/CommandBars: Item(VT_BSTR \"Menu Bar\") method",
               L"Word/CommandBars: Item(VT_BSTR \"Menu Bar\") method|get",
               L"Word/CommandBars/Menu Bar: Controls() method|get", L"Word: Quit() method", L"Word: ended"}},
    });
}

TEST_F(OfficeAutomation, TemplateAndCommandBarsEachStartTheirOwnApplication)
{
    const Lines state = [] {
        Lines lines = WordAddIns;
        lines.insert(lines.end(), OtherBars.begin(), OtherBars.end());
        return lines;
    }();
    check({
        {"Word for the template, then Excel for its menu, each told to Quit once",
         L"AppName=\"Excel\" WordTemplateName=\"Second.dot\" MenubarName=\"Demo Menu\" "
         L"MenuButtonCaption=\"Other Item\"",
         state,
         {},
         {L"\tDeleted WordTemplate: \"Second.dot\"", L"\tDeleted MenuButton: \"Other Item\""},
         Without(state, {L"Word/AddIns/Second.dot", L"Excel/CommandBars/Worksheet Menu Bar/Demo Menu/Other Item"}),
         std::nullopt},
    });
}

TEST_F(OfficeAutomation, PreviewStartsNoApplicationAndSaysWhatItWouldAsk)
{
    ToolWorkspace workspace(CurrentTestName());
    const OfficeStandIn office(workspace.folder());
    Lines state = WordAddIns;
    state.insert(state.end(), OtherBars.begin(), OtherBars.end());
    office.setState(state);
    workspace.writeScript(Script(
        L"Demo", Product(L"P", L"<UninstallOfficeAddin AppName=\"Excel\" ProgID=\"QuorvexTests.Preview.Addin\" "
                               L"WordTemplateName=\"Second.dot\" ToolbarName=\"Standard\" ToolButtonCaption=\"Save\" "
                               L"MenubarName=\"Demo Menu\" MenuButtonCaption=\"Other Item\" DeleteMenubar=\"yes\"/>")));

    const ToolResult result = workspace.run(L"/q /preview");
    const auto logged = [&](const std::wstring& line) {
        return std::find(result.log.begin(), result.log.end(), line) != result.log.end();
    };
    EXPECT_TRUE(logged(L"\tWould start \"Word.Application\" through automation and ask it to delete the global "
                       L"template \"Second.dot\""));
    EXPECT_TRUE(logged(L"\tWould start \"Excel.Application\" through automation and ask it to delete the toolbar "
                       L"button \"Save\", the menu item \"Other Item\", the menu \"Demo Menu\""));
    EXPECT_EQ(office.calls(), Lines{}) << "no application is started";
    EXPECT_EQ(office.state(), state);
}
