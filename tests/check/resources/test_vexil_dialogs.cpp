// The check program's dialog definitions: both read under the strict
// resource check without a report, resolve, and hold exactly the texts,
// offsets, hints and grids the program's dialogs are made of.
#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_dir.h"
#include "tests/ui/resources/parser_fixture.h"
#include "ui/components/comp_start.h"
#include "ui/dialogs/dlg_start.h"
#include "ui/kernel/krn_grid.h"
#include "ui/kernel/svc_buttons.h"
#include "ui/kernel/svc_containers.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/resources/res_resolve.h"

namespace {

// Parses the check program's two definition files with the strict check on and compares what comes
// out with expected text. The fixture registers component kinds and their attribute defaults, then
// resolved() parses one file into the shared context. From that context visit_nodes() walks the
// tree, settings() flattens the attributes into a map, and grid_text() renders grids as one line
// each. So resolved() has to run before the other helpers find anything. A derived fixture repeats
// the reading over the real component kinds.
const std::string DEFINITIONS_DIR = ZV_CHECK_RESOURCE_SOURCE_DIR;

// Defaults are stored as intptr_t, so a text default is the address of its characters. Pass text
// that outlives the tables, such as a literal.
intptr_t text_default(const char16_t* text)
{
    return reinterpret_cast<intptr_t>(text);
}

// The class defaults of the attributes the definitions set, as the
// component kinds register them (string defaults empty, the rest 0).
const ui_attr_default s_attachments[] = {{59, 0}, {60, 0}, {61, 0}, {62, 0}, {214, 0}, {215, 0}, {216, 0}, {217, 0},
                                         {95, 0}, {UI_ATTR_END, 0}};
// Tables are handed over without a length, so each must end with the UI_ATTR_END entry. The
// address of this one also tells dialogs_kind that it is building the dialog.
const ui_attr_default s_dialog_extra[] = {{339, 0}, {160, 0}, {209, text_default(u"")}, {UI_ATTR_END, 0}};
// Attribute 1 defaults to a narrow empty string and attribute 2 to a char16_t one; the cast to
// intptr_t hides the difference, so the compiler will not catch a mix-up.
const ui_attr_default s_label_extra[] = {{2, text_default(u"")}, {1, reinterpret_cast<intptr_t>("")}, {123, 0},
                                         {124, 0}, {160, 0}, {332, 0}, {UI_ATTR_END, 0}};
// Attribute 201 starts at 2, the only number in these tables that is not 0.
const ui_attr_default s_button_extra[] = {{2, text_default(u"")}, {25, text_default(u"")}, {36, 0}, {201, 2},
                                          {UI_ATTR_END, 0}};
const ui_attr_default s_tab_extra[] = {{212, 0}, {UI_ATTR_END, 0}};

// The table is a template argument because a service slot holds a plain function pointer with a
// fixed signature, which leaves no room to pass it at run time. Each table thus yields its own
// function, and nullptr stands for a kind with the attachments alone.
template <const ui_attr_default* Extra>
int dialogs_kind(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                 ui_krn_inst_methods* inst_methods)
{
    // The comparison short-circuits, so only the dialog fetches methods here; for the other tables
    // the three method arguments are left as they came.
    if (Extra == s_dialog_extra && parser_classes::dialog_get_methods(key, class_methods, setup_methods, inst_methods) != 0)
        return -1;
    // The dialog gets the attachments as well, since VexilDlg sets AttachLeft and four offsets on
    // itself.
    if (_ui_attr_add_defaults(key, s_attachments) != 0)
        return -1;
    return Extra != nullptr ? _ui_attr_add_defaults(key, Extra) : 0;
}

// The layout differs from dialogs_kind in taking the container's methods, and it has no table of
// its own beyond the attachments.
int layout_kind(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                ui_krn_inst_methods* inst_methods)
{
    if (parser_classes::container_get_methods(key, class_methods, setup_methods, inst_methods) != 0)
        return -1;
    return _ui_attr_add_defaults(key, s_attachments);
}

// Runs the parser over stand-alone kinds with the strict check on. A derived fixture can swap the
// kinds by overriding install_classes() and keep the strict check and the reading helpers.
struct VexilDialogsTest : ParserTest {
    // The strict setting belongs to no context, so the value found at SetUp is kept here and put
    // back for the tests that follow.
    int previous_strict = 0;

