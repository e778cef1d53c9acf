// The MenuBar's model at display kind 0: entries whose MenuPane is
// missing, the checks of the entry lists, the entries that follow their
// MenuPanes' VisibleInMenubar, the selection checks and the operations on
// entries.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/components/menus/menubar_fixture.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/trails/trl_codec.h"
#include "ui/trails/trl_output.h"
#include "zarevud/rtlcore/memmgr.h"

namespace mb = menubar;

namespace {

// Each pair holds a MenuPane's name and its label. The names have to match those in the entry
// string given to bar(), since an entry finds its MenuPane by name. Labels differ from names only
// by the ampersand, so a mix-up of the two shows in a comparison.
const std::vector<std::pair<std::string, std::string>> kThreePanes = {
    {"File", "&File"}, {"Edit", "&Edit"}, {"View", "&View"}};

struct MenuBarModelTest : MenuBarTest {
    // Can return DB_HANDLE_ERROR, so callers assert on the handle before they use it. The reports
    // expected below name the bar as bar@D, which rests on the default device name of bar().
    db_handle three() { return bar("File Edit View", kThreePanes); }
    // Taking a vector lets a test write the list in braces at the call. The result is 0 when the
    // change is accepted and -1 when it is refused, and the tests then look for the report in
    // printed.
    int set_names(db_handle component, int32_t attribute, const std::vector<const char*>& list)
    {
        return change_names(component, attribute, list);
    }
};

} // namespace

TEST_F(MenuBarModelTest, EntriesShowTheirMenuPanesLabelsAndTheMenuPanesHangUnderTheBar)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    EXPECT_EQ(labels_attr(b), (names{"&File", "&Edit", "&View"}));
    // An entry without an image still has its slot: three empty strings, not an empty list.
    EXPECT_EQ(names_attr(b, comp::ATTR_ITEM_IMAGE), (names{"", "", ""}));
    // The MenuPanes hang under the bar.
    EXPECT_EQ(_ui_krn_get_parent(component("Edit")), b);
}

