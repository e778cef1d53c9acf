// The style-drawn title bar without graphics: the choice between the
// native frame and the toolkit's, the title-bar components built of the
// real Layout and PushButton kinds, the system-function slots, and their
// refresh as callbacks, the maximized state and the activation change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "platform/display/plat_window.h"
#include "tests/ui/dialogs/frame_window_fixture.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/style/style_fixture.h"
#include "ui/components/containers/layout.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/database/queries/img_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/graphics/gfx_context.h"
#include "ui/images/img_builtin.h"
#include "ui/images/img_record.h"
#include "ui/images/img_store.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_modify.h"
#include "ui/style/style_start.h"

namespace {

enum : int32_t {
    TBT_HELP_TEXT = 25,
    TBT_ALIGNMENT = 124,
};

// The real kinds the title bar is built of.
void use_title_bar_kinds()
{
    ui_containers_services containers = *_ui_krn_containers_services();
    containers.layout_get_methods = _ui_layout_get_methods;
    _ui_krn_set_containers_services(&containers);
    ui_buttons_services buttons = *_ui_krn_buttons_services();
    buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
    _ui_krn_set_buttons_services(&buttons);
}

struct DialogTitleBarTest : DialogKindFixture {
    void install_kinds() override
    {
        DialogKindFixture::install_kinds();
        use_title_bar_kinds();
    }

    // Unset: the platform's rule, dialogs with a frame of their own draw it.
    const char* own_title_bar_switch() const override { return nullptr; }

    void SetUp() override
    {
        DialogKindFixture::SetUp();
        ui_img_queries images{};
        images.size = sizeof images;
        images.image_load = [](const char*, int32_t) { return 0; };
        images.image_load_cursor = [](const char*, int32_t) { return 0; };
        images.symbol_image_load = [](const char*, int32_t) { return 0; };
        _ui_img_set_queries(&images);
    }

    void TearDown() override
    {
        _ui_img_set_queries(nullptr);
        DialogKindFixture::TearDown();
    }

    // A dialog with the settings, set up as creating it sets it up.
    static db_handle created(const char* name, std::initializer_list<std::pair<int32_t, int32_t>> settings)
    {
        const db_handle dialog = styled_dialog(name, UI_MODELESS);
        for (const auto& [attribute, value] : settings)
            EXPECT_EQ(_ui_attr_modify_int(dialog, attribute, value), 0) << attribute;
        EXPECT_EQ(_ui_krn_create_instance(dialog), 1);
        return dialog;
    }

    static int32_t attr(db_handle component, int32_t attribute)
    {
        return _ui_attr_retrieve_int(component, attribute);
    }

    static db_handle slot(db_handle dialog, int32_t index)
    {
        const int32_t* slots = nullptr;
        const int count = _ui_attr_retrieve(dialog, DLG_ATTR_SYSTEM_FUNCTIONS, &slots);
        return slots != nullptr && index < count ? static_cast<db_handle>(slots[index]) : DB_HANDLE_ERROR;
    }

    static std::string name_of(db_handle component)
    {
        return component != DB_HANDLE_ERROR ? db_key_name(component) : "";
    }

    // The names in the slots 1 to 12, "" for an empty one.
    static std::vector<std::string> slot_names(db_handle dialog)
    {
        std::vector<std::string> names;
        for (int32_t i = 1; i <= 12; ++i)
            names.push_back(name_of(slot(dialog, i)));
        return names;
    }

    static std::u16string wide(db_handle component, int32_t attribute)
    {
        const auto* text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(component, attribute));
        return text != nullptr ? text : u"";
    }
};

// With the switch false the native frame stays unless the title asks for
// what it cannot give.
struct DialogFrameChoiceTest : DialogTitleBarTest {
    const char* own_title_bar_switch() const override { return "F"; }
};

struct FrameChoice {
    const char* name;
    std::initializer_list<std::pair<int32_t, int32_t>> settings;
    int32_t system_frame, system_title_bar;
    bool title_bar;
};

void expect_frame_choice(db_handle dialog, const FrameChoice& c)
{
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_SYSTEM_FRAME), c.system_frame);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_SYSTEM_TITLE_BAR), c.system_title_bar);
    EXPECT_EQ(_ui_krn_get_sub_component(dialog, 1) != DB_HANDLE_ERROR, c.title_bar);
    EXPECT_EQ(DialogTitleBarTest::slot(dialog, 1) != DB_HANDLE_ERROR, c.title_bar);
}

