// The Dialog kind: its class record, inquiry, geometry operations, the
// AlwaysAbove lookup, placement on the screen, standard buttons and the
// default button.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "platform/plat_env.h"
#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/ui_init.h"
#include "ui/platform/plat_settings.h"

namespace {

// The class defaults of a class that holds only what the kernel's generic
// part looks at.
std::vector<ui_attr_default>& generic_defaults()
{
    // Held in a function so that generic_kind, which is called through a plain function pointer
    // and can capture nothing, reads the same list the test fills.
    static std::vector<ui_attr_default> defaults;
    return defaults;
}

// Leaves the three method tables untouched, so the class adds nothing of its own. Only the start
// of the list is passed on, with no length, so the list must already end with UI_ATTR_END when the
// class is added.
int generic_kind(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    return _ui_attr_add_defaults(class_key, generic_defaults().data());
}

// Clears the mirror variable after each test, because the environment belongs to the whole process
// and would otherwise shift start locations in later tests.
struct DialogKindTest : DialogKindFixture {
    void TearDown() override
    {
        plat_env_unset("UI_DIALOG_MIRROR_START");
        DialogKindFixture::TearDown();
    }

    // Asks through the class's inquire method instead of reading the stored attribute, since the
    // two can differ, as for the decoration sizes. The -99 start value shows up in the caller's
    // comparison if inquire writes nothing.
    static int inquire_int(db_handle dialog, int32_t attribute)
    {
        int value = -99;
        int32_t count = 0;
        EXPECT_EQ(_ui_krn_get_inst_methods(dialog)->inquire(dialog, attribute, &value, &count), 0);
        return value;
    }
};

TEST_F(DialogKindTest, ClassRecordAndANewDialogsTrailOutput)
{
    const db_handle klass = _ui_krn_get_class_key_by_name("Dialog");
    ASSERT_NE(klass, DB_HANDLE_ERROR);
    // The record mixes the Dialog's own with what the kernel gives every
    // class holding the attributes its generic part looks at (drag and drop,
    // help text, accelerators): a class holding just those, and nothing of
    // its own, has exactly the mixed-in part. The Dialog's own are 114
    // application attributes and 9 trail actions.
    for (int32_t looked_at : {UI_ATTR_HELP_TEXT, UI_ATTR_ACCELERATOR_CODE, UI_ATTR_HTML_ACTION, UI_ATTR_VALID_DROP_SITE,
                              UI_ATTR_VALID_DRAG_SITE})
        if (krn_has_attr(klass, looked_at) != 0)
            generic_defaults().push_back({looked_at, 0});
    // The end marker has to come after the attributes pushed above and before the class is added,
    // which is when the list gets read.
    generic_defaults().push_back({UI_ATTR_END, 0});
    // Taking the present number of classes as the new id gives GenericPart the next number; the
    // same id then serves for the key lookup and for the trail action checks.
    const int32_t generic_id = _ui_krn_get_num_classes();
    ASSERT_EQ(_ui_krn_add_class(_ui_krn_class_root(), "GenericPart", generic_id, generic_kind), 0);
    const db_handle generic_key = krn_get_class_key_by_id(generic_id);
    const int32_t* generic = nullptr;
    const int32_t generic_count = _ui_krn_get_appl_attrs(generic_key, &generic);
    ASSERT_GT(generic_count, 0);
    const int32_t* attributes = nullptr;
    const int32_t count = _ui_krn_get_appl_attrs(klass, &attributes);
    ASSERT_GT(count, 0);
    const std::set<int32_t> generic_set(generic, generic + generic_count);
    // Counts what is in the Dialog's list but not in the generic one, so attributes mixed in by
    // the kernel do not disturb the 114.
    EXPECT_EQ(std::count_if(attributes, attributes + count, [&](int32_t a) { return generic_set.count(a) == 0; }), 114);
    std::vector<int32_t> trail;
    // An action is kept only if it is valid for the Dialog and not for GenericPart. The loop runs
    // upwards, so trail comes out sorted, and named must be sorted too before the two can be
    // compared.
    for (int32_t action = 0; action < UI_ACTION_MAP_SIZE; ++action) {
        if (_ui_krn_valid_trail_action(KRN_CLASS_DIALOG, action) == 1 &&
            _ui_krn_valid_trail_action(generic_id, action) == 0)
            trail.push_back(action);
    }
    std::vector<int32_t> named = {UI_ACTION_ACTIVATE, UI_ACTION_FOCUS_IN, UI_ACTION_FOCUS_OUT,
                                  UI_ACTION_CLOSE,    UI_ACTION_MINIMIZE, UI_ACTION_RESTORE,
                                  UI_ACTION_RESIZE,   UI_ACTION_MOVE,     UI_ACTION_DEFAULT_BUTTON};
    std::sort(named.begin(), named.end());
    EXPECT_EQ(trail, named);
    for (int32_t attribute : {DLG_ATTR_LABEL, DLG_ATTR_DIALOG_STYLE, DLG_ATTR_START_LOCATION, DLG_ATTR_ALPHA_VALUE,
                              DLG_ATTR_CASCADE_DIRECTION, DLG_ATTR_MOUSE_INPUT, DLG_ATTR_USER_INPUT})
        EXPECT_EQ(krn_appl_attr_is_valid(klass, attribute), 1) << attribute;
    // Only support is checked here; RectangleOperationsPlaceTheOuterFrame runs 2158, 2156 and
    // 2297.
    for (int32_t operation : {2009, 2119, 2010, 2120, 2092, 2294, 2011, 2012, 2013, 2157, 2158, 2156, 2297, 2116, 2053,
                              2087, 2368, 2085, 2138, 2213, 2288, 2201, 2202, 2203, 2330, 2339, 2173, 2077, 2081})
        EXPECT_EQ(_ui_krn_op_is_supported(klass, operation), 1) << operation;
    const db_handle dialog = styled_dialog("fresh", UI_MENU_MODAL);
    EXPECT_EQ(_ui_krn_get_trail_output(dialog, UI_ACTION_FOCUS_IN), 0);
    EXPECT_EQ(_ui_krn_get_trail_output(dialog, UI_ACTION_FOCUS_OUT), 0);
    EXPECT_EQ(_ui_krn_get_trail_output(dialog, UI_ACTION_ACTIVATE), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), DLG_UNSET_POS);
    // The cast compares the low eight bits only, so full alpha passes whether the stored byte
    // reads back as 255 or as -1.
    EXPECT_EQ(static_cast<uint8_t>(_ui_attr_retrieve_int(dialog, DLG_ATTR_ALPHA_VALUE)), 255);
}