// An entry without a MenuPane: create_instance reports it and fails, the
// entry leaves the shown entries, the others keep their labels, and
// inquiring Labels answers an empty label for it.
TEST_F(MenuBarModelTest, AnEntryWithoutItsMenuPaneIsDroppedAndItsLabelInquiresEmpty)
{
    const db_handle b = bar("File Edit", {{"File", "&File"}, {"Edit", "&Edit"}});
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // Ghost stands between two real entries, so the checks below also show that dropping it keeps
    // both neighbours and their order.
    const char* with_ghost[] = {"File", "Ghost", "Edit"};
    ASSERT_EQ(_ui_attr_modify(b, comp::ATTR_NAMES, with_ghost, 3), 0);
    // An empty VisibleNames stands for all entries shown, so the names found there after
    // create_instance were put there by that call.
    ASSERT_EQ(_ui_attr_modify(b, mb::ATTR_VISIBLE_NAMES, nullptr, 0), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_create_instance(b), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("menubar_parent_menus - Did not find menu <&s> in dialog of MenuBar <bar@D>"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("menubar_create_instance - error setting parent of menus in MenuBar bar@D"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("menubar_menupane_visible: Could not find Menu <Ghost> in MenuBar <bar@D"),
              std::string::npos)
        << printed;
    // The failure does not undo the work: although create_instance returned -1, the visible list
    // has been filled with the entries whose MenuPanes were found.
    EXPECT_EQ(names_attr(b, mb::ATTR_VISIBLE_NAMES), (names{"File", "Edit"}));
    EXPECT_EQ(labels_attr(b), (names{"&File", "&Edit"}));

    char16_t** labels = nullptr;
    int32_t count = 0;
    // Reading the captured text ended the first capture, so a new one has to start before the next
    // call that reports.
    testing::internal::CaptureStderr();
    // The inquiry returns -1 and still hands out a list. It answers for Names and not for the
    // visible entries, so there are three labels, each at its name's position, where the stored
    // Labels above hold two.
    EXPECT_EQ(_ui_krn_class_inquire(b, comp::ATTR_LABELS, &labels, &count), -1);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("menubar_inquire - No menu for item 'Ghost'"), std::string::npos) << printed;
    // An assertion and not an expectation, because the lines below index up to labels[2].
    ASSERT_EQ(count, 3);
    EXPECT_EQ(std::u16string(labels[0]), u"&File");
    EXPECT_EQ(std::u16string(labels[1]), u"");
    EXPECT_EQ(std::u16string(labels[2]), u"&Edit");
    (void)_ui_attr_free(comp::ATTR_LABELS, &labels, count);
}

TEST_F(MenuBarModelTest, EntryListsAreCheckedAgainstNames)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    struct Case {
        int32_t attribute;
        std::vector<const char*> value;
        const char* report; // null: accepted
    };
    // The rows run in order on one bar, and the accepted row matters to those after it: once
    // SelectableNames is {Edit}, selecting File fails as non-selectable. The row before that one
    // selects File and Edit and gets the report about the number, so the count is checked ahead of
    // selectability.
    const Case cases[] = {
        {mb::ATTR_ITEM_HELP_TEXT, {}, "Number of: ItemHelpText, does not match number of: Names, modifying menubar: bar@D"},
        {mb::ATTR_SELECTABLE_NAMES, {"Edit", "Nope"}, "Attempt to set selectable non-existent entry: Nope, in menubar: bar@D"},
        {mb::ATTR_VISIBLE_NAMES, {"Nope"}, "Attempt to set selectable non-existent entry: Nope, in menubar: bar@D"},
        {mb::ATTR_SELECTABLE_NAMES, {"Edit"}, nullptr},
        {comp::ATTR_SELECTED_NAMES, {"File", "Edit"}, "Attempt to select 2 button(s) in menubar: bar@D (single select only)"},
        {comp::ATTR_SELECTED_NAMES, {"File"}, "Attempt to select non-selectable entry: File, in menubar: bar@D"},
        {comp::ATTR_SELECTED_NAMES, {"Nope"}, "Attempt to select non-existent entry: Nope, in menubar: bar@D"},
    };
    for (const Case& c : cases) {
        // The help texts are UTF-16 strings and cannot go through set_names, so that row's own
        // value stays unused and two texts are sent against three Names. The temporary vector
        // lives until the whole expression ends, which keeps data() valid during the call.
        const int result = c.attribute == mb::ATTR_ITEM_HELP_TEXT
                               ? change(b, c.attribute, std::vector<const char16_t*>{u"a", u"b"}.data(), 2)
                               : set_names(b, c.attribute, c.value);
        if (c.report == nullptr) {
            EXPECT_EQ(result, 0) << printed;
            continue;
        }
        EXPECT_EQ(result, -1) << c.report;
        EXPECT_NE(printed.find(c.report), std::string::npos) << printed;
        // A refusal prints two reports: the specific one from the row and this general one from
        // the validation around it.
        EXPECT_NE(printed.find("menubar_validate - failed validating attribute"), std::string::npos) << printed;
    }
    // Refused changes leave the old values: SelectableNames still holds the one accepted list, and
    // no selection was ever stored.
    EXPECT_EQ(names_attr(b, mb::ATTR_SELECTABLE_NAMES), (names{"Edit"}));
    EXPECT_EQ(names_attr(b, comp::ATTR_SELECTED_NAMES), (names{}));
}

TEST_F(MenuBarModelTest, AnEmptyBarTakesNoVisibleOrSelectableNames)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify(b, comp::ATTR_NAMES, nullptr, 0), 0);
    // Both attributes answer with the same text, in which the 1 is the length of the list offered.
    for (int32_t attribute : {int32_t{mb::ATTR_VISIBLE_NAMES}, int32_t{mb::ATTR_SELECTABLE_NAMES}}) {
        EXPECT_EQ(set_names(b, attribute, {"File"}), -1);
        EXPECT_NE(printed.find("Attempt to set: 1 buttons selectable in empty menubar: bar@D"), std::string::npos)
            << printed;
    }
}

// A MenuPane's VisibleInMenubar takes its entry off the bar and puts it
// back at its place in Names.
TEST_F(MenuBarModelTest, VisibleInMenubarRemovesTheEntryAndPutsItBackInNamesOrder)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    const db_handle edit = component("Edit");
    // The change is made on the MenuPane, never on the bar, and the bar's VisibleNames has to
    // follow it.
    ASSERT_EQ(change_int(edit, mb::ATTR_VISIBLE_IN_MENUBAR, 0), 0) << printed;
    EXPECT_EQ(names_attr(b, mb::ATTR_VISIBLE_NAMES), (names{"File", "View"}));
    ASSERT_EQ(change_int(component("File"), mb::ATTR_VISIBLE_IN_MENUBAR, 0), 0) << printed;
    EXPECT_EQ(names_attr(b, mb::ATTR_VISIBLE_NAMES), (names{"View"}));
    ASSERT_EQ(change_int(edit, mb::ATTR_VISIBLE_IN_MENUBAR, 1), 0) << printed;
    // Edit returns ahead of View because its place is taken from Names. Appending it would have
    // given View, Edit.
    EXPECT_EQ(names_attr(b, mb::ATTR_VISIBLE_NAMES), (names{"Edit", "View"}));
    // A hidden entry cannot be selected: it counts as none.
    EXPECT_EQ(set_names(b, comp::ATTR_SELECTED_NAMES, {"File"}), -1);
    EXPECT_NE(printed.find("Attempt to select non-existent entry: File, in menubar: bar@D"), std::string::npos)
        << printed;
}