    void install_classes() override
    {
        // Comes first, so that the tables set below have the last word on buttons, containers and
        // dialogs.
        parser_classes::install();
        // Every slot starts with the generic kind, then the ones the definitions use are
        // overridden. A definition that uses a further kind with attributes of its own needs a new
        // table and an override here.
        auto buttons = parser_classes::every_slot<ui_buttons_services>(ui_fill_detail::kind_get_methods);
        buttons.label_get_methods = dialogs_kind<s_label_extra>;
        buttons.pushbtn_get_methods = dialogs_kind<s_button_extra>;
        buttons.separator_get_methods = dialogs_kind<nullptr>;
        _ui_krn_set_buttons_services(&buttons);
        auto containers = parser_classes::every_slot<ui_containers_services>(ui_fill_detail::kind_get_methods);
        containers.layout_get_methods = layout_kind;
        containers.tab_get_methods = dialogs_kind<s_tab_extra>;
        _ui_krn_set_containers_services(&containers);
        auto dialogs = parser_classes::every_slot<ui_dialogs_services>(ui_fill_detail::kind_get_methods);
        dialogs.desktop_get_methods = ui_fill_detail::desktop_get_methods;
        dialogs.dialog_get_methods = dialogs_kind<s_dialog_extra>;
        // every_slot has filled these three as well; they are cleared so that none is left
        // pointing at the generic kind function.
        dialogs.blocking_dialog_top = nullptr;
        dialogs.group_width = nullptr;
        dialogs.group_height = nullptr;
        _ui_krn_set_dialogs_services(&dialogs);
    }
    void SetUp() override
    {
        ParserTest::SetUp();
        // The setter returns the setting it replaces, which is what TearDown hands back.
        previous_strict = _ui_parser_set_strict_check(1);
    }
    void TearDown() override
    {
        (void)_ui_parser_set_strict_check(previous_strict);
        // Undoes SetUp in reverse: the strict setting is restored first, the base fixture goes
        // last.
        ParserTest::TearDown();
    }

    // The resolved tree of a definition file, read without a report.
    ui_parse_node* resolved(const char* name)
    {
        // The name serves as file stem, as the name given to the parser and as the label of a
        // failure, so pass it without ".res".
        const std::string text = read_file(DEFINITIONS_DIR + "/" + name + ".res");
        // An EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a
        // value. An empty text is therefore still parsed.
        EXPECT_FALSE(text.empty()) << name;
        // gtest allows one stderr capture at a time, so the capture spans just the parse and is
        // ended before any check can fail.
        testing::internal::CaptureStderr();
        // The parse leaves its definitions in context, where visit_nodes() finds them; the callers
        // use the returned node only to test for null.
        ui_parse_node* top = _ui_parser_check_tree(name, text.c_str(), context.get());
        printed = testing::internal::GetCapturedStderr();
        // A report fails the test even when a tree comes back. The text stays in printed so that
        // callers can add it to their own failure message.
        EXPECT_EQ(printed, "") << name;
        return top;
    }

    // Calls visit(owner, node) for every definition (owner: its name) and
    // every component of its resolved tree (owner: the component's name).
    template <typename Visit>
    void visit_nodes(Visit visit) const
    {
        // Goes one level below each definition. Deeper nodes, such as the pages under OptionsTab,
        // are not visited as children, so a visitor that wants them must descend itself.
        for (int32_t i = 0; i < context->count; ++i) {
            ui_parse_node* top = context->layouts[i].node;
            visit(std::string(context->layouts[i].name), top);
            // A component without a text is visited with an empty owner, so its settings would get
            // keys such as ".Label".
            for (ui_parse_node* child = res_children(top); child != nullptr; child = child->next)
                visit(std::string(child->text != nullptr ? child->text : ""), child);
        }
    }

