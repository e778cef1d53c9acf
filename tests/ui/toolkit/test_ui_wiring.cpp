// What the program reaches once ui_initialize started every layer, with
// nothing put into a table by the test: keyclasses made on demand for
// sub-components, a command finding its top-level device, the search of the
// current directory that global attribute 4012 switches, and on the X
// server a realised component's image, reparenting, bevels, the redraw that
// treats a view as transparent, the pointer's snap to a default button, the
// refresh of every top-level window and popup help placed below the cursor;
// a List and its bars made through the components' start.
// Each test runs in a process of its own: the toolkit starts once.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "coretools/services/ct_diag.h"
#include "platform/display/plat_cursor.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "platform/plat_env.h"
#include "tests/ui/components/on_screen_fixture.h"
#include "tests/ui/dialogs/message_fixture.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_keyclass.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/internal/db_compiled_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_image_info.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_seams.h"
#include "ui/loop/loop_api.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_help.h"
#include "ui/platform/plat_cursors.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "ui/resources/res_search.h"
#include "ui/toolkit/ui_toolkit.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t WIR_OP_GET_COMP_DEP_INFO = 2092;
constexpr int32_t WIR_OP_REDRAW_COMPONENT = 2142;
constexpr int32_t WIR_OP_GET_COMPONENT_IMAGE = 2294;
constexpr int32_t WIR_OP_REPARENT_COMPONENT = 2368;
constexpr int32_t WIR_ATTR_SENSITIVE = 5;
constexpr int32_t WIR_ATTR_OVERLAY_PLANE = 205;
constexpr int32_t WIR_GLOBAL_SEARCH_CURRENT_DIR = 4012;

db_handle wir_component(const char* device, const char* component)
{
    return _ui_krn_mgr_find_component(device, component);
}

// The dialog made from text and shown without a loop of its own (the
// toolkit started without graphics); DB_HANDLE_ERROR when it failed.
db_handle wir_show_modeless(const char* device, const std::string& text)
{
    if (ui_create_device_from_string(device, device, text.c_str()) != 0 ||
        ui_modify(device, device, MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS) != 0 || ui_activate_device(device) != 0)
        return DB_HANDLE_ERROR;
    return wir_component(device, device);
}

// The subkey of key named name, DB_HANDLE_ERROR without one.
db_handle wir_child_named(db_handle key, const char* name)
{
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child)) {
        if (std::string(db_key_name(child)) == name)
            return child;
    }
    return DB_HANDLE_ERROR;
}

// ---- Keyclasses ----------------------------------------------------------------------------

// The FlyOutButton makes its pop-up tool bar, a sub-component, when it is
// realised; no tool bar was made before it. The sub-component takes the
// class's instance keyclass, laid out from an instance of the class that
// went again; a tool bar made later joins the same keyclass.
TEST(ProgramWiring, ASubComponentMadeBeforeItsClassesFirstInstanceHasTheClassesKeyclass)
{
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    const db_handle tool_bar_class = _ui_krn_get_class_key_by_id(KRN_CLASS_TOOL_BAR);
    ASSERT_EQ(krn_get_inst_keyclass(tool_bar_class), KRN_NO_KEYCLASS);
    testing::internal::CaptureStderr();
    const db_handle dialog = wir_show_modeless(
        "WirFly", "(Dialog WirFly (Components (FlyOutButton f)) (Resources (.Layout (Grid (Rows 1) (Cols 1) f))))\n");
    const std::string printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(dialog, DB_HANDLE_ERROR) << printed;
    const db_handle button = wir_component("WirFly", "f");
    const db_handle popup = _ui_krn_get_sub_component(button, 0);
    ASSERT_NE(popup, DB_HANDLE_ERROR) << printed;
    const uint16_t keyclass = krn_get_inst_keyclass(tool_bar_class);
    ASSERT_NE(keyclass, KRN_NO_KEYCLASS);
    EXPECT_EQ(db_compiled_keyclass_of(popup), db_keyclass_record(keyclass));
    // The throw-away instance went with its key.
    EXPECT_EQ(wir_child_named(button, "."), DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_make_inst_keyclass(button, KRN_CLASS_TOOL_BAR), keyclass);
    ASSERT_EQ(ui_do_operation("WirFly", "WirFly", 2053, "later", "ToolBar", 0), 0);
    EXPECT_EQ(db_compiled_keyclass_of(wir_component("WirFly", "later")), db_keyclass_record(keyclass));
    (void)ui_destroy_device("WirFly");
}

