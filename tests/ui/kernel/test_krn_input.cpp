// Whether dialogs take input, the busy marks around callbacks and commands,
// the bindable hooks and the kernel's diagnostics.
#include "ui/kernel/krn_input.h"

#include "coretools/services/qor_registry.h"
#include "tests/ui/kernel/component_fixture.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/platform/plat_winsvc.h"

#include <algorithm>

namespace {

// Checks which dialogs may take input, how the steps around callbacks and commands mark a dialog
// busy and free it again, and how several hooks and diagnostics answer. The fixture's dialogs
// service reports g_top as the top blocking dialog, so a test chooses that dialog by assigning the
// global. A pre step hands out the user-input value it found, as flags or as a token, and the
// matching post step takes it back to restore the dialog. The image viewer tests build on the same
// fixture and add image records, a tree walk and a dialog with two buttons.
constexpr int32_t INPUT_USER_INPUT = 30;
constexpr int32_t BLOCKED_IN_CB = 158;
constexpr int32_t OWNER_ID = 485;
constexpr int32_t BLOCKING_LEVEL = 793;

// Global because the service below is a plain function pointer and can capture nothing. SetUp
// resets it, so one test's choice does not reach the next.
db_handle g_top = DB_HANDLE_ERROR;

struct InputTest : ComponentTest {
    void SetUp() override
    {
        ComponentTest::SetUp();
        g_top = DB_HANDLE_ERROR;
        ui_fill_install_all(); // the kernel's fills again, then the dialogs' stack
        ui_dialogs_services dialogs{};
        dialogs.size = sizeof dialogs;
        dialogs.blocking_dialog_top = [](db_handle* top) {
            *top = g_top;
            // The handle is written in both cases; the result tells whether it names a dialog.
            return g_top == DB_HANDLE_ERROR ? 0 : 1;
        };
        _ui_krn_set_dialogs_services(&dialogs);
        // The Dialog kind lets the toolkit mark its dialogs busy.
        const int32_t user_input = INPUT_USER_INPUT;
        ASSERT_EQ(krn_add_appl_attrs(krn_get_class_key_by_id(KRN_CLASS_DIALOG), &user_input, 1), 0);
    }
    db_handle dialog_with(const char* name, int32_t style, int32_t user_input, int32_t level)
    {
        const db_handle dialog = make_dialog(name, style);
        EXPECT_EQ(db_modify_value_by_name(dialog, INPUT_USER_INPUT, db_int_data(user_input), 0), 1);
        add_value(dialog, BLOCKING_LEVEL, level);
        // The error handle stands for no owner, so a dialog made here depends on its own values
        // and on g_top until a test gives it an owner.
        add_value(dialog, OWNER_ID, static_cast<int32_t>(DB_HANDLE_ERROR));
        add_value(dialog, BLOCKED_IN_CB, 0);
        add_value(dialog, UI_ATTR_MODAL_OVERRIDE_ID, 0);
        return dialog;
    }
    // dialog_with above can use this because member function bodies are compiled as if they stood
    // after the whole class.
    static constexpr int32_t UI_ATTR_MODAL_OVERRIDE_ID = 42;
};

} // namespace