TEST_F(DialogFrameChoiceTest, TheFrameIsStyleDrawnWhenTheTitleAsksForWhatTheNativeOneCannotGive)
{
    const FrameChoice cases[] = {
        {"plain", {}, 1, 1, false},
        {"centred", {{DLG_ATTR_LABEL_ALIGNMENT, 2}}, 0, 0, true},
        {"untruncated", {{DLG_ATTR_TRUNCATE_LABEL, 0}}, 0, 0, true},
        {"grouped", {{DLG_ATTR_BUTTON_ALIGNMENT, 0}}, 0, 0, true},
        {"owntitle", {{DLG_ATTR_SYSTEM_TITLE_BAR, 0}}, 0, 0, true},
        // A tool window with a title bar keeps the native frame.
        {"tool", {{DLG_ATTR_LABEL_ALIGNMENT, 2}, {DLG_ATTR_TOOL_STYLE, 1}}, 1, 1, false},
        {"undecorated", {{DLG_ATTR_LABEL_ALIGNMENT, 2}, {DLG_ATTR_DECORATED, 0}}, 1, 1, false},
        // The toolkit draws the frame, without a title bar.
        {"notitle", {{DLG_ATTR_LABEL_ALIGNMENT, 2}, {DLG_ATTR_TITLE_BAR, 0}}, 0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_frame_choice(created(c.name, c.settings), c);
    }
}

// Unset, every decorated dialog with a frame of its own draws it, with the
// title bar; a tool window's title and an undecorated window stay native.
TEST_F(DialogTitleBarTest, WithTheSwitchUnsetEveryDecoratedDialogDrawsItsOwnTitleBar)
{
    const FrameChoice cases[] = {
        {"plainunset", {}, 0, 0, true},
        {"toolunset", {{DLG_ATTR_TOOL_STYLE, 1}}, 1, 1, false},
        {"undecoratedunset", {{DLG_ATTR_DECORATED, 0}}, 1, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_frame_choice(created(c.name, c.settings), c);
    }
}

TEST_F(DialogTitleBarTest, TheTitleBarHoldsTheTitleAndTheButtonsTheDialogAsksFor)
{
    const struct {
        const char* name;
        std::initializer_list<std::pair<int32_t, int32_t>> settings;
        std::vector<std::string> slots; // 1 to 12
        int32_t close_button;
    } cases[] = {
        // Without a menu button nor the buttons that bring one, only the
        // title.
        {"bare", {{DLG_ATTR_LABEL_ALIGNMENT, 2}, {DLG_ATTR_SYSTEM_MENU_BUTTON, 0}},
         {".DialogSystemTitleBar", "", ".DialogTitle", "", "", "", "", "", "", "", "", ""}, 2},
        // The menu button (a class default) brings the close button.
        {"menu", {{DLG_ATTR_LABEL_ALIGNMENT, 2}},
         {".DialogSystemTitleBar", ".DialogMenu", ".DialogTitle", ".DialogClose", "", "", "", "", "", "", "", ""}, 2},
        // A minimize button brings the other two and CloseButton 1.
        {"minimize",
         {{DLG_ATTR_LABEL_ALIGNMENT, 1}, {DLG_ATTR_SYSTEM_MENU_BUTTON, 0}, {DLG_ATTR_MINIMIZE_BUTTON, 1},
          {DLG_ATTR_HELP_BUTTON, 1}},
         {".DialogSystemTitleBar", "", ".DialogTitle", ".DialogClose", ".DialogMinimize", ".DialogMaximize",
          ".DialogHelp", "", "", "", "", ""},
         1},
        // The group holds them, without a menu button.
        {"group", {{DLG_ATTR_BUTTON_ALIGNMENT, 0}, {DLG_ATTR_SYSTEM_MENU_BUTTON, 1}, {DLG_ATTR_MAXIMIZE_BUTTON, 1}},
         {".DialogSystemTitleBar", "", ".DialogTitle", "", "", "", "", ".DialogSystemButtons", ".DialogClose",
          ".DialogMinimize", ".DialogMaximize", ""},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const db_handle dialog = created(c.name, c.settings);
        EXPECT_EQ(slot_names(dialog), c.slots);
        EXPECT_EQ(attr(dialog, DLG_ATTR_CLOSE_BUTTON), c.close_button);
        const db_handle title = slot(dialog, 3);
        ASSERT_NE(title, DB_HANDLE_ERROR);
        EXPECT_EQ(attr(title, TBT_ALIGNMENT), attr(dialog, DLG_ATTR_LABEL_ALIGNMENT));
        const int32_t label_alignment = attr(dialog, DLG_ATTR_LABEL_ALIGNMENT);
        EXPECT_EQ(attr(title, DLG_ATTR_BUTTON_ALIGNMENT),
                  label_alignment == 1 ? 661 : label_alignment == 2 ? 551 : 441);
        EXPECT_EQ(attr(title, DLG_ATTR_MODAL_OVERRIDE), 1);
    }
}

// The menu button shows the dialog's small icon, else its large one, at
// the size of the small logo: a larger image through its size variant.
TEST_F(DialogTitleBarTest, TheMenuButtonShowsTheIconAtTheSmallLogosSize)
{
    ASSERT_EQ(imgstore::_ui_image_init_builtin(), 0);
    const auto square = [](const char* name, int32_t size) {
        std::vector<uint8_t> pixels(static_cast<size_t>(size * size * 4), 0x80);
        ui_image_info info = {UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS,
                              size, size, 32, -1, -1, pixels.data()};
        ASSERT_NE(imgstore::_ui_image_create_from_info(name, &info), DB_HANDLE_ERROR) << name;
    };
    square("menu large icon", 32);
    square("menu small icon", 16);
    const struct {
        const char* name;
        const char* bitmap;
        const char* title_bar_image;
        std::string shown;
    } cases[] = {
        {"iconnone", nullptr, nullptr, "KVX small logo image"},
        {"iconlarge", "menu large icon", nullptr, "menu large icon:16x16"},
        {"iconsmall", "menu large icon", "menu small icon", "menu small icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const db_handle dialog = styled_dialog(c.name, UI_MODELESS);
        ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_LABEL_ALIGNMENT, 2), 0);
        if (c.bitmap != nullptr) {
            ASSERT_EQ(_ui_attr_modify_str(dialog, DLG_ATTR_BITMAP, c.bitmap), 0);
        }
        if (c.title_bar_image != nullptr) {
            ASSERT_EQ(_ui_attr_modify_str(dialog, DLG_ATTR_TITLE_BAR_IMAGE, c.title_bar_image), 0);
        }
        ASSERT_EQ(_ui_krn_create_instance(dialog), 1);
        const db_handle menu = slot(dialog, 2);
        ASSERT_EQ(name_of(menu), ".DialogMenu");
        const char* shown = static_cast<const char*>(_ui_attr_retrieve_ptr(menu, DLG_ATTR_BITMAP));
        EXPECT_EQ(std::string(shown != nullptr ? shown : ""), c.shown);
        EXPECT_EQ(imgstore::_ui_image_get_width(c.shown.c_str()), 16);
        EXPECT_EQ(imgstore::_ui_image_get_height(c.shown.c_str()), 16);
    }
}

TEST_F(DialogTitleBarTest, TheButtonsFollowTheCallbacksTheMaximizedStateAndTheActivation)
{
    const db_handle dialog = created("follow", {{DLG_ATTR_LABEL_ALIGNMENT, 2}, {DLG_ATTR_MAXIMIZE_BUTTON, 1}});
    const db_handle close = slot(dialog, 4);
    const db_handle maximize = slot(dialog, 6);
    const db_handle bar = slot(dialog, 1);
    ASSERT_NE(close, DB_HANDLE_ERROR);
    ASSERT_NE(maximize, DB_HANDLE_ERROR);
    // Close answers only while a callback does; help texts are the fallbacks.
    EXPECT_EQ(attr(close, DLG_ATTR_SENSITIVE), 0);
    EXPECT_EQ(wide(close, TBT_HELP_TEXT), u"Close");
    ASSERT_EQ(_ui_krn_add_action(dialog, UI_ACTION_CLOSE, [](intptr_t, intptr_t) { return 0; }, 0, 0), 0);
    EXPECT_EQ(attr(close, DLG_ATTR_SENSITIVE), 1);
    EXPECT_EQ(attr(slot(dialog, 5), DLG_ATTR_SENSITIVE), 0); // no MinimizeButton

    // Maximized: every slot shows the maximized look, the button restores.
    EXPECT_EQ(wide(maximize, TBT_HELP_TEXT), u"Maximize");
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_MAXIMIZED, 1), 0);
    EXPECT_EQ(attr(maximize, DLG_ATTR_SYSTEM_FUNCTION) & 0x3F, 6 | 0x20);
    EXPECT_EQ(attr(bar, DLG_ATTR_SYSTEM_FUNCTION) & 0x20, 0x20);
    EXPECT_EQ(wide(maximize, TBT_HELP_TEXT), u"Restore Down");
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_MAXIMIZED, 0), 0);
    EXPECT_EQ(attr(maximize, DLG_ATTR_SYSTEM_FUNCTION) & 0x20, 0);
    EXPECT_EQ(wide(maximize, TBT_HELP_TEXT), u"Maximize");
    // Full screen leaves nothing to maximize.
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_FULL_SCREEN, 1), 0);
    EXPECT_EQ(attr(maximize, DLG_ATTR_SENSITIVE), 0);
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_FULL_SCREEN, 0), 0);

    // The inactive look while the frame is not the active window.
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_FOCUSED, 1), 0);
    EXPECT_EQ(attr(close, DLG_ATTR_SYSTEM_FUNCTION) & 0x40, 0);
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_FOCUSED, 0), 0);
    EXPECT_EQ(attr(close, DLG_ATTR_SYSTEM_FUNCTION) & 0x40, 0x40);
    EXPECT_EQ(attr(bar, DLG_ATTR_SYSTEM_FUNCTION) & 0x40, 0x40);

    // The title shows the dialog's label.
    static const char16_t label[] = u"Verdict";
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_LABEL, label), 0);
    EXPECT_EQ(wide(slot(dialog, 3), DLG_ATTR_LABEL), u"Verdict");
}