// A keyclass made on demand in an owner of another class, and a copy of it
// whose attribute the sub-components that use it read from their owner;
// a class that does not exist and an owner without a device fail with the
// reports of their step.
TEST(ProgramWiring, TheOnDemandAndTheSharedAttributeKeyclassesAndTheirFailures)
{
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    const db_handle dialog = wir_show_modeless("WirKeys", "(Dialog WirKeys (Components) (Resources))\n");
    ASSERT_NE(dialog, DB_HANDLE_ERROR);
    const db_handle bar_class = _ui_krn_get_class_key_by_id(KRN_CLASS_SCROLL_BAR);
    ASSERT_EQ(krn_get_inst_keyclass(bar_class), KRN_NO_KEYCLASS);
    const uint16_t made = _ui_krn_make_inst_keyclass(dialog, KRN_CLASS_SCROLL_BAR);
    ASSERT_NE(made, KRN_NO_KEYCLASS);
    EXPECT_EQ(krn_get_inst_keyclass(bar_class), made);
    EXPECT_EQ(wir_child_named(dialog, "."), DB_HANDLE_ERROR);

    const int32_t shared_attributes[] = {WIR_ATTR_SENSITIVE};
    const uint16_t shared = _ui_krn_make_shared_attr_keyclass(dialog, KRN_CLASS_SCROLL_BAR, 1, shared_attributes);
    ASSERT_NE(shared, KRN_NO_KEYCLASS);
    EXPECT_NE(shared, made);
    const db_handle bar = _ui_krn_create_sub_component(dialog, ".WirBar", KRN_CLASS_SCROLL_BAR, shared, 0, nullptr);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    EXPECT_EQ(db_compiled_keyclass_of(bar), db_keyclass_record(shared));
    EXPECT_EQ(db_value_on_parent(bar, WIR_ATTR_SENSITIVE), 1);
    const db_handle plain = _ui_krn_create_sub_component(dialog, ".WirPlain", KRN_CLASS_SCROLL_BAR, KRN_NO_KEYCLASS,
                                                         1, nullptr);
    ASSERT_NE(plain, DB_HANDLE_ERROR);
    EXPECT_EQ(db_compiled_keyclass_of(plain), db_keyclass_record(made));
    EXPECT_EQ(db_value_on_parent(plain, WIR_ATTR_SENSITIVE), 0);

    const db_handle loose = db_add_subkey(db_key_by_name("/"), "WirLoose", DB_KEYCLASS_PLAIN);
    ASSERT_NE(loose, DB_HANDLE_ERROR);
    struct Case {
        const char* what;
        uint16_t got;
        std::vector<const char*> reports;
    };
    testing::internal::CaptureStderr();
    const uint16_t no_class = _ui_krn_make_inst_keyclass(dialog, 120);
    std::string printed = testing::internal::GetCapturedStderr();
    const Case no_class_case{"no class", no_class,
                             {"_ui_krn_make_inst_keyclass - Failed to get class record for class id 120"}};
    testing::internal::CaptureStderr();
    const uint16_t no_shared = _ui_krn_make_shared_attr_keyclass(dialog, 120, 1, shared_attributes);
    const std::string shared_printed = testing::internal::GetCapturedStderr();
    const Case no_shared_case{"no shared", no_shared,
                              {"_ui_krn_make_inst_keyclass - Failed to get class record for class id 120",
                               "_ui_krn_make_shared_attr_keyclass - Failed to get keyclass id for class id 120"}};
    testing::internal::CaptureStderr();
    const uint16_t no_device = _ui_krn_make_inst_keyclass(loose, KRN_CLASS_TOOL_BAR);
    const std::string device_printed = testing::internal::GetCapturedStderr();
    const Case no_device_case{"no device", no_device,
                              {"_ui_krn_make_inst_keyclass - failed to get device handle for",
                               "_ui_krn_make_inst_keyclass - Failed to get keyclass id for class 'ToolBar'"}};
    const std::pair<const Case*, const std::string*> cases[] = {
        {&no_class_case, &printed}, {&no_shared_case, &shared_printed}, {&no_device_case, &device_printed}};
    for (const auto& [c, text] : cases) {
        SCOPED_TRACE(c->what);
        EXPECT_EQ(c->got, KRN_NO_KEYCLASS);
        for (const char* report : c->reports)
            EXPECT_NE(text->find(report), std::string::npos) << *text;
    }
    EXPECT_EQ(wir_child_named(loose, "."), DB_HANDLE_ERROR);
    EXPECT_EQ(krn_get_inst_keyclass(_ui_krn_get_class_key_by_id(KRN_CLASS_TOOL_BAR)), KRN_NO_KEYCLASS);
    (void)db_del_key(loose);
    (void)ui_destroy_device("WirKeys");
}