TEST_F(InputTest, TheInputStateFollowsStyleBusyMarkBlockingLevelAndTheTopBlockingDialog)
{
    const db_handle menu_modal = dialog_with("menu", UI_MENU_MODAL, 0, 0);
    const db_handle application_modal = dialog_with("app", UI_APPLICATION_MODAL, 0, 0);
    // The answers are 0 for free, 1 for busy and 2 for blocked. A modeless dialog follows its
    // user-input value: 0, 1 and 3 give 0, 1 and 2. A parent-modal dialog that is not on top gets
    // 1 under a menu-modal top, and 2 under an application-modal one or with no top. Blocking
    // level 1 stops a modeless dialog but not a menu-modeless one, which level -1 stops.
    const struct {
        int32_t style;
        int32_t user_input;
        int32_t level;
        db_handle top;
        int32_t state;
    } rows[] = {
        {UI_MODELESS, 0, 0, DB_HANDLE_ERROR, 0},
        {UI_MODELESS, 1, 0, DB_HANDLE_ERROR, 1},
        {UI_MODELESS, 3, 0, DB_HANDLE_ERROR, 2},
        {UI_PARENT_MODAL, 0, 0, menu_modal, 1},
        {UI_PARENT_MODAL, 0, 0, application_modal, 2},
        {UI_PARENT_MODAL, 0, 0, DB_HANDLE_ERROR, 2},
        {UI_MODELESS, 0, 1, DB_HANDLE_ERROR, 2},
        {UI_MENU_MODELESS, 0, 1, DB_HANDLE_ERROR, 0},
        {UI_MENU_MODELESS, 0, -1, DB_HANDLE_ERROR, 2},
    };
    int n = 0;
    for (const auto& row : rows) {
        // Dialogs made in earlier rounds still exist, so each row needs a name of its own.
        const std::string name = "row" + std::to_string(n++);
        const db_handle dialog = dialog_with(name.c_str(), row.style, row.user_input, row.level);
        // The question is put to a button, so the kernel must find the dialog from the component
        // first.
        const db_handle button = make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
        g_top = row.top;
        EXPECT_EQ(_ui_dlg_can_get_user_input(button), row.state) << name;
        // The message loop's blocking step asks the kernel through its seam.
        EXPECT_EQ(_uint_dlg_can_get_user_input(button), row.state) << name;
    }
    // Without a component the answer is -1, apart from the three states.
    EXPECT_EQ(_ui_dlg_can_get_user_input(DB_HANDLE_ERROR), -1);
}

TEST_F(InputTest, AStaleOwnerIsForgottenAndABlockedOwnerBlocks)
{
    const db_handle dialog = dialog_with("owned", UI_MODELESS, 0, 0);
    const db_handle gone = make_dialog("gone");
    ASSERT_EQ(db_modify_value_by_name(dialog, OWNER_ID, db_int_data(static_cast<intptr_t>(gone)), 0), 1);
    // The key goes after its handle was stored, which leaves the dialog with an owner that no
    // longer exists.
    ASSERT_EQ(db_del_key(gone), 1);
    // Asking is what clears the dead owner, so this call has to come before the stored value is
    // read.
    EXPECT_EQ(_ui_dlg_can_get_user_input(dialog), 0);
    EXPECT_EQ(static_cast<db_handle>(int_of(dialog, OWNER_ID)), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_accelerator_owner(dialog), DB_HANDLE_ERROR);
}

TEST_F(InputTest, ACallbackMarksItsDialogBusyByModality)
{
    // A callback marks a parent-modal dialog busy in any case here, a modeless one just when its
    // blocked-in-callback value is 1.
    const struct {
        int32_t style;
        int32_t blocked_in_callback;
        int32_t during;
    } rows[] = {
        {UI_PARENT_MODAL, 0, 1},
        {UI_MODELESS, 0, 0},
        {UI_MODELESS, 1, 1},
    };
    int n = 0;
    for (const auto& row : rows) {
        const std::string name = "row" + std::to_string(n++);
        const db_handle dialog = dialog_with(name.c_str(), row.style, 0, 0);
        ASSERT_EQ(db_modify_value_by_name(dialog, BLOCKED_IN_CB, db_int_data(row.blocked_in_callback), 0), 1);
        const db_handle button = make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
        // Starts at a value the pre step does not hand out here, so the 0 read below proves that
        // it was written.
        int64_t flags = -1;
        EXPECT_EQ(_ui_call_pre_CB_func(button, dialog, UI_ACTION_ACTIVATE, 0, &flags), 1) << name;
        EXPECT_EQ(flags, 0) << name; // _UserInput as it was read
        EXPECT_EQ(int_of(dialog, INPUT_USER_INPUT), row.during) << name;
        EXPECT_EQ(_ui_krn_get_default_parent_device(), dialog) << name; // new dialogs open over it
        // The flags go back to the post step, which restores the user input from 1 to 0 where it
        // was changed and ends the dialog's time as default parent.
        EXPECT_EQ(_ui_call_post_CB_func(button, dialog, UI_ACTION_ACTIVATE, 0, 1, static_cast<int32_t>(flags)), 1);
        EXPECT_EQ(int_of(dialog, INPUT_USER_INPUT), 0) << name;
        EXPECT_EQ(_ui_krn_get_default_parent_device(), DB_HANDLE_ERROR) << name;
    }
}