TEST_F(DialogKindTest, VisibleAnswersMappedAndDecorationsReadZeroUntilManaged)
{
    const db_handle dialog = styled_dialog("decorated", UI_MODELESS);
    EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_MAPPED, 0), 0);
    // Nothing writes Visible in this test: its answer follows Mapped, 0 and then 1.
    EXPECT_EQ(inquire_int(dialog, DLG_ATTR_VISIBLE), 0);
    EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_MAPPED, 1), 0);
    EXPECT_EQ(inquire_int(dialog, DLG_ATTR_VISIBLE), 1);
    EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_TOP_DECOR_DIM, 23), 0);
    EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_LEFT_DECOR_DIM, -4), 0);
    // 23 is already stored, but the dialog is not in the managed set yet, so inquire answers 0.
    EXPECT_EQ(inquire_int(dialog, DLG_ATTR_TOP_DECOR_DIM), 0);
    loop_log().managed.insert(dialog);
    EXPECT_EQ(inquire_int(dialog, DLG_ATTR_TOP_DECOR_DIM), 23);
    // A negative decoration reads as 0 even on a managed dialog: the stored -4 does not come
    // through.
    EXPECT_EQ(inquire_int(dialog, DLG_ATTR_LEFT_DECOR_DIM), 0);
    int32_t count = 0;
    // With no place for the value, inquire must fail with -1, although the dialog is managed and
    // the attribute has a value.
    EXPECT_EQ(_ui_krn_get_inst_methods(dialog)->inquire(dialog, DLG_ATTR_TOP_DECOR_DIM, nullptr, &count), -1);
}

TEST_F(DialogKindTest, RectangleOperationsPlaceTheOuterFrame)
{
    const db_handle dialog = styled_dialog("placed", UI_MODELESS);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, 200), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_HEIGHT, 100), 0);
    // The third argument says which part of the dialog lands on the point. With 5 it is the
    // centre: x = 400 - 200 / 2 = 300 and y = 300 - 100 / 2 = 250. The size must therefore be set
    // beforehand.
    EXPECT_EQ(operate(dialog, 2158, {400, 300, 5}), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), 300);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), 250);
    // With 1 the point is the top left corner, so the same 400, 300 is stored unchanged.
    EXPECT_EQ(operate(dialog, 2158, {400, 300, 1}), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), 400);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), 300);
    // Changes the size alone; X stays at 400 from the call before.
    EXPECT_EQ(operate(dialog, 2156, {320, 40}), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_WIDTH), 320);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), 400);
    // A null argument is reported as an application error, yet the operation still returns 0, so
    // the printed text is the only sign of it.
    const std::string printed = printed_by([&] { EXPECT_EQ(operate(dialog, 2297, {0}), 0); });
    EXPECT_NE(printed.find("APPLICATION"), std::string::npos) << printed;
    EXPECT_NE(printed.find("SetComponentRect: Arguments are NULL for placed"), std::string::npos) << printed;
}