// ---- Commands --------------------------------------------------------------------------------

db_handle& wir_executed_in()
{
    static db_handle device = DB_HANDLE_ERROR;
    return device;
}

// The List's class comes from the components' start: a List made from a
// resource has its defaults, and its bars share the List's Style.
TEST(ProgramWiring, AListMadeThroughTheStartHasItsClassAndItsBars)
{
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    const db_handle dialog = wir_show_modeless(
        "WirList", "(Dialog WirList (Components (List x)) (Resources (x.Names \"a\" \"b\") "
                   "(.Layout (Grid (Rows 1) (Cols 1) x))))\n");
    ASSERT_NE(dialog, DB_HANDLE_ERROR);
    const db_handle x = wir_component("WirList", "x");
    ASSERT_NE(x, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_get_class_id(x), KRN_CLASS_LIST);
    EXPECT_EQ(_ui_attr_retrieve_int(x, list::ATTR_LIST_SELECTABLE), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(x, list::ATTR_LIST_LABEL_SPACING), 5);
    ASSERT_EQ(list::list_make_scroll_bars(x, false), 0);
    const db_handle bar = _ui_krn_get_sub_component(x, list::BAR_VERTICAL);
    ASSERT_NE(bar, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify_str(x, list::ATTR_STYLE, "Wired look"), 0);
    EXPECT_STREQ(static_cast<const char*>(_ui_attr_retrieve_ptr(bar, list::ATTR_STYLE)), "Wired look");
    (void)ui_destroy_device("WirList");
}

// A command that names no component, whose palette and context name no
// device, runs in the last managed and mapped top-level device that takes
// input. The command manager is not built yet: the test stands in for the
// palette's validity and the execution, and reads where the command ran.
TEST(ProgramWiring, ACommandWithoutPaletteOrContextDeviceRunsInItsTopLevelDevice)
{
    ASSERT_EQ(msgbox_start_toolkit(false), 0);
    const db_handle first = wir_show_modeless("WirCmdA", "(Dialog WirCmdA (Components) (Resources))\n");
    const db_handle second = wir_show_modeless("WirCmdB", "(Dialog WirCmdB (Components) (Resources))\n");
    ASSERT_NE(first, DB_HANDLE_ERROR);
    ASSERT_NE(second, DB_HANDLE_ERROR);
    ui_cmd_queries kept{};
    _uicmd_get_queries(&kept);
    ui_cmd_queries manager = kept;
    manager.palette_is_valid = [](void* palette) { return palette != nullptr ? 1 : 0; };
    manager.cmd_execute = [](void*, void*, void*, const void*, intptr_t) {
        db_handle device = DB_HANDLE_ERROR;
        (void)_ui_krn_current_action_entry(&device, nullptr, nullptr, nullptr, nullptr, nullptr);
        wir_executed_in() = device;
        return 0;
    };
    // A command of the real manager, without palette device or context.
    void* command = _uicmd_command_alloc_holder("WirCmd");
    ASSERT_NE(command, nullptr);
    _uicmd_set_queries(&manager);
    int palette = 0;
    EXPECT_EQ(_ui_krn_process_command(command, &palette, nullptr, nullptr, 0, nullptr, 0, 0, DB_HANDLE_ERROR, 0), 1);
    _uicmd_set_queries(&kept);
    EXPECT_EQ(wir_executed_in(), second);
    (void)ui_destroy_device("WirCmdB");
    (void)ui_destroy_device("WirCmdA");
}

// ---- The current directory of the resource search --------------------------------------------