    // Every setting of the parse as "component.attribute" (the definition's
    // own with its name) to its value: numbers in decimal, texts as they
    // are, arrays joined by "|".
    std::map<std::string, std::string> settings() const
    {
        std::map<std::string, std::string> found;
        visit_nodes([&found](const std::string& owner, ui_parse_node* node) {
            const auto* entries = static_cast<const ui_attr_setting*>(node->payload);
            // The payload is read as settings only for a node of kind 3 with a non-null payload;
            // the cast above it proves nothing by itself. When two nodes share an owner and
            // attribute, the one visited last wins in the map.
            for (int32_t s = 0; node->kind == 3 && entries != nullptr && s < node->count; ++s)
                found[owner + "." + entries[s].name] = value_of(entries[s]);
        });
        return found;
    }
    static std::string value_of(const ui_attr_setting& setting)
    {
        // value_type decides which member of the setting is read, so a new type needs its own case
        // before its value can be compared.
        switch (setting.value_type) {
        case 1:
        case 2:
            return std::to_string(setting.int_value);
        // A null text and an empty one both read as "", so the expectations cannot tell them
        // apart.
        case 4:
            return setting.string_value != nullptr ? setting.string_value : "";
        case 8: {
            std::string joined;
            // The bar goes before each string but the first: "a" and "b" give "a|b", and an array
            // of none gives "".
            for (int32_t i = 0; i < setting.count; ++i)
                joined += (i > 0 ? "|" : "") + std::string(setting.strings[i]);
            return joined;
        }
        // Marks only that a grid is present, as in VexilAbout.Layout; its contents are compared
        // through grid_text().
        case 9:
            return "grid";
        // An unhandled type turns into text such as "type 7", which then shows up in the failed
        // comparison.
        default:
            return "type " + std::to_string(setting.value_type);
        }
    }
};

// A grid as text: its rows and columns, then each item from its first cell
// as name@row,column[+rows x columns], a sub-grid in braces.
std::string grid_text(const ui_grid_t* grid)
{
    std::string text = "rows";
    for (int16_t r = 0; r < grid->row_count; ++r)
        text += " " + std::to_string(grid->rows[r].sizeability);
    text += " cols";
    for (int16_t c = 0; c < grid->column_count; ++c)
        text += " " + std::to_string(grid->columns[c].sizeability);
    // Cells lie row by row, so one index covers the whole grid and items come out in reading
    // order.
    for (int32_t i = 0; i < grid->row_count * grid->column_count; ++i) {
        const GridCell& cell = grid->cells[i];
        // A spanning item occupies several cells but has the origin flag on its first, so skipping
        // the rest prints it once.
        if (cell.kind == UI_CELL_EMPTY || (cell.flags & UI_CELL_ORIGIN) == 0)
            continue;
        text += " ";
        // The kind selects the member of value to read: a sub-grid recurses, and whatever else is
        // not empty must carry a name.
        text += cell.kind == UI_CELL_SUBGRID ? "{" + grid_text(cell.value.grid) + "}" : cell.value.name;
        // Turns the index into a row and column counted from 1. In a grid of 2 columns, index 3
        // gives 3/2+1 = 2 and 3%2+1 = 2, hence "@2,2".
        text += "@" + std::to_string(i / grid->column_count + 1) + "," + std::to_string(i % grid->column_count + 1);
        if ((cell.flags & UI_CELL_SPAN) != 0)
            text += "+" + std::to_string(cell.row_span) + "x" + std::to_string(cell.column_span);
    }
    return text;
}

} // namespace

