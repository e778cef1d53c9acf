// HTMLWindows made from resource texts with the real HTMLWindow and
// ScrollBar kinds over the Layout tests' kernel at display kind 0: the
// window "x" of the layout "l", its font of known metrics and bars 16
// pixels thick. Nothing is realised; the geometry lands in the window's
// attributes. The kind's ids are in a namespace of the tests' own, kept
// out of the neighbouring files of a unity batch.
#pragma once

#include <string>

#include "tests/ui/components/lists/list_fixture.h"
#include "ui/components/viewers/htmlwin.h"
#include "ui/components/viewers/internal/htmlwin_internal.h"
#include "ui/kernel/svc_viewers.h"

namespace htmlwin_tests {

using namespace htmlwin;

inline constexpr int32_t BAR = 16;

struct HtmlWindowTest : ListTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ListTest::install_kinds(containers, buttons);
        ui_viewers_services viewers = *_ui_krn_viewers_services();
        viewers.htmlwin_get_methods = _ui_htmlwin_get_methods;
        _ui_krn_set_viewers_services(&viewers);
    }
    void TearDown() override
    {
        _ui_krn_set_viewers_services(nullptr);
        ListTest::TearDown();
    }
    // The window "x" with the resources given, its font of known metrics
    // and bars 16 pixels thick; managed unless asked.
    db_handle window(const std::string& resources, const std::string& device = "D", bool managed = true)
    {
        build("(HTMLWindow x)", resources + " (.Layout (Grid (Rows 0) (Cols 0) x))", device.c_str());
        const db_handle made = component("x", device.c_str());
        EXPECT_NE(made, DB_HANDLE_ERROR) << printed;
        if (made == DB_HANDLE_ERROR)
            return made;
        EXPECT_EQ(_ui_attr_modify_int(made, ATTR_FONT, known_font()), 0);
        if (managed)
            manage(component("l", device.c_str()));
        set(made, ATTR_HTML_V_SCROLL_WIDTH, BAR);
        set(made, ATTR_HTML_H_SCROLL_HEIGHT, BAR);
        return made;
    }
    // A document of that size, as if laid out.
    static void measured(db_handle made, int32_t width, int32_t height)
    {
        set(made, ATTR_HTML_MAX_WIDTH, width);
        set(made, ATTR_HTML_MAX_HEIGHT, height);
    }
    static areas resized(db_handle made, int32_t width, int32_t height)
    {
        const ui_rect rect = {0, 0, width, height};
        EXPECT_EQ(_ui_krn_resize(made, &rect), 0);
        areas placed{};
        EXPECT_EQ(compute_areas(made, rect, false, &placed), 0);
        return placed;
    }
    static std::string text(const ui_rect& rect)
    {
        return std::to_string(rect.x) + "," + std::to_string(rect.y) + "," + std::to_string(rect.width) + "," +
               std::to_string(rect.height);
    }
    static int32_t decorations_width(db_handle made) { return attr(made, ATTR_LEFT_DECOR) + attr(made, ATTR_RIGHT_DECOR); }
    static int32_t decorations_height(db_handle made) { return attr(made, ATTR_TOP_DECOR) + attr(made, ATTR_BOTTOM_DECOR); }
};

} // namespace htmlwin_tests