// The same kinds realized at the Windows display kind over the layer's
// own windows: presses on the title-bar components become the frame's
// window commands.
struct DialogTitleBarWindowTest : FrameWindowFixture {
    const char* own_title_bar_switch() const override { return nullptr; }

    void install_kinds() override
    {
        FrameWindowFixture::install_kinds();
        use_title_bar_kinds();
    }

    static int press(db_handle component, int32_t action)
    {
        return _ui_dialog_system_function_CB(static_cast<intptr_t>(component), action);
    }
};

TEST_F(DialogTitleBarWindowTest, TheFrameIsTheToolkitsAndItsTitleBarIsRealizedWithTheDialog)
{
    const db_handle dialog = framed("ownframe", UI_MODELESS, {{DLG_ATTR_MINIMIZE_BUTTON, 1}});
    ui_window* window = window_of(dialog);
    ASSERT_NE(window, nullptr);
    EXPECT_NE(window->flags & UI_WINDOW_OWN_FRAME, 0u);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_TOP_DECOR_DIM), 0);
    for (int32_t index : {1, 2, 3, 4, 5, 6}) {
        const db_handle component = DialogTitleBarTest::slot(dialog, index);
        ASSERT_NE(component, DB_HANDLE_ERROR) << index;
        EXPECT_EQ(_ui_krn_is_realized(component), 1) << index;
    }
    // The label is the title's and the window's.
    static const char16_t label[] = u"Verdict";
    ASSERT_EQ(_ui_krn_class_modify_list(dialog, DLG_ATTR_LABEL, label), 0);
    char16_t text[32] = {};
    (void)plat_get_window_text_w(window->native, text, 32);
    EXPECT_EQ(std::u16string(text), u"Verdict");
    EXPECT_EQ(DialogTitleBarTest::wide(DialogTitleBarTest::slot(dialog, 3), DLG_ATTR_LABEL), u"Verdict");
    // The title bar lies across the dialog, at its top.
    const db_handle bar = DialogTitleBarTest::slot(dialog, 1);
    EXPECT_EQ(_ui_attr_retrieve_int(bar, DLG_ATTR_WIDTH), 200);
    EXPECT_EQ(_ui_attr_retrieve_int(bar, DLG_ATTR_Y), 0);
}