TEST_F(VexilDialogsTest, TheVerdictDialogReadsResolvesAndHoldsItsSettings)
{
    // Stops here on a null tree, since comparing settings afterwards would only bury the parser's
    // message under further failures.
    ASSERT_NE(resolved("VexilDlg"), nullptr) << printed;
    const std::map<std::string, std::string> found = settings();
    struct Row {
        const char* key;
        const char* value;
    };
    // The comparison runs one way: each row must be in the parse, but a setting that is not listed
    // here raises no failure.
    const Row rows[] = {
        {"VexilDlg.Label", "Orvo Lumaris - GPU Hardware Check "},
        {"VexilDlg.LabelAlignment", "0"},
        {"VexilDlg.Resizeable", "0"},
        {"VexilDlg.DefaultButton", "closeBtn"},
        {"VexilDlg.Accelerator", "Esc"},
        {"VexilDlg.AttachLeft", "1"},
        {"VexilDlg.TopOffset", "0"},
        {"VexilDlg.BottomOffset", "0"},
        {"VexilDlg.LeftOffset", "0"},
        {"VexilDlg.RightOffset", "0"},
        {"VexilDlg.ResourceHints", "Template:CloseDialog|Guidelines:Orvo4-Dialog|GuidelinesVersion:2|Version:Orvo4|"
                                   "@Subgrid0x2.Template:CloseDialog.CommitBar"},
        {"closeBtn.Label", "Close"},
        {"closeBtn.TopOffset", "10"},
        {"closeBtn.BottomOffset", "10"},
        {"closeBtn.LeftOffset", "40"},
        {"closeBtn.RightOffset", "10"},
        {"closeBtn.ResourceHints", "Template:CloseDialog.CommitClose"},
        {"CommitSeparator.ResourceHints", "Template:CloseDialog.CommitSeparator"},
        {"VexilContent.AttachLeft", "1"},
        {"VexilContent.AttachRight", "1"},
        {"VexilContent.AttachTop", "1"},
        {"VexilContent.AttachBottom", "1"},
        {"VexilContent.TopOffset", "16"},
        {"VexilContent.BottomOffset", "16"},
        {"VexilContent.LeftOffset", "10"},
        {"VexilContent.RightOffset", "10"},
        {"VexilContent.ResourceHints", "Template:CloseDialog.Content"},
        {"ImageLabel.Bitmap", "UI info image"},
        {"ImageLabel.AttachLeft", "1"},
        {"ImageLabel.BottomOffset", "7"},
        {"ImageLabel.RightOffset", "4"},
        {"OptionsTab.Collapsable", "1"},
        {"OptionsTab.BottomOffset", "2"},
        {"OptionsTab.LeftOffset", "3"},
        {"RunOrvoLink.ButtonStyle", "4"},
        {"RunOrvoLink.KeyboardInput", "1"},
        {"RunOrvoLink.AttachLeft", "1"},
        {"RunOrvoLink.ResourceHints", "UserOverrideAttrs:ButtonStyle,TopOffset"},
        {"RunOrvoLink.TopOffset", "5"},
        {"RunOrvoLink.BottomOffset", "3"},
        {"RunOrvoLink.LeftOffset", "3"},
        {"Chunk.TopOffset", "6"},
        {"Chunk.ResourceHints", "Template:Chunk"},
        {"ClipBoardBtn.Label", "Copy to Clipboard"},
        {"ClipBoardBtn.HelpText", "Copy the message text to the clipboard."},
        {"ClipBoardBtn.RightOffset", "4"},
        {"AboutBtn.Label", "About..."},
        {"AboutBtn.LeftOffset", "3"},
        {"HWVOrvoVLabel.Label", "Congratulations, your current graphic card (GPU) supports Orvo Lumaris\n"},
        {"HWXLabel.Label",
         "Your current graphics card (GPU) does not support Orvo Lumaris.\n\nOrvo Lumaris relies on the latest "
         "graphics processing unit technology to provide its computation and visual experience and requires the "
         "following: \n\n- A dedicated NVIDIA graphics processing unit card (Quadro recommended) based on the "
         "Kepler, Maxwell, or Pascal architecture. Most dedicated NVIDIA Graphics Processing Unit cards produced in "
         "2013 or later, are based on one of these architectures.\n\n- At least 4GB of video RAM (8GB preferred) "
         "on the Graphics Processing Unit.\n"},
        {"DRVXLabel.Label",
         "We are unable to determine CUDA version. \n\nOrvo Lumaris requires CUDA version 10.1 or later. Please "
         "check for compatible devices or try updating the graphic processing unit (GPU) driver.\n\nOrvo Lumaris "
         "relies on the latest graphics processing unit technology to provide its computation and visual "
         "experience and requires the following: \n\n- A dedicated NVIDIA graphics processing unit card (Quadro "
         "recommended) based on the Kepler, Maxwell, or Pascal architecture. Most dedicated NVIDIA Graphics "
         "Processing Unit cards produced in 2013 or later, are based on one of these architectures.\n \n- At "
         "least 4GB of video RAM (8GB preferred) on the Graphics Processing Unit\n"},
        {"RAMXLabel.Label",
         "Your current graphic card (GPU) does not have enough video RAM to support Orvo Lumaris.\n\nOrvo Lumaris "
         "relies on the latest graphics processing unit technology to provide its computation and visual "
         "experience and requires the following:\n\n- A dedicated NVIDIA graphics processing unit card (Quadro "
         "recommended) based on the Kepler, Maxwell, or Pascal architecture. Most dedicated NVIDIA Graphics "
         "Processing Unit cards produced in 2013 or later, are based on one of these architectures.\n\n- At least "
         "4GB of video RAM (8GB preferred) on the Graphics Processing Unit.\n"},
        {"HWVOrvoXLabel.Label", "Congratulations, your current graphic card (GPU) supports Orvo Lumaris. \nHowever, "
                                "Orvo does not appear to be installed.\n\n"},
    };
    for (const Row& row : rows) {
        const auto at = found.find(row.key);
        // Must stop the test, as the next line dereferences the iterator. A wrong value, in
        // contrast, lets the remaining rows run.
        ASSERT_NE(at, found.end()) << row.key;
        EXPECT_EQ(at->second, row.value) << row.key;
    }
    // Every page's label: left-attached, wrapping, aligned left, resizeable,
    // at most 50 columns, no offsets.
    for (const char* label : {"HWVOrvoVLabel", "HWXLabel", "DRVXLabel", "RAMXLabel", "HWVOrvoXLabel"}) {
        const std::string owner = label;
        // Nine attributes on five labels make 45 checks. The count comes first because at() throws
        // for an absent key; "unset" then appears in the failure instead.
        for (const auto& [attribute, value] :
             std::vector<std::pair<const char*, const char*>>{{"AttachLeft", "1"}, {"Wrap", "1"}, {"Alignment", "0"},
                                                              {"Resizeable", "1"}, {"MaxColumns", "50"},
                                                              {"TopOffset", "0"}, {"BottomOffset", "0"},
                                                              {"LeftOffset", "0"}, {"RightOffset", "0"}})
            EXPECT_EQ(found.count(owner + "." + attribute) ? found.at(owner + "." + attribute) : "unset", value)
                << owner << "." << attribute;
    }

    // The tab's pages in order, and the grids.
    std::vector<std::string> pages;
    std::map<std::string, std::string> grids;
    // One walk gathers both results: the page names from the children of OptionsTab, and a grid's
    // text under its owner's name for each setting of type 9.
    visit_nodes([&pages, &grids](const std::string& owner, ui_parse_node* node) {
        if (owner == "OptionsTab")
            for (ui_parse_node* page = res_children(node); page != nullptr; page = page->next)
                pages.emplace_back(page->text);
        const auto* entries = static_cast<const ui_attr_setting*>(node->payload);
        for (int32_t s = 0; node->kind == 3 && entries != nullptr && s < node->count; ++s)
            if (entries[s].value_type == 9)
                grids[owner] = grid_text(static_cast<const ui_grid_t*>(entries[s].grid));
    });
    // Comparing vectors checks the order of the pages as well as their names.
    EXPECT_EQ(pages, (std::vector<std::string>{"HWVOrvoVopt", "HWXopt", "DRVXopt", "RAMXopt", "HWVOrvoXopt"}));
    // Three rows in one column, the last holding a sub-grid whose closeBtn sits in its second
    // column. Indexing with [] yields "" for an absent grid, so that shows as a mismatch.
    EXPECT_EQ(grids["VexilDlg"], "rows 1 0 0 cols 1 VexilContent@1,1 CommitSeparator@2,1 "
                                 "{rows 1 cols 1 0 closeBtn@1,2}@3,1");
    // ImageLabel takes three rows of column 1, OptionsTab and RunOrvoLink stand beside it in rows
    // 1 and 2, and Chunk fills both columns of row 4. The cell at 3,2 is empty and so is not
    // printed.
    EXPECT_EQ(grids["VexilContent"], "rows 1 0 0 0 cols 0 1 ImageLabel@1,1+3x1 OptionsTab@1,2 RunOrvoLink@2,2 "
                                     "Chunk@4,1+1x2");
    EXPECT_EQ(grids["Chunk"], "rows 0 cols 0 0 ClipBoardBtn@1,1 AboutBtn@1,2");
    EXPECT_EQ(grids["HWXopt"], "rows 0 cols 0 HWXLabel@1,1");
}