// The search of the current directory for resources, as the first search
// decides it in the normal run mode after global attribute 4012 was set (or
// not) as an application sets it, before the toolkit starts.
bool wir_searches_current_dir(const intptr_t* setting)
{
    set_run_mode(RUN_MODE_NORMAL);
    if (setting != nullptr) {
        EXPECT_EQ(ui_global_modify(WIR_GLOBAL_SEARCH_CURRENT_DIR, *setting), 0);
    }
    static std::string program = "wiring";
    static std::string no_graphics = "-nographics";
    static char* argv[] = {program.data(), no_graphics.data(), nullptr};
    int32_t argc = 2;
    plat_env_set("WIRING_DIRECTORY", ".");
    EXPECT_EQ(ui_initialize(&argc, argv, "Wiring", "Wiring"), 0);
    const char* path = _ui_search_path(-1, UI_SEARCH_RESOURCES);
    return path != nullptr && std::string(path).find("CURRENT_DIR") != std::string::npos;
}

TEST(ProgramWiring, TheCurrentDirectoryIsSearchedByDefault)
{
    EXPECT_TRUE(wir_searches_current_dir(nullptr));
}

TEST(ProgramWiring, GlobalAttribute4012OffLeavesTheCurrentDirectoryOut)
{
    const intptr_t off = 0;
    EXPECT_FALSE(wir_searches_current_dir(&off));
}

TEST(ProgramWiring, GlobalAttribute4012OnKeepsTheCurrentDirectoryIn)
{
    const intptr_t on = 1;
    EXPECT_TRUE(wir_searches_current_dir(&on));
}

} // namespace

#ifdef ON_SCREEN_HAVE_XTEST

// ---- On the X server -------------------------------------------------------------------------

namespace {

// A test on the X server (onscreen::OnScreenTest: the server's lock and a
// connection of its own, here for the pointer).
struct ProgramWiringOnScreen : onscreen::OnScreenTest {
    std::string printed;

    // The dialog made from text and run; step runs inside its loop and ends it.
    int run(const char* dialog, const std::string& text, std::function<void()> step)
    {
        return onscreen::run_dialog(dialog, dialog, text, std::move(step), &printed);
    }