TEST_F(DialogTitleBarWindowTest, PressesOnTheTitleBarRunTheWindowCommands)
{
    record_window_commands();
    const db_handle dialog = framed("presses", UI_MODELESS, {{DLG_ATTR_MAXIMIZE_BUTTON, 1}});
    ASSERT_EQ(_ui_krn_add_action(dialog, UI_ACTION_CLOSE, note_frame_action, static_cast<intptr_t>(dialog),
                                 UI_ACTION_CLOSE),
              0);
    const db_handle title = DialogTitleBarTest::slot(dialog, 3);
    const db_handle menu = DialogTitleBarTest::slot(dialog, 2);
    const db_handle close = DialogTitleBarTest::slot(dialog, 4);
    const db_handle maximize = DialogTitleBarTest::slot(dialog, 6);
    ui_window* window = window_of(dialog);

    // A left press on the title moves the frame; a right one opens the menu
    // at the pointer; the menu button's press opens it under the title bar.
    EXPECT_EQ(press(title, UI_ACTION_L_BUTTON_ARM), 0);
    EXPECT_EQ(press(title, UI_ACTION_R_BUTTON_ARM), 0);
    _ui_dialog_forget_system_press();
    EXPECT_EQ(press(menu, UI_ACTION_L_BUTTON_ARM), 0);
    // A button's press alone does nothing: its Activate acts.
    EXPECT_EQ(press(close, UI_ACTION_L_BUTTON_ARM), 0);
    EXPECT_EQ(frame_window_calls(), (std::vector<std::string>{"move:0", "menu:12", "menu:12+rect"}));

    frame_window_calls().clear();
    EXPECT_EQ(press(close, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(frame_window_calls(), std::vector<std::string>{"Close"});

    // The maximize button maximizes; maximized, the same button restores.
    EXPECT_EQ(press(maximize, UI_ACTION_ACTIVATE), 0);
    EXPECT_NE(window->maximised, 0);
    EXPECT_EQ(_ui_attr_retrieve_int(maximize, DLG_ATTR_SYSTEM_FUNCTION) & 0x20, 0x20);
    EXPECT_EQ(press(maximize, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(window->maximised, 0);
}

TEST_F(DialogTitleBarWindowTest, HeldInputPutsTheCommandOffUntilTheDesktopsTurn)
{
    const db_handle dialog = framed("held", UI_MODELESS);
    ASSERT_EQ(_ui_krn_add_action(dialog, UI_ACTION_CLOSE, note_frame_action, static_cast<intptr_t>(dialog),
                                 UI_ACTION_CLOSE),
              0);
    const db_handle close = DialogTitleBarTest::slot(dialog, 4);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_USER_INPUT, 0x1), 0);
    EXPECT_EQ(press(close, UI_ACTION_ACTIVATE), 0);
    EXPECT_TRUE(frame_window_calls().empty());
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_USER_INPUT, 0), 0);
    run_queued();
    EXPECT_EQ(frame_window_calls(), std::vector<std::string>{"Close"});
}