TEST_F(DialogKindTest, AlwaysAboveThatCannotHoldLeavesNoAssociate)
{
    const db_handle target = styled_dialog("target", UI_MODELESS);
    const struct {
        const char* name;
        const char* above;
        const char* message;
    } cases[] = {
        {"self", "self", "Dialog <self> cannot be AlwaysAbove itself"},
        {"lost", "nowhere", "Dialog <nowhere> does not exist: lost"},
        {"mutual", "target", "Dialog <target> is AlwaysAbove: mutual"},
    };
    // Target names "mutual" before a dialog of that name exists. When the third case creates it
    // with AlwaysAbove set to target, the two point at each other, which is refused.
    ASSERT_EQ(_ui_attr_modify_str(target, DLG_ATTR_ALWAYS_ABOVE, "mutual"), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const db_handle dialog = styled_dialog(c.name, UI_MODELESS);
        ASSERT_EQ(_ui_attr_modify_str(dialog, DLG_ATTR_ALWAYS_ABOVE, c.above), 0);
        // The lookup takes place while the instance is created. The result is ignored because the
        // case is judged by the message and the associate.
        const std::string printed = printed_by([&] { (void)_ui_krn_create_instance(dialog); });
        EXPECT_NE(printed.find(c.message), std::string::npos) << printed;
        // One newline means one message: a failed lookup must not set off further reports.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
        EXPECT_EQ(static_cast<db_handle>(_ui_attr_retrieve_int(dialog, DLG_ATTR_ASSOCIATE)), DB_HANDLE_ERROR);
    }
    // The valid case: target exists and is AlwaysAbove "mutual", not "above", so there is no loop
    // between these two and the associate becomes target's handle.
    const db_handle above = styled_dialog("above", UI_MODELESS);
    ASSERT_EQ(_ui_attr_modify_str(above, DLG_ATTR_ALWAYS_ABOVE, "target"), 0);
    (void)_ui_krn_create_instance(above);
    EXPECT_EQ(static_cast<db_handle>(_ui_attr_retrieve_int(above, DLG_ATTR_ASSOCIATE)), target);
    // Whenever its dialog rises, it comes in front of it.
    const db_handle other = styled_dialog("other", UI_MODELESS);
    // Each push goes to the front, so other, pushed last, leads the list. Without that, the raise
    // below would prove nothing.
    for (db_handle dialog : {above, target, other}) {
        loop_log().managed.insert(dialog);
        (void)dlg_push_modeless(dialog);
    }
    ASSERT_EQ(zorder().front(), other);
    (void)_ui_dialog_raise_zorder(target, 1, 0, nullptr);
    // Raising target passes other, and above is then put in front of target, although only target
    // was named in the call.
    EXPECT_EQ(zorder(), (std::vector<db_handle>{above, target, other}));
}

// One row of the placement table: the settings made before the call, then the position, width and
// changed flag expected after it.
struct placement_case {
    const char* what;
    int32_t attribute; // set to value before placing, 0 for none
    int32_t value;
    int32_t width;
    int32_t min_width;
    int32_t x, y, placed_width;
    int changed;
};