TEST_F(VexilDialogsTest, TheAboutDialogReadsResolvesAndHoldsItsSettings)
{
    ASSERT_NE(resolved("VexilAbout"), nullptr) << printed;
    const std::map<std::string, std::string> found = settings();
    // AboutLab.Label is left out here because its lines are checked one by one below.
    const std::map<std::string, std::string> expected = {
        {"VexilAbout.Label", "About Orvo - GPU hardware Check"},
        {"VexilAbout.Resizeable", "0"},
        {"VexilAbout.ResourceHints", "Version:Orvo4"},
        {"AboutLab.Alignment", "0"},
        {"AboutLab.AttachRight", "1"},
        {"AboutLab.AttachTop", "1"},
        {"AboutLab.TopOffset", "10"},
        {"AboutLab.RightOffset", "10"},
        {"IconLab.Bitmap", "KVX logo image"},
        {"IconLab.AttachLeft", "1"},
        {"IconLab.AttachTop", "1"},
        {"IconLab.TopOffset", "10"},
        {"IconLab.LeftOffset", "10"},
        {"IconLab.RightOffset", "20"},
        {"CloseBtn.Label", "Close"},
        {"CloseBtn.AttachTop", "1"},
        {"CloseBtn.AttachBottom", "1"},
        {"CloseBtn.AttachRight", "1"},
        {"CloseBtn.TopOffset", "0"},
        {"CloseBtn.BottomOffset", "7"},
        {"CloseBtn.LeftOffset", "7"},
        {"CloseBtn.RightOffset", "7"},
        {"Separator.TopOffset", "7"},
        {"Separator.BottomOffset", "7"},
        {"VexilAbout.Layout", "grid"},
    };
    for (const auto& [key, value] : expected) {
        const auto at = found.find(key);
        ASSERT_NE(at, found.end()) << key;
        EXPECT_EQ(at->second, value) << key;
    }
    // The lines of the About text: name, release, year and maker, and an
    // empty last line.
    std::vector<std::string> lines;
    const std::string about = found.at("AboutLab.Label");
    for (size_t start = 0;;) {
        const size_t end = about.find('\n', start);
        // On the last line end is npos, and substr cuts the oversized length at the end of the
        // text. The piece is stored before the loop ends, so "a\nb\n" gives "a", "b" and "".
        lines.push_back(about.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Has to stop the test on a wrong count, since the lines are indexed next.
    ASSERT_EQ(lines.size(), 4u) << about;
    EXPECT_EQ(lines[0], "Orvo Lumaris hardware check");
    EXPECT_EQ(lines[1], "Version: Orvo 4.0 M130");
    // Only one word of the third line is pinned; the rest of it may change without failing here.
    EXPECT_NE(lines[2].find("KVX"), std::string::npos);
    EXPECT_EQ(lines[3], "");
}

// The same definitions over the real component kinds: every attribute they
// set is one the real Dialog, Layout, Label, PushButton, Separator and Tab
// hold, with a value of its type, or the strict check would report it.
struct VexilDialogsOverRealKindsTest : VexilDialogsTest {
    void install_classes() override
    {
        // The base version is deliberately not called, so the reduced attribute tables above stay
        // out and the component and dialog start calls supply the kinds.
        parser_classes::install();
        _ui_components_start();
        _ui_dialogs_start();
    }
};

TEST_F(VexilDialogsOverRealKindsTest, BothDefinitionsReadWithoutAReport)
{
    for (const char* name : {"VexilDlg", "VexilAbout"}) {
        // Does not stop on failure, so the second definition is read even if the first one fails.
        EXPECT_NE(resolved(name), nullptr) << name << ": " << printed;
        // Both files share one context, so it is released, set up afresh and named again after
        // each pass. The release must precede the init, and the name must follow it.
        _ui_parser_release_context(context.get());
        _ui_parser_init_context(context.get());
        _ui_parser_set_file_name("test.res", context.get());
    }
}