// The dialog's own frame is drawn around its body: the frame part of the
// active or inactive look, the body inside the frame's content margins.
TEST_F(DialogTitleBarWindowTest, TheFrameIsDrawnAroundTheBodyInTheActiveOrInactiveLook)
{
    style_registry_start();
    _ui_style_start();
    testing::internal::CaptureStderr();
    const int32_t style = _ui_style_load("framelook", 0, 0,
                                         "[Frame]\nBGColor = 1 2 3\nContentMargins = 4, 4, 4, 4\n"
                                         "[InactiveFrame]\nBGColor = 4 5 6\nContentMargins = 4, 4, 4, 4\n"
                                         "[Body]\nBGColor = 7 8 9\n");
    testing::internal::GetCapturedStderr();
    ASSERT_GT(style, 1);
    const db_handle dialog = framed("framelook", UI_MODELESS);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_STYLE_ID, style), 0);
    ASSERT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_FRAME_STYLE_ID, style), 0);
    // Off-screen contexts are made compatible with the screen's.
    ui_plat_queries queries{};
    drawing_fill_platform_table(&queries);
    queries.system_settings = [](int32_t) -> const ui_system_settings_table* { return &dialog_kind_detail::settings(); };
    _ui_plat_set_queries(&queries);
    ASSERT_EQ(_ui_color_init(), 0);
    PlatHdc screen = plat_create_compatible_dc(nullptr);
    PlatHbitmap screen_pixels = plat_create_bitmap(1, 1, 1, 32, nullptr);
    PlatHgdiobj held = plat_select_object(screen, screen_pixels);
    ui_gfx base{};
    ASSERT_EQ(_ui_gfx_open_native(nullptr, screen, &base), 0);
    base.depth = 32;
    const auto pixels = [&](int32_t focused) {
        EXPECT_EQ(_ui_attr_modify_int(dialog, DLG_ATTR_FOCUSED, focused), 0);
        ui_gfx gfx{};
        EXPECT_EQ(_ui_gfx_open_offscreen(&base, 200, 100, &gfx), 0);
        const ui_rect area = {0, 0, 200, 100};
        const ui_point origin = {0, 0};
        EXPECT_EQ(_ui_krn_get_inst_methods(dialog)->parent_draw_background(dialog, dialog, &area, nullptr, &origin,
                                                                           &gfx),
                  0);
        const auto native = static_cast<PlatHdc>(gfx.native);
        const std::pair<uint32_t, uint32_t> read = {plat_get_pixel(native, 1, 1) & 0xFFFFFF,
                                                    plat_get_pixel(native, 100, 90) & 0xFFFFFF};
        (void)_ui_gfx_close(&gfx);
        return read;
    };
    EXPECT_EQ(pixels(0), (std::pair<uint32_t, uint32_t>{plat_rgb(4, 5, 6), plat_rgb(7, 8, 9)}));
    EXPECT_EQ(pixels(1), (std::pair<uint32_t, uint32_t>{plat_rgb(1, 2, 3), plat_rgb(7, 8, 9)}));
    (void)_ui_gfx_close(&base);
    (void)plat_select_object(screen, held);
    (void)plat_delete_dc(screen);
    (void)plat_delete_object(screen_pixels);
}