TEST_F(InputTest, DefaultButtonPassesAndABlockedDialogRefuses)
{
    // User input 2 means blocked, which makes the pass of the default button below a real
    // exception and not the normal case.
    const db_handle blocked = dialog_with("blocked", UI_MODELESS, 2, 0);
    const db_handle button = make_component(blocked, "b", KRN_CLASS_PUSH_BUTTON);
    int64_t flags = -1;
    // The default button action goes through before the state is looked at: the flags keep their
    // -1 and the dialog its 2.
    EXPECT_EQ(_ui_pre_CB_func(button, blocked, UI_ACTION_DEFAULT_BUTTON, 0, &flags), 1);
    EXPECT_EQ(flags, -1); // untouched
    EXPECT_EQ(int_of(blocked, INPUT_USER_INPUT), 2);
    EXPECT_EQ(_ui_post_CB_func(button, blocked, UI_ACTION_DEFAULT_BUTTON, 0, 1, 0), 1);
    EXPECT_TRUE(events().empty());

    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_pre_CB_func(button, blocked, UI_ACTION_ACTIVATE, 0, &flags), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_pre_CB_func: Processing callback for component <b@blocked> in a blocked dialog"),
              std::string::npos);
    // A refusal still hands out the value that was read, 2 here.
    EXPECT_EQ(flags, 2);

    // With user input 1 the dialog is busy and not blocked; it refuses as well, but with another
    // message.
    const db_handle busy = dialog_with("busy", UI_MODELESS, 1, 0);
    const db_handle other = make_component(busy, "b", KRN_CLASS_PUSH_BUTTON);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_pre_CB_func(other, busy, UI_ACTION_ACTIVATE, 0, &flags), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("that is already in callback"), std::string::npos);
    add_value(other, UI_ATTR_MODAL_OVERRIDE_ID, 1); // lets it act although its dialog is busy
    EXPECT_EQ(_ui_pre_CB_func(other, busy, UI_ACTION_ACTIVATE, 0, &flags), 1);
}

TEST_F(InputTest, ACommandWithoutComponentGetsTheNoComponentToken)
{
    int64_t token = 0;
    // No component means no dialog to mark, so the step succeeds and gives a token of its own
    // instead of a user-input value.
    EXPECT_EQ(_ui_pre_command_func(nullptr, nullptr, nullptr, {}, 0, nullptr, 0, 0, 0, 0, DB_HANDLE_ERROR, &token), 1);
    EXPECT_EQ(token, UI_COMMAND_TOKEN_NONE);
    // Begins at user input 1, so a post step that restored anything would show.
    const db_handle dialog = dialog_with("d", UI_PARENT_MODAL, 1, 0);
    EXPECT_EQ(_ui_post_command_func(0, 0, DB_HANDLE_ERROR, dialog, token), 1);
    EXPECT_EQ(int_of(dialog, INPUT_USER_INPUT), 1); // the post step did nothing
    EXPECT_TRUE(events().empty());

    const db_handle parent_modal = dialog_with("pm", UI_PARENT_MODAL, 0, 0);
    const db_handle button = make_component(parent_modal, "b", KRN_CLASS_PUSH_BUTTON);
    // With a component the token is the old user input, 0, and the parent-modal dialog goes to 1
    // until the post step puts the 0 back.
    EXPECT_EQ(_ui_pre_command_func(nullptr, nullptr, nullptr, {}, 0, nullptr, 0, 0, 0, 0, button, &token), 1);
    EXPECT_EQ(token, 0);
    EXPECT_EQ(int_of(parent_modal, INPUT_USER_INPUT), 1);
    EXPECT_EQ(_ui_post_command_func(0, 0, button, parent_modal, token), 1);
    EXPECT_EQ(int_of(parent_modal, INPUT_USER_INPUT), 0);
}

