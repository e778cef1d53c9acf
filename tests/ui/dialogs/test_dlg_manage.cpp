// Dialog management: the geometry computed at manage with the remembered
// size, the first placement with cascading, an inserted key processed as
// typed on the dialog, and the geometry unmanage remembers in the dialog
// and the definition it was made from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ui/dialogs/dialog_kind_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_settings.h"

namespace manage_tests {

// Passed to operate() as plain numbers, so they have to equal the operation numbers that the
// dialog and its kinds answer to.
enum : int32_t {
    OP_ADD = 2053,
    OP_ITEM_MODIFY = 2201,
    OP_DIALOG_REPOSITION = 2116,
    OP_INSERT_KEY = 2173,
};

// The work area of the fixture's one monitor.
constexpr ui_rect kWorkArea = {0, 0, 1280, 1000};

// Carries a pointer through an integer argument slot. Only the address travels, so the text must
// outlive the call; the callers pass string literals.
ui_attr_slot text_slot(const void* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

// The accelerator hook is a plain function pointer and cannot capture the test, so it records
// names in this static list. SetUp empties it, as it outlives each test.
std::vector<std::string>& accelerators_run()
{
    static std::vector<std::string> names;
    return names;
}

struct DialogManageTest : DialogKindFixture {
    void SetUp() override
    {
        DialogKindFixture::SetUp();
        accelerators_run().clear();
        // A dialog's managed state is its _Managed; other components keep
        // the test's record.
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        // The defaults are filled in before is_managed is replaced, so the other queries keep what
        // the kernel provides. In the other order the fill could overwrite the replacement.
        _ui_krn_fill_queries(&queries);
        queries.is_managed = [](db_handle component) {
            // A component without the attribute, such as a box or a button, is looked up in the
            // fixture's log instead.
            if (_ui_krn_has_attr(component, DLG_ATTR_MANAGED) == 1)
                return _ui_attr_retrieve_int(component, DLG_ATTR_MANAGED) != 0 ? 1 : 0;
            return loop_log().managed.count(component) != 0 ? 1 : 0;
        };
        _ui_krn_set_queries(&queries);
    }

    // A dialog holding one box of the size in its grid.
    db_handle boxed_dialog(const char* name, int32_t width, int32_t height)
    {
        const db_handle dialog = styled_dialog(name, UI_MODELESS);
        EXPECT_EQ(operate(dialog, OP_ADD, {text_slot("box"), KRN_CLASS_LABEL, 0}), 0);
        const db_handle box = db_subkey_by_name(dialog, "box");
        EXPECT_EQ(_ui_krn_set_initial_size(box, width, height), 0);
        EXPECT_EQ(operate(dialog, OP_ITEM_MODIFY, {text_slot("box"), DLG_ATTR_GRID_ROW, 0, DLG_ATTR_GRID_COL, 0}), 0);
        return dialog;
    }

    static int32_t get(db_handle key, int32_t attribute)
    {
        return _ui_attr_retrieve_int(key, attribute);
    }

    // A failed ASSERT leaves only this helper; the test is marked as failed but continues with its
    // next line.
    static void set(db_handle key, int32_t attribute, int32_t value)
    {
        ASSERT_EQ(_ui_attr_modify_int(key, attribute, value), 0) << attribute;
    }

    // The natural size of a dialog holding one box of the size.
    ui_size natural_of(int32_t width, int32_t height)
    {
        const db_handle probe = boxed_dialog("probe", width, height);
        EXPECT_EQ(_ui_krn_manage(probe), 1);
        const ui_size size = {get(probe, DLG_ATTR_WIDTH), get(probe, DLG_ATTR_HEIGHT)};
        return size;
    }
};

TEST_F(DialogManageTest, AManagedDialogTakesItsNaturalSizeCentredInTheWorkArea)
{
    const db_handle dialog = boxed_dialog("plain", 120, 60);
    ASSERT_EQ(_ui_krn_manage(dialog), 1);
    EXPECT_EQ(get(dialog, DLG_ATTR_MANAGED), 1);
    const int32_t width = get(dialog, DLG_ATTR_WIDTH);
    const int32_t height = get(dialog, DLG_ATTR_HEIGHT);
    // Only a lower bound is checked, since the dialog may add space around the box.
    EXPECT_GE(width, 120);
    EXPECT_GE(height, 60);
    // The space left over is halved: a dialog 200 wide in the area of 1280 would stand at (1280 -
    // 200) / 2 = 540.
    EXPECT_EQ(get(dialog, DLG_ATTR_X_POS), (kWorkArea.width - width) / 2);
    EXPECT_EQ(get(dialog, DLG_ATTR_Y_POS), (kWorkArea.height - height) / 2);
    EXPECT_EQ(get(dialog, DLG_ATTR_NATURAL_WIDTH), width);
    EXPECT_EQ(get(dialog, DLG_ATTR_DISPLAY_FLAGS), 5);
}

TEST_F(DialogManageTest, ARememberedSizeBelowTheMinimumIsDroppedWithANote)
{
    const ui_size natural = natural_of(120, 60);
    // One dimension below the minimum drops both: "narrow" has an ample height of 400 but is still
    // shown at its natural size. In "tall" the -1 means no remembered width, so it causes no note
    // and the height of 300 is kept.
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
        ui_size shown;
        bool noted;
    } cases[] = {
        {"small", 20, 10, natural, true},
        {"narrow", 20, 400, natural, true},
        {"large", 500, 300, {500, 300}, false},
        // A negative width takes the computed one.
        {"tall", -1, 300, {natural.width, 300}, false},
    };
    for (const auto& c : cases) {
        const db_handle dialog = boxed_dialog(c.name, 120, 60);
        set(dialog, DLG_ATTR_WIDTH, c.width);
        set(dialog, DLG_ATTR_HEIGHT, c.height);
        const std::string printed = printed_by([&] { EXPECT_EQ(_ui_krn_manage(dialog), 1); });
        const std::string note = std::string("dialog_manage - remembered size of dialog ") + c.name + " [" +
                                 std::to_string(c.width) + "," + std::to_string(c.height) + "] less than min size";
        // Compares presence with the expected flag, so the rows without a note also fail if one is
        // printed.
        EXPECT_EQ(printed.find(note) != std::string::npos, c.noted) << c.name << printed;
        EXPECT_EQ(get(dialog, DLG_ATTR_WIDTH), c.shown.width) << c.name;
        EXPECT_EQ(get(dialog, DLG_ATTR_HEIGHT), c.shown.height) << c.name;
    }
}

TEST_F(DialogManageTest, ACascadingDialogMovesPastEveryDialogWithinAStep)
{
    const db_handle first = boxed_dialog("first", 120, 60);
    ASSERT_EQ(_ui_krn_manage(first), 1);
    const int32_t x = get(first, DLG_ATTR_X_POS);
    const int32_t y = get(first, DLG_ATTR_Y_POS);
    // The step is the frame's top width and the caption height: 3 + 23.
    const db_handle second = boxed_dialog("second", 120, 60);
    set(second, DLG_ATTR_X_POS, x + 20);
    set(second, DLG_ATTR_Y_POS, y + 20);

    // Having the same box as the first dialog, it would be centred at the same (x, y). One step
    // past the first leads to x + 26, only 6 from the second at x + 20, so it moves one step past
    // that one too: 20 + 26 = 46.
    const db_handle cascading = boxed_dialog("cascading", 120, 60);
    set(cascading, DLG_ATTR_CASCADE, 1);
    const std::string printed = printed_by([&] { EXPECT_EQ(_ui_krn_manage(cascading), 1); });
    EXPECT_EQ(get(cascading, DLG_ATTR_X_POS), x + 46);
    EXPECT_EQ(get(cascading, DLG_ATTR_Y_POS), y + 46);
    // The move is reported once, from the first place to the final one, without the stop in
    // between.
    const std::string moved = "dialog_manage: Cascade dialog cascading from (" + std::to_string(x) + "," +
                              std::to_string(y) + ") to (" + std::to_string(x + 46) + "," + std::to_string(y + 46) + ")";
    EXPECT_NE(printed.find(moved), std::string::npos) << printed;

    // Alone at its place, a cascading dialog stays there.
    const db_handle alone = boxed_dialog("alone", 120, 60);
    set(alone, DLG_ATTR_CASCADE, 1);
    set(alone, DLG_ATTR_START_LOCATION, 1);
    const std::string stayed = printed_by([&] { EXPECT_EQ(_ui_krn_manage(alone), 1); });
    EXPECT_NE(stayed.find("dialog_manage: Cascadable dialog alone not cascaded"), std::string::npos) << stayed;
    // The start location 1 puts the dialog at the left edge of the work area, away from the others
    // near the centre, so there is nothing to cascade from.
    EXPECT_EQ(get(alone, DLG_ATTR_X_POS), kWorkArea.x);
}

TEST_F(DialogManageTest, AnInsertedKeyReachesTheAcceleratorOfAComponent)
{
    const db_handle dialog = boxed_dialog("keys", 120, 60);
    ASSERT_EQ(operate(dialog, OP_ADD, {text_slot("save"), KRN_CLASS_PUSH_BUTTON, 0}), 0);
    ASSERT_EQ(_ui_krn_manage(dialog), 1);
    const db_handle save = db_subkey_by_name(dialog, "save");
    // This table belongs to the push button class, not to the one button, so the hook set here
    // would run for other push buttons too. It is taken out again at the end of the test.
    ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(krn_get_class_key_by_id(KRN_CLASS_PUSH_BUTTON));
    methods->accelerator = [](db_handle component, int32_t) {
        accelerators_run().push_back(_ui_krn_get_name(component));
        return 0;
    };
    // The three parts do not overlap: 2 << 24 is 0x02000000, 'S' << 16 is 0x00530000 and 's' is
    // 0x73, together 0x02530073. The same value is registered and inserted, as the key has to
    // match the accelerator.
    const int32_t ctrl_s = (2 << 24) | ('S' << 16) | 's';
    ASSERT_EQ(_ui_krn_add_accelerator(save, ctrl_s), 0);
    EXPECT_EQ(operate(dialog, OP_INSERT_KEY, {ctrl_s}), 0);
    EXPECT_EQ(accelerators_run(), std::vector<std::string>{"save"});
    methods->accelerator = nullptr;
}

// Static for the same reason as accelerators_run: the cursor function below captures nothing.
// Requests to move the pointer are recorded here and the real pointer stays put.
std::vector<ui_point>& pointer_moves()
{
    static std::vector<ui_point> moves;
    return moves;
}

struct DialogSnapTest : DialogManageTest {
    // Buttons are boxes with a size.
    void install_kinds() override
    {
        DialogManageTest::install_kinds();
        // Copied from the installed services with one entry replaced, so the remaining button
        // services stay as the base fixture left them.
        ui_buttons_services buttons = *_ui_krn_buttons_services();
        buttons.pushbtn_get_methods = dialog_kind_detail::box_kind;
        _ui_krn_set_buttons_services(&buttons);
    }

