// The label-like kinds built from resource texts inside a Layout at
// display kind 0: the layout tests' set-up with the real Label, PushButton
// and StdButton, and Separator kinds in place of the stand-ins.
#pragma once

#include <string>
#include <vector>

#include "platform/display/plat_gdi.h"
#include "tests/ui/components/containers/layout_fixture.h"
#include "tests/ui/graphics/drawing_fixture.h"
#include "tests/ui/platform/view_fixture.h"
#include "tests/ui/style/style_fixture.h"
#include "ui/components/buttons/label.h"
#include "ui/components/buttons/pushbtn.h"
#include "ui/components/buttons/separator.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/graphics/gfx_color.h"
#include "ui/kernel/svc_dialogs.h"
#include "ui/loop/loop_queue.h"
#include "ui/platform/plat_settings.h"
#include "ui/richtext/rt_start.h"
#include "ui/style/style_start.h"

struct ButtonKindTest : LayoutTest {
    // Every named image loads (the store itself is the images' tests').
    void SetUp() override
    {
        LayoutTest::SetUp();
        layout_fixture::every_image_loads(0);
    }
    void TearDown() override
    {
        _ui_img_set_queries(nullptr);
        LayoutTest::TearDown();
    }

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        containers.layout_get_methods = _ui_layout_get_methods;
        buttons.label_get_methods = _ui_label_get_methods;
        buttons.pushbtn_get_methods = _ui_pushbtn_get_methods;
        buttons.separator_get_methods = _ui_separator_get_methods;
    }

    // The layout "l" of device D with the components and resources; the
    // reports go to printed.
    void make(const std::string& components, const std::string& resources)
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) l))))\n(Layout l (Components " +
                                 components + ") (Resources " + resources + "))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
    }

    // The device D whose dialog names the MenuPane "m" with the items and
    // resources given; a Layout "l" holds the PushButton "other".
    db_handle menu(const std::string& items, const std::string& resources = "")
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l) (Menu m)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) l))))\n(Layout l (Components (PushButton other)) (Resources (.Layout (Grid "
                                 "(Rows 1) (Cols 1) other))))\n(MenuPane m (Components " +
                                 items + ") (Resources " + resources + "))\n";
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        const db_handle found = component("m");
        EXPECT_NE(found, DB_HANDLE_ERROR) << printed;
        return found;
    }

    // Modifies through the class's modify, the reports into printed.
    int change(db_handle component, int32_t attribute, const void* value, int32_t count = 1)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(component, attribute, value, count);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    int change_int(db_handle component, int32_t attribute, int32_t value)
    {
        return change(component, attribute, reinterpret_cast<const void*>(static_cast<intptr_t>(value)));
    }
    int change_names(db_handle component, int32_t attribute, const std::vector<const char*>& names)
    {
        return change(component, attribute, names.data(), static_cast<int32_t>(names.size()));
    }

    static std::string text_attr(db_handle component, int32_t attribute)
    {
        const char* value = static_cast<const char*>(_ui_attr_retrieve_ptr(component, attribute));
        return value != nullptr ? value : "";
    }
    static std::u16string wide_attr(db_handle component, int32_t attribute)
    {
        const char16_t* value = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(component, attribute));
        return value != nullptr ? value : u"";
    }
    static std::vector<std::string> names_attr(db_handle component, int32_t attribute)
    {
        const char* const* names = nullptr;
        const int count = _ui_attr_retrieve(component, attribute, &names);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(names[i] != nullptr ? names[i] : "");
        return out;
    }
};

// The same kinds realized headless: the Windows display kind and platform
// row over a window row that records instead of making windows, memory
// contexts of the platform's drawing layer, the project's fonts, the style
// manager's queries over a registry whose styles the tests load from text,
// and the dialog's nursery a root view of the test's.
inline ui_view*& button_root()
{
    static ui_view* root = nullptr;
    return root;
}

struct ButtonViewTest : ButtonKindTest {
    PlatHdc screen = nullptr;
    PlatHbitmap screen_pixels = nullptr;
    PlatHgdiobj screen_held = nullptr;
    ui_gfx base{};
    ui_window_backend row{};
    ui_window window{};

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonKindTest::install_kinds(containers, buttons);
        ui_dialogs_services dialogs{};
        _ui_krn_get_dialogs_services(&dialogs);
        dialogs.dialog_get_methods = [](db_handle key, ui_krn_class_methods* class_methods,
                                        ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods) {
            if (mgr_fixture::dialog_methods(key, class_methods, setup_methods, methods) != 0)
                return -1;
            // The dialog shows: it holds Visible.
            static const ui_attr_default shown[] = {{3, 0}, {UI_ATTR_END, 0}};
            if (_ui_attr_replace_defaults(key, 1, shown) != 0)
                return -1;
            methods->get_nursery = [](db_handle, void** nursery) {
                *nursery = button_root();
                return 0;
            };
            return 0;
        };
        _ui_krn_set_dialogs_services(&dialogs);
    }

    void SetUp() override
    {
        if (!have_display())
            GTEST_SKIP() << "no X display";
        platform_use_test_fonts();
        ButtonKindTest::SetUp();
        _ui_set_display_kind(UI_DISPLAY_WINDOWS);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NATIVE);
        ui_plat_queries queries{};
        drawing_fill_platform_table(&queries);
        queries.system_settings = _ui_system_settings_row;
        _ui_plat_set_queries(&queries);
        row = view_recording_row();
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, &row);
        ASSERT_EQ(_ui_color_init(), 0);
        graphics_reset_fonts(root);
        ASSERT_EQ(_ui_font_init(), 0);
        style_registry_start();
        _ui_style_start();
        _ui_richtext_start();
        window = *_ui_window_defaults();
        window.defaults = _ui_window_defaults();
        window.references = 1;
        window.hidden = 0;
        window.rect = ui_rect{0, 0, 600, 400};
        button_root() = view_make(nullptr, {0, 0, 600, 400}, nullptr);
        _ui_view_set_window(button_root(), &window);
        screen = plat_create_compatible_dc(nullptr);
        screen_pixels = plat_create_bitmap(1, 1, 1, 32, nullptr);
        screen_held = plat_select_object(screen, screen_pixels);
        ASSERT_EQ(_ui_gfx_open_native(nullptr, screen, &base), 0);
    }

    void TearDown() override
    {
        if (!have_display())
            return;
        _ui_view_reset_input();
        _ui_view_set_window(button_root(), nullptr);
        _ui_view_destroy(&button_root());
        _ui_window_forget(&window);
        _ui_style_set_queries(nullptr);
        ButtonKindTest::TearDown();
        (void)plat_select_object(screen, screen_held);
        (void)plat_delete_dc(screen);
        (void)plat_delete_object(screen_pixels);
        _ui_window_set_backend(UI_DISPLAY_WINDOWS, nullptr);
        _ui_plat_set_queries(nullptr);
        _ui_set_sysdep_row(UI_SYSDEP_ROW_NONE);
        _ui_set_display_kind(UI_DISPLAY_NONE);
    }

    // An off-screen 32-bit context of the size.
    void open(ui_gfx* gfx, int32_t width, int32_t height)
    {
        base.depth = 32;
        ASSERT_EQ(_ui_gfx_open_offscreen(&base, width, height, gfx), 0);
    }
    // The pixel's colour as 0x00BBGGRR, like the colour values.
    static int32_t color_at(const ui_gfx& gfx, int32_t x, int32_t y)
    {
        return static_cast<int32_t>(plat_get_pixel(static_cast<PlatHdc>(gfx.native), x, y));
    }
    // Manages the layout "l", places it at 400 x 300 (which realizes its
    // children) and shows its dialog, so that the dialog takes input.
    void show_layout()
    {
        const db_handle layout = component("l");
        manage(layout);
        place(layout, 400, 300);
        const db_handle device = _ui_krn_get_device(layout);
        ASSERT_EQ(_ui_attr_modify_int(device, 3, 1), 0);
        ASSERT_EQ(_ui_attr_modify_int(device, 313, 1), 0);
    }
    // A style loaded from the text: its index.
    static int32_t load_style(const char* text)
    {
        // Styles are known by name: each text gets a name of its own.
        static int loaded = 0;
        const std::string name = "drawn" + std::to_string(++loaded);
        testing::internal::CaptureStderr();
        const int32_t index = _ui_style_load(name.c_str(), 0, 0, text);
        testing::internal::GetCapturedStderr();
        return index;
    }
    // The view of a realized component.
    static ui_view* view(db_handle component)
    {
        const auto* parts = static_cast<ui_view* const*>(_ui_attr_retrieve_ptr(component, 787));
        return parts != nullptr ? parts[0] : nullptr;
    }
    // The view's handler for the event, with the position in the root's
    // coordinates.
    static void send(ui_view* target, int32_t type, int32_t x = 0, int32_t y = 0, int32_t key = 0)
    {
        ui_view_event event{};
        event.type = type;
        event.x = x;
        event.y = y;
        event.key = key;
        event.time = ++button_clock();
        if (target->handlers[type - 2] != nullptr)
            (void)target->handlers[type - 2](target, &event);
        // The loop runs the actions queued while the event was handled.
        for (int i = 0; i < 100 && _ui_krn_process_queued_entry() == 1; ++i) {
        }
    }
    static int32_t& button_clock()
    {
        static int32_t clock = 1000;
        return clock;
    }
};