TEST_F(InputTest, TheDefaultButtonDialogIsTheModelessDeviceOrTheTopBlockingDialog)
{
    const db_handle application_modal = dialog_with("app", UI_APPLICATION_MODAL, 0, 0);
    const db_handle parent_modal = dialog_with("pm", UI_PARENT_MODAL, 0, 0);
    const db_handle modeless = dialog_with("ml", UI_MODELESS, 0, 0);
    const db_handle button = make_component(modeless, "b", KRN_CLASS_PUSH_BUTTON);
    const db_handle other = make_component(parent_modal, "b", KRN_CLASS_PUSH_BUTTON);
    // A parent-modal top leaves the modeless dialog its own default button, while a component of
    // the modal dialog, or none at all, leads to the top.
    g_top = parent_modal;
    EXPECT_EQ(_ui_call_default_button_dialog(button), modeless);
    EXPECT_EQ(_ui_call_default_button_dialog(other), parent_modal);
    EXPECT_EQ(_ui_call_default_button_dialog(DB_HANDLE_ERROR), parent_modal);
    // An application-modal top takes the default button away even from the modeless dialog.
    g_top = application_modal;
    EXPECT_EQ(_ui_call_default_button_dialog(button), application_modal);
}

// ---- Diagnostics and fixed answers ----

TEST_F(InputTest, AChildSmallerThanItsMinimumOrCutByTheVisibleAreaIsRefused)
{
    const db_handle dialog = make_dialog("parent");
    const db_handle child = make_component(dialog, "child", KRN_CLASS_PUSH_BUTTON);
    // The child is 50 x 20 with a minimum of 40 x 10. A width of 39 is therefore one too small,
    // while exactly 40 x 10 is allowed.
    for (const auto& [attribute, value] : {std::pair{70, 50}, {71, 20}, {192, 40}, {193, 10}})
        add_value(child, attribute, value);
    // Position and size, so the area runs from 100 to 300 both ways. A child at x 280 with width
    // 40 ends at 320 and is cut; one at y 290 with height 10 ends at 300 and still fits. An x of
    // -32768 is let through although it lies far outside.
    const ui_rect visible = {100, 100, 200, 200};
    const struct {
        ui_rect geometry;
        int allowed;
        const char* report;
    } rows[] = {
        {{100, 100, 39, 20}, 0, "Parent parent resizing child child (39x20) smaller than its minimum size (40x10)"},
        {{100, 100, 40, 10}, 1, nullptr},
        {{-32768, 5, 40, 10}, 1, nullptr},
        {{90, 150, 40, 10}, 0, "Parent parent resizing child child (90,150) (40x10) to be partially viewable in (64,100) (200x200)"},
        {{280, 150, 40, 10}, 0, "partially viewable"},
        {{100, 290, 40, 10}, 1, nullptr}, // ends exactly on the bottom edge
        {{-1, -1, -1, -1}, 1, nullptr},   // the child's own size
    };
    for (const auto& row : rows) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(_ui_child_can_be_resized(dialog, &visible, child, &row.geometry), row.allowed) << row.geometry.x;
        const std::string printed = testing::internal::GetCapturedStderr();
        // A row without a report demands silence: an allowed size must print nothing at all.
        if (row.report != nullptr) {
            EXPECT_NE(printed.find(row.report), std::string::npos) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
    }
    // This place would lie outside the visible area above. Without such an area the minimum size
    // alone decides, and 40 x 10 meets it.
    const ui_rect outside = {0, 0, 40, 10};
    EXPECT_EQ(_ui_child_can_be_resized(dialog, nullptr, child, &outside), 1);
}