    void SetUp() override
    {
        DialogManageTest::SetUp();
        pointer_moves().clear();
        // Zeroed first, so every query apart from the two set below is null.
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        platform.system_settings = [](int32_t) -> const ui_system_settings_table* {
            // Returns the address of the fixture's table, so a later change made by snapping() is
            // visible without installing the queries again.
            return &dialog_kind_detail::settings();
        };
        platform.cursor_set_pos = [](int32_t x, int32_t y) {
            pointer_moves().push_back({x, y});
            return 0;
        };
        _ui_plat_set_queries(&platform);
    }

    void TearDown() override
    {
        // Drops the settings read during the test before the base fixture is taken down, so they
        // do not carry over into the next test.
        _ui_settings_reset();
        DialogManageTest::TearDown();
    }

    // Whether the system snaps the pointer to default buttons.
    static void snapping(bool on)
    {
        // Both lambdas return int32_t explicitly, so they convert to the same function pointer
        // type. The reset after the swap makes the next reader ask the new function instead of
        // using a remembered answer.
        dialog_kind_detail::settings().snap_to_default_button = on ? [] { return int32_t{1}; } : [] { return int32_t{0}; };
        _ui_settings_reset();
    }
};

TEST_F(DialogSnapTest, ManagingMovesThePointerToTheDefaultButtonWhenTheSystemSnaps)
{
    // Without native windows a realized component stands at (1, 1).
    static int view = 0;
    // Static because the button keeps a pointer to it. The view is just the address of an int,
    // enough to make the button count as realized.
    static ui_class_parts parts{&view, nullptr, nullptr};
    // The pointer moves only when the system snaps and the dialog names its default button; the
    // last two rows each take away one of these.
    const struct {
        const char* name;
        bool snaps;
        const char* default_button;
        bool moved;
    } cases[] = {{"snapping", true, "ok", true}, {"still", false, "ok", false}, {"plain", true, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        snapping(c.snaps);
        pointer_moves().clear();
        const db_handle dialog = boxed_dialog(c.name, 120, 60);
        ASSERT_EQ(operate(dialog, OP_ADD, {text_slot("ok"), KRN_CLASS_PUSH_BUTTON, 0}), 0);
        const db_handle ok = db_subkey_by_name(dialog, "ok");
        // Parts and size are set before manage, because the pointer is moved during manage and its
        // target is computed from them.
        ASSERT_EQ(_ui_attr_modify_ptr(ok, DLG_ATTR_CLASS_PARTS, &parts), 0);
        ASSERT_EQ(_ui_attr_modify_int(ok, DLG_ATTR_WIDTH, 80), 0);
        ASSERT_EQ(_ui_attr_modify_int(ok, DLG_ATTR_HEIGHT, 24), 0);
        ASSERT_EQ(_ui_attr_modify_str(dialog, DLG_ATTR_DEFAULT_BUTTON, c.default_button), 0);
        ASSERT_EQ(_ui_krn_manage(dialog), 1);
        // ASSERT, because the checks below index the first move, which must exist.
        ASSERT_EQ(pointer_moves().size(), c.moved ? 1U : 0U);
        if (c.moved) {
            // The target is the middle of the button: standing at (1, 1) with a size of 80 by 24,
            // that is (1 + 40, 1 + 12) = (41, 13).
            EXPECT_EQ(pointer_moves()[0].x, 1 + 40);
            EXPECT_EQ(pointer_moves()[0].y, 1 + 12);
        }
        // The view is not a real one, so it is taken off the button before the fixture cleans up.
        ASSERT_EQ(_ui_attr_modify_ptr(ok, DLG_ATTR_CLASS_PARTS, nullptr), 0);
    }
}

struct DialogUnmanageTest : DialogManageTest {
    // A definition key holding none of the remembered values, named as the
    // dialog's source.
    db_handle definition_for(db_handle dialog)
    {
        const db_handle definition = db_add_subkey(ui_fill_log().instance_root, "definition", DB_KEYCLASS_PLAIN);
        EXPECT_NE(definition, DB_HANDLE_ERROR);
        // Modifying needs an attribute that is already there. A dialog without a source gets it
        // through a defaults list closed by UI_ATTR_END; otherwise the present value is replaced.
        // Either way the definition's handle is stored as an integer.
        if (_ui_krn_has_attr(dialog, DLG_ATTR_RESOURCE_ID) != 1) {
            const ui_attr_default source[] = {{DLG_ATTR_RESOURCE_ID, static_cast<int64_t>(definition)}, {UI_ATTR_END, 0}};
            EXPECT_EQ(_ui_attr_add_defaults(dialog, source), 0);
        } else {
            set(dialog, DLG_ATTR_RESOURCE_ID, static_cast<int32_t>(definition));
        }
        return definition;
    }

    // A managed, shown dialog of one box at (x, y), realized without views
    // (the display kind has no native windows).
    db_handle shown_at(const char* name, int32_t x, int32_t y)
    {
        // Static, since the dialog keeps the pointer after this function returns. The parts are
        // empty, but their presence is enough for the dialog to count as realized.
        static ui_class_parts no_views{};
        const db_handle dialog = boxed_dialog(name, 120, 60);
        EXPECT_EQ(_ui_attr_modify_ptr(dialog, DLG_ATTR_CLASS_PARTS, &no_views), 0);
        set(dialog, DLG_ATTR_X_POS, x);
        set(dialog, DLG_ATTR_Y_POS, y);
        // Managed after the position is set, so the dialog stays at (x, y) and is not centred.
        EXPECT_EQ(_ui_krn_manage(dialog), 1);
        EXPECT_EQ(_ui_krn_is_realized(dialog), 1);
        return dialog;
    }

    // Distances from the four edges of the work area to the matching edges of the dialog; right
    // and bottom are measured inwards from the far side.
    struct offsets {
        int32_t left, top, right, bottom;
    };

    static offsets offsets_of(db_handle key)
    {
        return {get(key, DLG_ATTR_LEFT_SCREEN_OFFSET), get(key, DLG_ATTR_TOP_SCREEN_OFFSET),
                get(key, DLG_ATTR_RIGHT_SCREEN_OFFSET), get(key, DLG_ATTR_BOTTOM_SCREEN_OFFSET)};
    }
};

TEST_F(DialogUnmanageTest, PositionOffsetsAndSizeGoIntoTheDefinition)
{
    const db_handle dialog = shown_at("remembering", 300, 200);
    const db_handle definition = definition_for(dialog);
    // Read before unmanage, which may change the size held by the dialog.
    const int32_t width = get(dialog, DLG_ATTR_WIDTH);
    const int32_t height = get(dialog, DLG_ATTR_HEIGHT);
    ASSERT_EQ(_ui_krn_unmanage(dialog), 1);
    EXPECT_EQ(get(dialog, DLG_ATTR_MANAGED), 0);
    EXPECT_EQ(get(definition, DLG_ATTR_X_POS), 300);
    EXPECT_EQ(get(definition, DLG_ATTR_Y_POS), 200);
    // A dialog 200 wide at x 300 leaves 1280 - 200 - 300 = 780 on its right. Left and top equal
    // the position because the work area starts at (0, 0).
    const offsets expected = {300, 200, kWorkArea.width - width - 300, kWorkArea.height - height - 200};
    // The offsets are written to both keys, so the dialog itself can also be placed from them
    // again.
    for (const db_handle key : {definition, dialog}) {
        const offsets stored = offsets_of(key);
        EXPECT_EQ(stored.left, expected.left);
        EXPECT_EQ(stored.top, expected.top);
        EXPECT_EQ(stored.right, expected.right);
        EXPECT_EQ(stored.bottom, expected.bottom);
    }
    EXPECT_EQ(get(definition, DLG_ATTR_WIDTH), width);
    EXPECT_EQ(get(definition, DLG_ATTR_HEIGHT), height);
    // The size of the work area is stored along with the offsets that were measured against it.
    EXPECT_EQ(get(definition, DLG_ATTR_SCREEN_RECT_WIDTH), kWorkArea.width);
    EXPECT_EQ(get(definition, DLG_ATTR_SCREEN_RECT_HEIGHT), kWorkArea.height);
}

TEST_F(DialogUnmanageTest, WithoutItsDefinitionTheDialogKeepsTheOffsets)
{
    const db_handle dialog = shown_at("orphan", 100, 50);
    const db_handle definition = definition_for(dialog);
    // The dialog still holds the handle of the deleted key, so unmanage has to notice that it is
    // gone and succeed all the same.
    ASSERT_EQ(db_del_key(definition), 1);
    const int32_t width = get(dialog, DLG_ATTR_WIDTH);
    ASSERT_EQ(_ui_krn_unmanage(dialog), 1);
    const offsets stored = offsets_of(dialog);
    EXPECT_EQ(stored.left, 100);
    EXPECT_EQ(stored.top, 50);
    EXPECT_EQ(stored.right, kWorkArea.width - width - 100);
    // The position also stays in the dialog, as remembering was not switched off.
    EXPECT_EQ(get(dialog, DLG_ATTR_X_POS), 100);
}

TEST_F(DialogUnmanageTest, ForgettingPositionAndSizeClearsThemInTheDialog)
{
    const db_handle dialog = shown_at("forgetful", 100, 50);
    set(dialog, DLG_ATTR_REMEMBER_POSITION, 0);
    set(dialog, DLG_ATTR_REMEMBER_SIZE, 0);
    ASSERT_EQ(_ui_krn_unmanage(dialog), 1);
    // A forgotten position is marked by DLG_UNSET_POS, while forgotten offsets and sizes become
    // -1. The minimum size is cleared along with the size.
    EXPECT_EQ(get(dialog, DLG_ATTR_X_POS), DLG_UNSET_POS);
    EXPECT_EQ(get(dialog, DLG_ATTR_Y_POS), DLG_UNSET_POS);
    EXPECT_EQ(offsets_of(dialog).left, -1);
    EXPECT_EQ(get(dialog, DLG_ATTR_WIDTH), -1);
    EXPECT_EQ(get(dialog, DLG_ATTR_MIN_HEIGHT), -1);
    // Managed again, it is placed and sized afresh.
    ASSERT_EQ(_ui_krn_manage(dialog), 1);
    // Centred as on a first placement; a position left over from before would give 100.
    EXPECT_EQ(get(dialog, DLG_ATTR_X_POS), (kWorkArea.width - get(dialog, DLG_ATTR_WIDTH)) / 2);
}

TEST_F(DialogUnmanageTest, RepositioningAHiddenDialogForgetsItsPlace)
{
    const db_handle dialog = shown_at("moving", 100, 50);
    set(dialog, DLG_ATTR_MAPPED, 0);
    EXPECT_EQ(operate(dialog, OP_DIALOG_REPOSITION, {}), 0);
    EXPECT_EQ(get(dialog, DLG_ATTR_X_POS), DLG_UNSET_POS);
    EXPECT_EQ(get(dialog, DLG_ATTR_Y), DLG_UNSET_POS);
}

} // namespace manage_tests