// ---- Operations on entries ---------------------------------------------------------------------

TEST_F(MenuBarModelTest, InsertingANameAlreadyPresentChangesNothing)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // Help is new and comes first, Edit is already an entry. Inserting name by name would have
    // left Help behind, so the unchanged Names show that the whole list is checked beforehand.
    const char* list[] = {"Help", "Edit"};
    EXPECT_EQ(run(b, mb::OP_INSERT_ITEMS, {text("File"), 2, reinterpret_cast<intptr_t>(list)}), -1);
    EXPECT_NE(printed.find("Names already contains \"Edit\" modifying MenuBar: bar@D"), std::string::npos) << printed;
    EXPECT_EQ(names_attr(b, comp::ATTR_NAMES), (names{"File", "Edit", "View"}));
}

// After a reference that is not an entry the names go first; before it,
// last.
TEST_F(MenuBarModelTest, InsertionAroundAMissingReferenceGoesFirstOrLast)
{
    struct Case {
        const char* reference;
        // 1 places the new name after the reference, 0 before it.
        int32_t after;
        names want;
    };
    const Case cases[] = {
        {"Nope", 1, {"X", "File", "Edit", "View"}},
        {"Nope", 0, {"File", "Edit", "View", "X"}},
        {"Edit", 1, {"File", "Edit", "X", "View"}},
        {"Edit", 0, {"File", "X", "Edit", "View"}},
    };
    int made = 0;
    for (const Case& c : cases) {
        // An insertion changes Names, so each case gets a fresh bar in a dialog of its own, D0 to
        // D3.
        const std::string device = "D" + std::to_string(made++);
        const db_handle b = bar("File Edit View", kThreePanes, "", device.c_str());
        ASSERT_NE(b, DB_HANDLE_ERROR);
        EXPECT_EQ(run(b, mb::OP_INSERT_ITEM, {text(c.reference), text("X"), mb::ATTR_RELATIVE_PLACEMENT, c.after}), 0)
            << printed;
        EXPECT_EQ(names_attr(b, comp::ATTR_NAMES), c.want) << c.reference << " " << c.after;
    }
}

TEST_F(MenuBarModelTest, DeletingNamesOfWhichOneIsMissingDeletesNothing)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // The valid name comes first, so a deletion made before the whole list is checked would show
    // as a missing File.
    const char* list[] = {"File", "Nope"};
    EXPECT_EQ(run(b, mb::OP_DELETE_ITEMS, {2, reinterpret_cast<intptr_t>(list)}), -1);
    EXPECT_EQ(names_attr(b, comp::ATTR_NAMES), (names{"File", "Edit", "View"}));
    // The names to delete may stand in another order than in Names.
    const char* both[] = {"View", "File"};
    EXPECT_EQ(run(b, mb::OP_DELETE_ITEMS, {2, reinterpret_cast<intptr_t>(both)}), 0) << printed;
    EXPECT_EQ(names_attr(b, comp::ATTR_NAMES), (names{"Edit"}));
}