// The expected numbers fit an area of 1280 by 1000 and a height of 100. Centred gives (1280 - 200)
// / 2 = 540 and (1000 - 100) / 2 = 450; bottom right gives 1080 and 900. A width of 1500 is cut to
// 1280 and reported as changed if the minimum is 800. A minimum of 1400 forbids the cut, so the
// dialog keeps 1500 and hangs over both sides at (1280 - 1500) / 2 = -110.
TEST_F(DialogKindTest, PlacementOnTheFirstMonitor)
{
    const placement_case cases[] = {
        {"centred", 0, 0, 200, 0, 540, 450, 200, 0},
        {"bottom right", DLG_ATTR_START_LOCATION, 9, 200, 0, 1080, 900, 200, 0},
        {"top middle", DLG_ATTR_START_LOCATION, 2, 200, 0, 540, 0, 200, 0},
        {"centred horizontally", DLG_ATTR_HORZ_POSITION, 500, 200, 0, 540, 0, 200, 0},
        {"wider than the screen", 0, 0, 1500, 800, 0, 450, 1280, 1},
        {"wider than its minimum allows", 0, 0, 1500, 1400, -110, 450, 1500, 0},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The running number gives each case a dialog of its own, so no position or size carries
        // over from the case before.
        const db_handle dialog = styled_dialog(("placed" + std::to_string(round++)).c_str(), UI_MODELESS);
        // The horizontal case needs two more settings: the point 2, with which 500 puts the
        // dialog's middle at 640, half of 1280, and a vertical position of 0, which is why y is 0
        // and not 450.
        if (c.attribute == DLG_ATTR_HORZ_POSITION) {
            ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_HORZ_POINT, 2), 0);
            ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_VERT_POSITION, 0), 0);
        }
        if (c.attribute != 0) {
            ASSERT_EQ(_ui_attr_modify_int(dialog, c.attribute, c.value), 0);
        }
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_WIDTH, c.width), 0);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_MIN_WIDTH, c.min_width), 0);
        // Starting at -1 shows that the flag is written in the unchanged cases too, where 0 is
        // expected.
        int changed = -1;
        EXPECT_EQ(_ui_position_dialog(dialog, UI_MODELESS, c.width, 100, &changed), 0);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), c.x);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), c.y);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_WIDTH), c.placed_width);
        EXPECT_EQ(changed, c.changed);
    }
}

TEST_F(DialogKindTest, MirroredStartLocationIsReported)
{
    plat_env_set("UI_DIALOG_MIRROR_START", "1");
    const db_handle dialog = styled_dialog("mirrored", UI_MODELESS);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_START_LOCATION, 9), 0);
    // Location 9, bottom right, turns into 7, bottom left: x goes from 1080 to 0 while y stays at
    // 900. The null last argument shows that a caller may leave out the changed flag.
    const std::string printed = printed_by([&] { EXPECT_EQ(_ui_position_dialog(dialog, UI_MODELESS, 200, 100, nullptr), 0); });
    EXPECT_NE(printed.find("StartLocation changed from 9 to 7"), std::string::npos) << printed;
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), 900);
}

TEST_F(DialogKindTest, RememberedPlaceHoldsForModelessButNotOverAParent)
{
    const db_handle parent = styled_dialog("parent", UI_MODELESS);
    loop_log().managed.insert(parent);
    // Both dialogs get the same parent and the same stored place, so the style alone decides the
    // outcome. The modeless one keeps 100, 120; the parent modal one ends at 540, 450, the same
    // place as the centred case of the placement test.
    for (int32_t style : {UI_MODELESS, UI_PARENT_MODAL}) {
        SCOPED_TRACE(style);
        const db_handle dialog = styled_dialog(style == UI_MODELESS ? "free" : "child", style);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_PARENT, static_cast<int32_t>(parent)), 0);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_X_POS, 100), 0);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_Y_POS, 120), 0);
        EXPECT_EQ(_ui_position_dialog(dialog, style, 200, 100, nullptr), 0);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_X_POS), style == UI_MODELESS ? 100 : 540);
        EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_Y_POS), style == UI_MODELESS ? 120 : 450);
    }
}

// Cells per line are available / cell, but at least one and no more than the count: 298 / 80 gives
// 3, so five buttons need 2 lines, while two buttons make one line of 2. A width of 50 holds no
// full cell, yet still gets one per line, hence 3 lines. No buttons give 0 and 0.
TEST_F(DialogKindTest, ButtonLinesFromTheirCells)
{
    const struct {
        int32_t available, cell, count, per_line, lines;
    } cases[] = {{298, 80, 5, 3, 2}, {298, 80, 2, 2, 1}, {50, 80, 3, 1, 3}, {298, 80, 0, 0, 0}};
    for (const auto& c : cases) {
        int32_t per_line = -1;
        int32_t lines = -1;
        EXPECT_EQ(calc_dimensions(c.available, c.cell, c.count, &per_line, &lines), 0);
        EXPECT_EQ(per_line, c.per_line);
        EXPECT_EQ(lines, c.lines);
    }
    int32_t per_line = 0;
    int32_t lines = 0;
    // A cell size of zero cannot be divided by, so it is reported and answered with -1.
    const std::string printed = printed_by([&] { EXPECT_EQ(calc_dimensions(298, 0, 5, &per_line, &lines), -1); });
    EXPECT_NE(printed.find("calc_dimensions - Negative or zero button size"), std::string::npos) << printed;
}