TEST_F(InputTest, UserDataLeftOnADestroyedComponentIsNoted)
{
    const db_handle dialog = make_dialog("d");
    const db_handle button = make_component(dialog, "b", KRN_CLASS_PUSH_BUTTON);
    // 1 means that there is no user data to note.
    EXPECT_EQ(krn_warn_user_data_on_destroy(button), 1);
    add_pointer(button, 260, reinterpret_cast<void*>(5));
    testing::internal::CaptureStderr();
    // The result and the message are decided apart: 5 and 0x10000 both give 0, because data is
    // there, but just the larger value is reported.
    EXPECT_EQ(krn_warn_user_data_on_destroy(button), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // a small number is no pointer
    ASSERT_EQ(_ui_attr_modify_ptr(button, 260, reinterpret_cast<void*>(0x10000)), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_warn_user_data_on_destroy(button), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "Non-NULL user-data on PushButton: b@d, which is being destroyed"),
              std::string::npos);
}

TEST_F(InputTest, ParseLfIsLookedUpUntilOneIsBound)
{
    int object = 0;
    // Nothing is bound yet, so nothing is accepted. The same question succeeds after the binding,
    // so the miss is not remembered.
    EXPECT_EQ(_ui_parse_lf_ok(&object), 0);
    using ParseFn = int(void*, void*);
    // The bound function accepts by returning 0, which _ui_parse_lf_ok turns into 1.
    ParseFn* accept = [](void*, void*) { return 0; };
    ASSERT_EQ(qor_bind("parse_lf", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(accept))), 1);
    EXPECT_EQ(_ui_parse_lf_ok(&object), 1);
}

TEST(KernelHooks, FixedAnswersFiltersAndTheMapkeyHook)
{
    int32_t x = 0;
    int32_t y = 0;
    // The answer 0 comes with -32768 in both coordinates, so the caller's variables are written
    // even though no place was chosen.
    EXPECT_EQ(_ui_default_dialog_pos(DB_HANDLE_ERROR, 0, 0, &x, &y), 0);
    EXPECT_EQ(x, -32768);
    EXPECT_EQ(y, -32768);
    EXPECT_EQ(_ui_trail_skip_message_dialogs(), 0);
    EXPECT_EQ(_ui_command_update_revnum(), 0);
    EXPECT_EQ(_ui_popup_filter_allows(nullptr), 1);
    // The 42 is handed to the filter as its data with each question, so a context of 42 passes and
    // null does not.
    _ui_set_popup_filter([](void* context, intptr_t data) { return context == reinterpret_cast<void*>(data) ? 1 : 0; },
                         42);
    EXPECT_EQ(_ui_popup_filter_allows(reinterpret_cast<void*>(42)), 1);
    EXPECT_EQ(_ui_popup_filter_allows(nullptr), 0);
    // A null filter lets everything through again, as before the first one was set.
    _ui_set_popup_filter(nullptr, 0);
    EXPECT_EQ(_ui_popup_filter_allows(nullptr), 1);
    EXPECT_EQ(_ui_mapkey_running(), 0);
    _ui_set_mapkey_hook([] { return 1; });
    EXPECT_EQ(_ui_mapkey_running(), 1);
    // The hook belongs to the process and not to a fixture, so it is taken out before other tests
    // run.
    _ui_set_mapkey_hook(nullptr);
}

// ---- The image viewer hook ----

namespace {

// Global, as is g_images, because the viewer and the image lookup are plain functions without a
// place for fixture state.
std::vector<std::string> g_shown;
db_handle g_images = DB_HANDLE_ERROR;

int show_images(const char* const* names, int32_t count)
{
    // The names are copied into strings, so they can be compared after the caller's array is gone.
    for (int32_t i = 0; i < count; ++i)
        g_shown.emplace_back(names[i]);
    return 0;
}

// The manager's pre-order walk, skipping what the filter names.
int walk(db_handle root, db_handle* stop, int (*filter)(db_handle, void*), int (*visitor)(db_handle, void*), void* data)
{
    // A filtered key takes its whole subtree with it, since the walk returns before it reaches the
    // children.
    if (filter != nullptr && filter(root, data) != 0)
        return 0;
    // Any answer but 1 keeps the walk from going below this key and notes it in stop. Because the
    // result is still 0 and the caller ignores it, the siblings are visited all the same, and a
    // later stop overwrites an earlier one.
    if (visitor(root, data) != 1) {
        *stop = root;
        return 0;
    }
    for (db_handle child = db_first_subkey(root); child != DB_HANDLE_ERROR; child = db_next_subkey(root, child))
        (void)walk(child, stop, filter, visitor, data);
    return 0;
}

// A mapped, managed dialog with a shown and a hidden button naming images
// (flags bit 0: built in).
struct ImageViewerTest : InputTest {
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle hidden = DB_HANDLE_ERROR;