// With the glass layer's frame the dialog's frame style is the glass
// layer, whose content margins the dialog keeps packed, a byte a side; the
// window is shaped again when they or the frame's size change, and only
// then.
TEST_F(DialogTitleBarWindowTest, AGlassFrameGivesItsMarginsToTheDialog)
{
    style_registry_start();
    _ui_style_start();
    ui_style_part_record* frame = style_test_record(1, _ui_style_part_id("Frame"));
    ASSERT_NE(frame, nullptr);
    frame->bg[0] = static_cast<int32_t>(plat_rgb(1, 2, 3));
    frame->content = {4, 6, 5, 3};
    const db_handle dialog = framed("glassy", UI_MODELESS);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_FRAME_STYLE_ID), 1);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_FRAME_MARGINS), 4 | 6 << 8 | 5 << 16 | 3 << 24);

    // A size change that leaves the margins as they were leaves the window's
    // shape alone; new margins shape it anew.
    ui_style_layer* layer = _ui_style_layer(1);
    ASSERT_NE(layer, nullptr);
    StyleWindowShapeFn* const kept = layer->methods.set_window_shape;
    static int shaped = 0;
    shaped = 0;
    layer->methods.set_window_shape = [](void*, void*, const int32_t*, int32_t, int32_t, const ui_rect*) {
        ++shaped;
        return 0;
    };
    ui_window* window = window_of(dialog);
    ASSERT_NE(window, nullptr);
    _ui_dialog_frame_shape(dialog, window, 260, 140);
    shaped = 0;
    _ui_dialog_frame_shape(dialog, window, 260, 140);
    EXPECT_EQ(shaped, 0) << "unchanged margins and size keep the window's shape";
    _ui_dialog_frame_shape(dialog, window, 300, 160);
    EXPECT_EQ(shaped, 1) << "a frame of a new size needs a region of that size";
    frame->content = {4, 8, 5, 3};
    _ui_dialog_frame_shape(dialog, window, 300, 160);
    EXPECT_EQ(_ui_attr_retrieve_int(dialog, DLG_ATTR_FRAME_MARGINS), 4 | 8 << 8 | 5 << 16 | 3 << 24);
    EXPECT_EQ(shaped, 2) << "new margins shape the window";
    layer->methods.set_window_shape = kept;
}

} // namespace