TEST_F(MenuBarModelTest, TheIndexOfANameThatIsNoEntryIsMinusOne)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // 7 is no index in a bar of three entries, so the -1 below must have been written by the
    // operation. An unknown name is no error here: the call itself returns 0.
    int32_t index = 7;
    int32_t visible = 7;
    EXPECT_EQ(run(b, mb::OP_ITEM_INQUIRE, {text("Nope"), mb::ATTR_INDEX, reinterpret_cast<intptr_t>(&index)}), 0)
        << printed;
    EXPECT_EQ(index, -1);
    // One call can inquire several attributes, each followed by the address for its answer.
    // Indexes count from 0, so View, the third entry, gives 2.
    EXPECT_EQ(run(b, mb::OP_ITEM_INQUIRE, {text("View"), mb::ATTR_INDEX, reinterpret_cast<intptr_t>(&index),
                                           comp::ATTR_VISIBLE, reinterpret_cast<intptr_t>(&visible)}),
              0)
        << printed;
    EXPECT_EQ(index, 2);
    EXPECT_EQ(visible, 1);
    // A label comes from the entry's MenuPane.
    char16_t* label = nullptr;
    EXPECT_EQ(run(b, mb::OP_ITEM_INDEX_INQUIRE, {1, comp::ATTR_LABEL, reinterpret_cast<intptr_t>(&label)}), 0);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::u16string(label), u"&Edit");
    // The label belongs to the caller, who releases it with freemem.
    freemem(label);
    // Unlike an unknown name, a null name makes the operation fail.
    EXPECT_EQ(run(b, mb::OP_ITEM_INQUIRE, {0, mb::ATTR_INDEX, reinterpret_cast<intptr_t>(&index)}), -1);
    EXPECT_NE(printed.find("MenuBar ItemInquire: Item name is NULL for bar@D"), std::string::npos) << printed;
}

// Visible or Sensitive False on one entry while the list is empty (every
// entry shown or selectable) takes that entry out, as the call says.
TEST_F(MenuBarModelTest, HidingOneEntryOfAnEmptyListFillsTheListWithTheOthers)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    EXPECT_EQ(run(b, comp::OP_ITEM_MODIFY, {text("Edit"), comp::ATTR_VISIBLE, 0}), 0) << printed;
    EXPECT_EQ(names_attr(b, mb::ATTR_VISIBLE_NAMES), (names{"File", "View"}));
    EXPECT_EQ(run(b, comp::OP_ITEM_MODIFY, {text("File"), comp::ATTR_SENSITIVE, 0}), 0) << printed;
    // The two lists are independent: Edit is hidden at this point and still counts as selectable.
    EXPECT_EQ(names_attr(b, mb::ATTR_SELECTABLE_NAMES), (names{"Edit", "View"}));
    EXPECT_EQ(run(b, comp::OP_ITEM_MODIFY, {text("Edit"), comp::ATTR_VISIBLE, 1}), 0) << printed;
    // Showing an entry through this operation appends it, so Edit ends up last. VisibleInMenubar
    // puts it back in Names order instead.
    EXPECT_EQ(names_attr(b, mb::ATTR_VISIBLE_NAMES), (names{"File", "View", "Edit"}));
}

TEST_F(MenuBarModelTest, AnUnrealizedBarAnswersAnEmptyItemRectangleAndNoItemAtAPoint)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    // Filled with nonzero values, so the zeros checked below must come from the operation.
    ui_rect rect{1, 2, 3, 4};
    EXPECT_EQ(run(b, mb::OP_GET_ITEM_RECT, {text("Edit"), reinterpret_cast<intptr_t>(&rect)}), 0);
    EXPECT_EQ(rect.x, 0);
    EXPECT_EQ(rect.width, 0);
    const ui_point point{5, 5};
    // A non-null marker that is never dereferenced; the operation has to overwrite it with null.
    char* name = reinterpret_cast<char*>(1);
    EXPECT_EQ(run(b, mb::OP_GET_ITEM_FROM_POSITION, {reinterpret_cast<intptr_t>(&point), reinterpret_cast<intptr_t>(&name)}),
              0);
    EXPECT_EQ(name, nullptr);
}