TEST_F(DialogKindTest, StandardSeparatorFollowsTheButtonsAndMenuBarsAreCounted)
{
    const db_handle dialog = styled_dialog("buttons", UI_MODELESS);
    EXPECT_EQ(_ui_count_std_buttons(dialog), 0);
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(dialog, DLG_ATTR_STD_SEPARATOR)), "");
    const db_handle ok = child(dialog, "ok", KRN_CLASS_STD_BUTTON);
    ASSERT_NE(ok, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_count_std_buttons(dialog), 1);
    // Copied into a string because the name is needed again after the button is gone, to show that
    // the separator went with it.
    const std::string separator = static_cast<const char*>(_ui_attr_retrieve_ptr(dialog, DLG_ATTR_STD_SEPARATOR));
    ASSERT_FALSE(separator.empty());
    EXPECT_EQ(krn_get_class_id(db_subkey_by_name(dialog, separator.c_str())), KRN_CLASS_SEPARATOR);
    // The instance is destroyed through its handle first and its key deleted after that; only then
    // does the count run again, find no button and leave no separator.
    ASSERT_NE(ui_krn_destroy(ok), -1);
    ASSERT_EQ(db_del_key(ok), 1);
    EXPECT_EQ(_ui_count_std_buttons(dialog), 0);
    EXPECT_EQ(db_subkey_by_name(dialog, separator.c_str()), DB_HANDLE_ERROR);

    ASSERT_NE(child(dialog, "bar", KRN_CLASS_MENU_BAR), DB_HANDLE_ERROR);
    // A menu bar is not a standard button, so the count stays 0, but the same pass over the
    // children records it in the menu bar offset.
    EXPECT_EQ(_ui_count_std_buttons(dialog), 0);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_MENUBAR_OFFSET), 1);
    ASSERT_NE(child(dialog, "second", KRN_CLASS_MENU_BAR), DB_HANDLE_ERROR);
    // A dialog may hold one menu bar only; with a second one the count gives up with -1 instead of
    // returning a number.
    const std::string printed = printed_by([&] { EXPECT_EQ(_ui_count_std_buttons(dialog), -1); });
    EXPECT_NE(printed.find("APPLICATION"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Duplicate Menubar found for dialog buttons"), std::string::npos) << printed;
}

// The counters are at namespace scope because the action callbacks are lambdas without captures
// and have no other way to report back.
int s_activations = 0;
int s_arms = 0;

// A sensitive button with an Activate callback gets that and no Arm; without one, Arm runs
// instead. An insensitive button gets neither, even though both callbacks are there.
TEST_F(DialogKindTest, DefaultButtonActionPressesASensitiveButtonOnce)
{
    const struct {
        bool sensitive;
        bool activate;
        int activations, arms;
    } cases[] = {{true, true, 1, 0}, {true, false, 0, 1}, {false, true, 0, 0}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(round);
        const std::string name = "pressed" + std::to_string(round++);
        const db_handle dialog = styled_dialog(name.c_str(), UI_MODELESS);
        (void)_ui_krn_create_instance(dialog);
        const db_handle button = child(dialog, "ok", KRN_CLASS_PUSH_BUTTON);
        ASSERT_NE(button, DB_HANDLE_ERROR);
        // Dialog and button are both marked as managed, so sensitivity and callbacks are all that
        // differs between the cases.
        loop_log().managed.insert(dialog);
        loop_log().managed.insert(button);
        // Attribute 5 carries the sensitive flag of the case.
        ASSERT_EQ(_ui_attr_modify_int(button, 5, c.sensitive ? 1 : 0), 0);
        // The default button is found by name, so this must match the name the child was given
        // above.
        ASSERT_EQ(_ui_attr_modify_str(dialog, DLG_ATTR_DEFAULT_BUTTON, "ok"), 0);
        if (c.activate) {
            ASSERT_EQ(_ui_krn_class_add_action(button, UI_ACTION_ACTIVATE, [](intptr_t, intptr_t) { return ++s_activations, 0; }, 0, 0), 0);
        }
        ASSERT_EQ(_ui_krn_class_add_action(button, UI_ACTION_ARM, [](intptr_t, intptr_t) { return ++s_arms, 0; }, 0, 0), 0);
        // Reset after the setup and just before the action, so that only calls caused by the
        // action are counted.
        s_activations = 0;
        s_arms = 0;
        // Only -1 counts as failure; the insensitive case must pass this too, since pressing
        // nothing is not an error.
        EXPECT_NE(_ui_krn_process_action(dialog, UI_ACTION_DEFAULT_BUTTON), -1);
        EXPECT_EQ(s_activations, c.activations);
        EXPECT_EQ(s_arms, c.arms);
    }
}

} // namespace