    void SetUp() override
    {
        // The base comes first: it makes the root that holds the image records and installs the
        // services added to here.
        InputTest::SetUp();
        g_shown.clear();
        g_images = db_add_subkey(root, "IMAGES", DB_KEYCLASS_PLAIN);
        for (const auto& [name, flags] : {std::pair{"loaded", 0}, {"builtin", 1}, {"hidden", 0}, {"listed", 0}}) {
            const db_handle record = db_add_subkey(g_images, name, DB_KEYCLASS_PLAIN);
            ASSERT_NE(db_add_value(record, 0, DB_TYPE_INT32, db_int_data(flags), 0), DB_HANDLE_ERROR);
        }
        ui_img_queries images{};
        images.size = sizeof images;
        // Image names are looked up among the records made above, so a name without a record gives
        // the error handle.
        images.image_db_find = [](const char* name) { return db_subkey_by_name(g_images, name); };
        _ui_img_set_queries(&images);
        ui_res_queries resources{};
        resources.size = sizeof resources;
        // Names the root of the instance tree for the viewer's search; the line after it supplies
        // the walk.
        resources.mgr_instance_db = [] { return ui_fill_log().instance_root; };
        resources.descend = walk;
        _ui_res_set_queries(&resources);
        ui_krn_queries queries{};
        queries.size = sizeof queries;
        _ui_krn_fill_queries(&queries);
        // Everything counts as managed, which leaves mapping and visibility to decide what is
        // shown.
        queries.is_managed = [](db_handle) { return 1; };
        _ui_krn_set_queries(&queries);

        dialog = make_dialog("d");
        add_value(dialog, 43, 1); // Mapped
        const db_handle shown = make_component(dialog, "shown", KRN_CLASS_PUSH_BUTTON);
        add_value(shown, 3, 1);   // Visible
        add_value(shown, 1, reinterpret_cast<intptr_t>("loaded"));
        add_value(shown, 438, reinterpret_cast<intptr_t>("builtin"));
        // A list of three names with one usable entry: the empty name and "unknown" have no image
        // record.
        const char* list[] = {"listed", "", "unknown"};
        ASSERT_NE(db_add_value(shown, 39, DB_TYPE_ASCII_ARRAY, list, 3), DB_HANDLE_ERROR);
        hidden = make_component(dialog, "hidden", KRN_CLASS_PUSH_BUTTON);
        add_value(hidden, 3, 0);
        add_value(hidden, 1, reinterpret_cast<intptr_t>("hidden"));
    }
};

} // namespace

TEST_F(ImageViewerTest, WithoutABoundViewerNothingIsShown)
{
    // A missing viewer is no error: the call still returns 0.
    EXPECT_EQ(dbg_show_image(dialog), 0);
    EXPECT_TRUE(g_shown.empty());
}

TEST_F(ImageViewerTest, ABoundViewerGetsTheNamesOfTheVisiblePartsLoadedImages)
{
    ASSERT_EQ(qor_bind("dbg_show_image", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(show_images))), 1);
    EXPECT_EQ(dbg_show_image(dialog), 0);
    // The order of the names is not part of what is checked, so they are sorted before the
    // comparison.
    std::sort(g_shown.begin(), g_shown.end());
    // Of the names on the dialog's parts, "builtin" drops out by its flag, the empty and the
    // unknown name for want of a record, and "hidden" because its button is not visible.
    EXPECT_EQ(g_shown, (std::vector<std::string>{"listed", "loaded"}));
    g_shown.clear();
    // Starting at the hidden button itself does not get round its visibility.
    EXPECT_EQ(dbg_show_image(hidden), 0);
    EXPECT_TRUE(g_shown.empty());
}