// The MenuPane a selection opens slides down, unless it replaces an open
// one or the opening comes from the keyboard (_MenuBarAnimated 0, which
// holds for that one opening).
TEST_F(MenuBarModelTest, AMenuReplacingAnOpenOneOrOpenedFromTheKeyboardDoesNotSlide)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    const db_handle file = component("File");
    const db_handle edit = component("Edit");
    struct Case {
        const char* what;
        bool file_selected;
        bool file_open;
        int32_t animated;
        int32_t resizing;
    };
    // The third and fourth rows differ only in whether File's MenuPane is managed. A highlighted
    // entry alone does not count as an open menu, so Edit still slides; with File's menu open it
    // does not.
    const Case cases[] = {
        {"nothing selected", false, false, 1, mb::SLIDE_DOWN},
        {"from the keyboard", false, false, 0, 0},
        {"after a highlighted entry", true, false, 1, mb::SLIDE_DOWN},
        {"replacing an open menu", true, true, 1, 0},
    };
    for (const Case& c : cases) {
        const char* selected = "File";
        // Selection, managed state and animation are set anew for each case, because the previous
        // one leaves its values on the same bar.
        ASSERT_EQ(_ui_attr_modify(b, comp::ATTR_SELECTED_NAMES, c.file_selected ? &selected : nullptr,
                                  c.file_selected ? 1 : 0),
                  0);
        ASSERT_EQ(_ui_attr_modify_int(file, comp::ATTR_MANAGED, c.file_open ? 1 : 0), 0);
        ASSERT_EQ(_ui_attr_modify_int(b, mb::ATTR_MENUBAR_ANIMATED, c.animated), 0);
        // -5 is a marker: a 0 found afterwards was written by the validation and not left over.
        ASSERT_EQ(_ui_attr_modify_int(edit, mb::ATTR_RESIZING, -5), 0);
        const char* next = "Edit";
        testing::internal::CaptureStderr();
        EXPECT_EQ(mb::menubar_validate_selection(b, &next, 1), 0) << c.what;
        printed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(comp::int_or(edit, mb::ATTR_RESIZING, -9), c.resizing) << c.what << printed;
        // The flag is back at 1 even in the row that set it to 0, so a later opening slides again.
        EXPECT_EQ(comp::int_or(b, mb::ATTR_MENUBAR_ANIMATED, -9), 1) << c.what;
        // A switch from an open menu stops the mouse wheel going to it.
        if (c.file_open) {
            EXPECT_EQ(comp::int_or(b, comp::ATTR_ALLOW_MOUSE_WHEEL, -9), 0);
        }
    }
}

namespace {

// The sink installed in SetUp is a lambda without captures, so the text it collects has to live in
// static storage.
std::u16string& mbm_written()
{
    static std::u16string text;
    return text;
}

// The trail's lines captured where the trail file would take them.
struct MenuBarTrailTest : MenuBarModelTest {
    void SetUp() override
    {
        MenuBarModelTest::SetUp();
        // The buffer outlives a single test, so text from an earlier one is dropped here.
        mbm_written().clear();
        _ui_trail_set_line_sink([](const char16_t* text) {
            // Appending keeps the whole text if the writer hands over a line in several pieces.
            mbm_written() += text;
            return 0;
        });
        _ui_trail_set_line_source(nullptr);
    }
    void TearDown() override
    {
        // Puts the regular writer back before the base fixture is torn down, so that later trail
        // output no longer lands in the buffer.
        _ui_trail_set_line_sink(uitrl::_ui_trail_write_text);
        MenuBarModelTest::TearDown();
    }
    // The action's values as written, without the line end.
    static std::u16string written_for(db_handle made, int32_t action)
    {
        mbm_written().clear();
        EXPECT_EQ(_ui_krn_write_trail_data(made, action), 0) << action;
        std::u16string line = mbm_written();
        // Strips line ends, backslashes and spaces from the end only. The leading space stays,
        // which is why the expected lines begin with one.
        while (!line.empty() && (line.back() == u'\n' || line.back() == u'\\' || line.back() == u' '))
            line.pop_back();
        return line;
    }
};

} // namespace

// The entry under the pointer of a right press and of a drag travels by
// name and comes back as the entry's index.
TEST_F(MenuBarTrailTest, EnteredAndDraggedEntriesAreWrittenByNameAndReadBack)
{
    const db_handle b = three();
    ASSERT_NE(b, DB_HANDLE_ERROR);
    const struct {
        int32_t action;
        int32_t index_attribute;
        int32_t index;
        const char16_t* line;
    } cases[] = {
        {UI_ACTION_R_BUTTON_ARM, mb::ATTR_LAST_ENTERED_ITEM_ID, 1, u" `Edit`"},
        {UI_ACTION_DRAG, mb::ATTR_DRAG_ITEM_INDEX, 2, u" `View`"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(_ui_attr_modify_int(b, c.index_attribute, c.index), 0);
        const std::u16string line = written_for(b, c.action);
        EXPECT_EQ(line, c.line) << c.action;
        // Resetting the index to -1 makes the read prove itself: for the drag, 2 is written as
        // View, the attribute becomes -1, and reading the line has to bring back 2.
        ASSERT_EQ(_ui_attr_modify_int(b, c.index_attribute, -1), 0);
        EXPECT_EQ(_ui_krn_read_trail_data(b, c.action, line.c_str()), 0) << c.action;
        EXPECT_EQ(_ui_attr_retrieve_int(b, c.index_attribute), c.index) << c.action;
    }
}