    ui_point pointer()
    {
        Display* x = reader.display();
        Window root = 0;
        Window child = 0;
        int root_x = -1;
        int root_y = -1;
        int window_x = 0;
        int window_y = 0;
        unsigned mask = 0;
        XSync(x, False);
        (void)XQueryPointer(x, DefaultRootWindow(x), &root, &child, &root_x, &root_y, &window_x, &window_y, &mask);
        return {root_x, root_y};
    }
};

// The first two platform parts of a realised component (for most kinds its
// main view first).
void* wir_main_part(const char* device, const char* component)
{
    void* parts[3] = {};
    (void)ui_do_operation(device, component, WIR_OP_GET_COMP_DEP_INFO, &parts[0], &parts[1], &parts[2]);
    return parts[1];
}

// Paint handlers that note which views painted, in order, before they run
// the views' own.
std::vector<ui_view*>& wir_painted()
{
    static std::vector<ui_view*> views;
    return views;
}

std::map<ui_view*, UiViewHandlerFn*>& wir_own_paints()
{
    static std::map<ui_view*, UiViewHandlerFn*> handlers;
    return handlers;
}

int wir_noting_paint(ui_view* view, void* argument)
{
    wir_painted().push_back(view);
    return wir_own_paints().at(view)(view, argument);
}

void wir_note_paints_of(ui_view* view)
{
    wir_own_paints()[view] = view->handlers[0];
    view->handlers[0] = wir_noting_paint;
}

void wir_stop_noting()
{
    for (const auto& [view, handler] : wir_own_paints())
        view->handlers[0] = handler;
    wir_own_paints().clear();
}

size_t wir_first_paint_of(const ui_view* view)
{
    for (size_t i = 0; i < wir_painted().size(); ++i) {
        if (wir_painted()[i] == view)
            return i;
    }
    return SIZE_MAX;
}

// The superclass's image of a realised component is drawn off screen on a
// context opened on the dialog's view.
TEST_F(ProgramWiringOnScreen, ARealisedComponentShowsItsImage)
{
    const std::string text = "(Dialog WirImg (Components (PushButton b)) (Resources (.Label \"Image\") "
                             "(b.Label \"Face\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    int result = -1;
    ui_image_info info{};
    ui_rect rect{};
    const int answer = run("WirImg", text, [&] {
        onscreen::later(100, [&] {
            rect = onscreen::screen_rect("b");
            result = ui_do_operation("WirImg", "b", WIR_OP_GET_COMPONENT_IMAGE, &info);
            (void)ui_exit_device("WirImg", 1);
        });
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(result, 0) << printed;
    EXPECT_GT(rect.width, 0);
    EXPECT_EQ(info.width, rect.width);
    EXPECT_EQ(info.height, rect.height);
    EXPECT_NE(info.pixels, nullptr);
    freemem(info.pixels);
}

// A push button moves from one layout to another: its view goes under the
// new layout's nursery and paints there.
TEST_F(ProgramWiringOnScreen, ARealisedComponentMovesToANewParentWithANurseryAndIsRedrawnThere)
{
    const std::string text =
        "(Dialog WirMove (Components (SubLayout from) (SubLayout to)) (Resources (.Label \"Move\") "
        "(.Layout (Grid (Rows 1) (Cols 1 1) from to))))\n"
        "(Layout from (Components (PushButton b)) (Resources (b.Label \"Moved\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n"
        "(Layout to (Components (Label stay)) (Resources (stay.Label \"Stay\") "
        "(.Layout (Grid (Rows 1) (Cols 1) stay))))\n";
    constexpr int32_t GRID_ROW = 429;
    constexpr int32_t GRID_COL = 430;
    int result = -1;
    ui_view* view = nullptr;
    void* nursery = nullptr;
    ui_view* parent_after = nullptr;
    ui_rect moved{};
    ui_rect target{};
    size_t paints_before = 0;
    const int answer = run("WirMove", text, [&] {
        view = static_cast<ui_view*>(wir_main_part("WirMove", "b"));
        if (view == nullptr) {
            (void)ui_exit_device("WirMove", 1);
            return;
        }
        wir_note_paints_of(view);
        result = ui_do_operation("WirMove", "to", WIR_OP_REPARENT_COMPONENT, "b", GRID_ROW, 1, GRID_COL, 0, 0);
        (void)_ui_krn_get_nursery(wir_component("WirMove", "to"), wir_component("WirMove", "b"), &nursery);
        parent_after = view->parent;
        paints_before = wir_painted().size();
        onscreen::later(200, [&] {
            moved = onscreen::screen_rect("b");
            target = onscreen::screen_rect("to");
            wir_stop_noting();
            (void)ui_exit_device("WirMove", 1);
        });
    });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(result, 0) << printed;
    ASSERT_NE(nursery, nullptr);
    EXPECT_EQ(parent_after, nursery);
    EXPECT_GT(wir_painted().size(), paints_before);
    EXPECT_GE(moved.x, target.x);
    EXPECT_GE(moved.y, target.y);
    EXPECT_LE(moved.x + moved.width, target.x + target.width);
    EXPECT_LE(moved.y + moved.height, target.y + target.height);
}

// A bevel asked for without a context opens one on the view.
TEST_F(ProgramWiringOnScreen, ABevelDrawnWithoutAContextDraws)
{
    const std::string text = "(Dialog WirBevel (Components (PushButton b)) (Resources (.Label \"Bevel\") "
                             "(b.Label \"Sunk\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    int drawn = -1;
    const int answer = run("WirBevel", text, [&] {
        onscreen::later(100, [&] {
            void* view = wir_main_part("WirBevel", "b");
            drawn = view != nullptr ? _ui_draw_bevel(view, nullptr, nullptr, 2, 0) : -2;
            (void)ui_exit_device("WirBevel", 1);
        });
    });
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(drawn, 0) << printed;
}

// The redraw of a component that is drawn over what lies beneath paints its
// parent first; the redraw reads and restores the real opaque flag of a
// component that paints all of itself.
TEST_F(ProgramWiringOnScreen, ATransparentComponentsRedrawPaintsItsParentFirst)
{
    const std::string text = "(Dialog WirClear (Components (PushButton clear) (PushButton solid)) "
                             "(Resources (.Label \"Clear\") (clear.Label \"Clear\") (clear.BackgroundColor 255) (solid.Label \"Solid\") "
                             "(solid.BackgroundColor 16) (.Layout (Grid (Rows 1) (Cols 1 1) clear solid))))\n";
    ui_view* clear = nullptr;
    ui_view* parent = nullptr;
    ui_view* solid = nullptr;
    int32_t clear_opaque = -1;
    int32_t read_opaque = -1;
    int32_t opaque_after = -1;
    int redrawn = -1;
    const int answer = run("WirClear", text, [&] {
        clear = static_cast<ui_view*>(wir_main_part("WirClear", "clear"));
        solid = static_cast<ui_view*>(wir_main_part("WirClear", "solid"));
        if (clear == nullptr || solid == nullptr || clear->parent == nullptr) {
            (void)ui_exit_device("WirClear", 1);
            return;
        }
        // Without a colour of its own, a button drawn on an overlay plane
        // lets what lies beneath show through.
        (void)ui_modify("WirClear", "clear", WIR_ATTR_OVERLAY_PLANE, 1);
        parent = clear->parent;
        clear_opaque = clear->opaque;
        read_opaque = _ui_krn_view_get_opaque(solid);
        (void)ui_do_operation("WirClear", "solid", WIR_OP_REDRAW_COMPONENT);
        opaque_after = solid->opaque;
        wir_note_paints_of(parent);
        wir_note_paints_of(clear);
        wir_painted().clear();
        redrawn = ui_do_operation("WirClear", "clear", WIR_OP_REDRAW_COMPONENT);
        onscreen::later(200, [&] {
            wir_stop_noting();
            (void)ui_exit_device("WirClear", 1);
        });
    });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_NE(clear, nullptr);
    ASSERT_EQ(clear_opaque, 0);
    EXPECT_EQ(redrawn, 0);
    const size_t parent_at = wir_first_paint_of(parent);
    const size_t clear_at = wir_first_paint_of(clear);
    ASSERT_NE(clear_at, SIZE_MAX);
    EXPECT_LT(parent_at, clear_at);
    EXPECT_EQ(read_opaque, 1);
    EXPECT_EQ(opaque_after, 1);
}

// With the system's snap to the default button on, the pointer moves to
// the centre of the dialog's default button as the dialog shows.
TEST_F(ProgramWiringOnScreen, WithSnappingOnThePointerMovesToTheDefaultButtonWhenTheDialogShows)
{
    plat_env_set("UI_SNAP_TO_DEFAULT_BUTTON", "TRUE");
    onscreen::move_to(reader.display(), 3, 3);
    const std::string text = "(Dialog WirSnap (Components (PushButton other) (PushButton ok)) "
                             "(Resources (.Label \"Snap\") (.DefaultButton \"ok\") (ok.Label \"OK\") "
                             "(other.Label \"Other\") (.Layout (Grid (Rows 1) (Cols 1 1) other ok))))\n";
    ui_rect ok{};
    ui_point at{-1, -1};
    const int answer = run("WirSnap", text, [&] {
        onscreen::later(100, [&] {
            ok = onscreen::screen_rect("ok");
            at = pointer();
            (void)ui_exit_device("WirSnap", 1);
        });
    });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_GT(ok.width, 0);
    EXPECT_EQ(at.x, ok.x + ok.width / 2);
    EXPECT_EQ(at.y, ok.y + ok.height / 2);
}

// ---- Top-level windows ------------------------------------------------------------------------

std::map<ui_window*, int32_t>& wir_paints_of_window()
{
    static std::map<ui_window*, int32_t> counts;
    return counts;
}

std::map<ui_window*, UiWindowEventFn*>& wir_own_events()
{
    static std::map<ui_window*, UiWindowEventFn*> handlers;
    return handlers;
}

int wir_counting_event(ui_view_event* event)
{
    if (event->type == UI_EVENT_DRAW)
        ++wir_paints_of_window()[event->window];
    return wir_own_events().at(event->window)(event);
}

// The window record of a dialog: a dialog names its native window first.
ui_window* wir_window_of(const char* dialog)
{
    void* parts[3] = {};
    (void)ui_do_operation(dialog, dialog, WIR_OP_GET_COMP_DEP_INFO, &parts[0], &parts[1], &parts[2]);
    ui_window* window = nullptr;
    if (parts[0] == nullptr || _ui_window_from_native(static_cast<PlatHwnd>(parts[0]), &window) == 0)
        return nullptr;
    return window;
}

// A refresh after a settings change paints every top-level window that
// waits for painting, there and then.
TEST_F(ProgramWiringOnScreen, ARefreshPaintsEveryTopLevelWindow)
{
    const std::string first = "(Dialog WirOne (Components (Label a)) (Resources (.Label \"One\") (a.Label \"A\") "
                              "(.Layout (Grid (Rows 1) (Cols 1) a))))\n";
    const std::string second = "(Dialog WirTwo (Components (Label b)) (Resources (.Label \"Two\") (b.Label \"B\") "
                               "(.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    std::vector<ui_window*> windows;
    std::vector<int32_t> before;
    std::vector<int32_t> after;
    const auto refresh = [&] {
        for (const char* dialog : {"WirOne", "WirTwo"}) {
            ui_window* window = wir_window_of(dialog);
            if (window == nullptr)
                continue;
            windows.push_back(window);
            wir_own_events()[window] = window->handlers.event;
            window->handlers.event = wir_counting_event;
            (void)plat_invalidate_rect(window->native, nullptr, 0);
            before.push_back(wir_paints_of_window()[window]);
        }
        (void)_ui_krn_seam_refresh_windows();
        for (ui_window* window : windows) {
            after.push_back(wir_paints_of_window()[window]);
            window->handlers.event = wir_own_events()[window];
        }
        (void)ui_destroy_device("WirTwo");
        (void)ui_exit_device("WirOne", 1);
    };
    // Both windows are on the screen before they are made to wait for
    // painting.
    const int answer = run("WirOne", first, [&] {
        if (ui_create_device_from_string("WirTwo", "WirTwo", second.c_str()) == 0 &&
            ui_modify("WirTwo", "WirTwo", MSGBOX_ATTR_DIALOG_STYLE, UI_MODELESS) == 0)
            (void)ui_activate_device("WirTwo");
        onscreen::later(100, refresh);
    });
    ASSERT_EQ(answer, 1) << printed;
    ASSERT_EQ(windows.size(), 2U) << printed;
    for (size_t i = 0; i < windows.size(); ++i)
        EXPECT_GT(after[i], before[i]) << i;
}

// ---- Popup help ---------------------------------------------------------------------------------

// A cursor 8 pixels wide whose shape covers its first column over height
// rows, its hot spot at the top left.
PlatHcursor wir_cursor(int32_t height)
{
    // The AND half (0: shown) over the XOR half, rows of two bytes.
    std::vector<uint8_t> rows;
    for (int32_t row = 0; row < 2 * height; ++row) {
        rows.push_back(row < height ? 0x7F : 0x00);
        rows.push_back(0);
    }
    PlatHbitmap mask = plat_create_bitmap(8, 2 * height, 1, 1, rows.data());
    PlatIconInfo info{0, 0, 0, mask, nullptr};
    PlatHcursor cursor = plat_create_icon_indirect(&info);
    (void)plat_delete_object(mask);
    return cursor;
}

// Popup help opened for a resting pointer sits below the shape of the
// cursor the pointer shows: a taller cursor puts it lower.
TEST_F(ProgramWiringOnScreen, PopupHelpBelowThePointerSitsBelowTheCursorsShape)
{
    const std::string text = "(Dialog WirHelp (Components (PushButton tip)) (Resources (.Label \"Help\") "
                             "(tip.Label \"Tip\") (tip.HelpText \"Some help\") (.Layout (Grid (Rows 1) (Cols 1) tip))))\n";
    struct Measure {
        int32_t height;
        int32_t below = -1;
        int32_t placement = -1;
        PlatHcursor cursor = nullptr;
    };
    Measure measures[] = {{16}, {32}};
    onscreen::move_to(reader.display(), 200, 200);
    const int answer = run("WirHelp", text, [&] {
        const db_handle tip = wir_component("WirHelp", "tip");
        // Both cursors live until the end: a new one could take the handle
        // of one destroyed, whose shape the driver measured already.
        for (Measure& m : measures)
            m.cursor = wir_cursor(m.height);
        for (Measure& m : measures) {
            (void)plat_set_cursor(m.cursor);
            _ui_help_reset();
            (void)uiloop::_ui_help_notify(tip, UI_HELP_ENTER);
            (void)uiloop::_ui_help_notify(tip, UI_HELP_DELAY_FIRED);
            ui_point at{};
            (void)_ui_cursor_get_pos(&at);
            m.below = _ui_help_popup_state()->rect.y - at.y;
            m.placement = _ui_help_popup_state()->placement;
            _ui_help_reset();
        }
        (void)plat_set_cursor(nullptr);
        for (Measure& m : measures)
            (void)plat_destroy_cursor(m.cursor);
        (void)ui_exit_device("WirHelp", 1);
    });
    ASSERT_EQ(answer, 1) << printed;
    for (const Measure& m : measures) {
        SCOPED_TRACE(m.height);
        EXPECT_EQ(m.placement, UI_HELP_SHOW_BELOW);
        EXPECT_EQ(m.below, m.height);
    }
}

#endif

} // namespace
