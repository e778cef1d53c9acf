// ScrolledLayouts made from resource texts with the real ScrolledLayout
// and ScrollBar kinds over the Layout tests' kernel at display kind 0, on
// shown and managed dialogs. The stand-in Label is a box whose natural
// size is its Columns by Rows. Nothing is realised at display kind 0; the
// operations that need a realised layout get a platform record without
// views.
#pragma once

#include <string>
#include <vector>

#include "tests/ui/components/values/scrollbar_fixture.h"
#include "ui/components/containers/internal/scrlayout_internal.h"
#include "ui/components/containers/scrlayout.h"
#include "ui/database/queries/style_queries.h"
#include "ui/style/style.h"
#include "ui/style/style_start.h"

struct ScrolledLayoutTest : ScrollBarTest {
    void* no_views[3] = {nullptr, nullptr, nullptr};
    std::string style_name;

    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ScrollBarTest::install_kinds(containers, buttons);
        containers.scrlayout_get_methods = _ui_scrlayout_get_methods;
    }
    void SetUp() override
    {
        ScrollBarTest::SetUp();
        // Each test loads its own style, whose bars are 16 pixels thick.
        style_name = layout_fixture::load_named_style(
            "scrolled", "[ScrollBarUpButton]\nSize = 16, 16\n[ScrollBarLeftButton]\nSize = 16, 16\n");
        ASSERT_FALSE(style_name.empty());
    }
    // The device D (in the test's style) whose body holds the ScrolledLayout "s" with the
    // components and resources given; more holds further definitions.
    db_handle scrolled(const std::string& components, const std::string& resources, const std::string& more = "")
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (ScrolledLayout s)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) s))))\n(Layout s (Components " +
                                 components + ") (Resources (.Style \"" + style_name + "\") " + resources + "))\n" +
                                 more;
        testing::internal::CaptureStderr();
        const db_handle made = _ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        const db_handle layout = component("s");
        EXPECT_NE(layout, DB_HANDLE_ERROR) << printed;
        return layout;
    }
    // Managed with its dialog body and placed at the size given.
    void show(db_handle layout, int32_t width, int32_t height)
    {
        testing::internal::CaptureStderr();
        manage(component("l"));
        const ui_rect rect = {0, 0, width, height};
        ASSERT_EQ(_ui_krn_resize(layout, &rect), 0);
        printed = testing::internal::GetCapturedStderr();
    }
    // Gives the layout a platform record without views, as a realised
    // layout has one; taken back before the tests end.
    void pretend_realized(db_handle layout)
    {
        ASSERT_EQ(_ui_attr_modify_ptr(layout, scrlayout::ATTR_CLASS_PARTS, no_views), 0);
    }
    void TearDown() override
    {
        const db_handle layout = component("s");
        if (layout != DB_HANDLE_ERROR)
            (void)_ui_attr_modify_ptr(layout, scrlayout::ATTR_CLASS_PARTS, nullptr);
        _ui_style_set_queries(nullptr);
        ScrollBarTest::TearDown();
    }
    static std::vector<std::string> names(db_handle layout)
    {
        const char* const* values = nullptr;
        const int count = _ui_attr_retrieve(layout, scrlayout::ATTR_NAMES, &values);
        std::vector<std::string> out;
        for (int i = 0; i < count; ++i)
            out.emplace_back(values[i] != nullptr ? values[i] : "<null>");
        return out;
    }
    // The instance components' names, in list order.
    static std::vector<std::string> instances(db_handle layout)
    {
        std::vector<std::string> out;
        for (int32_t i = 0; i < scrlayout::instance_count(layout); ++i)
            out.emplace_back(db_key_name(scrlayout::instance_at(layout, i)));
        return out;
    }
    static db_handle bar_of(db_handle layout, int32_t which) { return scrlayout::scrolled_scroll_bar(layout, which); }
    int32_t instance_total(db_handle layout)
    {
        int32_t count = -1;
        EXPECT_EQ(operate(layout, scrlayout::OP_NUM_INSTANCES, &count), 0) << printed;
        return count;
    }
    int add_instance(db_handle layout, const char* name, const char* template_name)
    {
        return operate(layout, scrlayout::OP_ADD_INSTANCE, name, template_name);
    }
    int set_names(db_handle layout, std::vector<const char*> values)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(layout, scrlayout::ATTR_NAMES, values.data(),
                                                static_cast<int32_t>(values.size()));
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static int32_t frame_height(db_handle layout)
    {
        return attr(layout, scrlayout::ATTR_TOP_DECOR) + attr(layout, scrlayout::ATTR_BOTTOM_DECOR);
    }
    static int32_t frame_width(db_handle layout)
    {
        return attr(layout, scrlayout::ATTR_LEFT_DECOR) + attr(layout, scrlayout::ATTR_RIGHT_DECOR);
    }
};
