// The ScrolledLayout realized headless: its frame, viewport and content
// views, the instances' views in the content view, and scrolling that
// moves the content view instead of the instances.
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/containers/internal/scrlayout_internal.h"
#include "ui/components/containers/scrlayout.h"
#include "ui/components/values/scrollbar.h"
#include "ui/kernel/svc_entries.h"

namespace slv = scrlayout;

struct ScrolledLayoutViewTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        containers.scrlayout_get_methods = _ui_scrlayout_get_methods;
        ui_entries_services entries = *_ui_krn_entries_services();
        entries.scrollbar_get_methods = _ui_scrollbar_get_methods;
        _ui_krn_set_entries_services(&entries);
    }
    // The ScrolledLayout "s" in the layout "l", shown at 200 by 60.
    db_handle shown_layout(const std::string& resources)
    {
        const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                                 "l))))\n(Layout l (Components (ScrolledLayout s)) (Resources (.Layout (Grid (Rows 1) "
                                 "(Cols 1) s))))\n(Layout s (Components (Label Row)) (Resources (Row.Label \"row\") " +
                                 resources + "))\n";
        testing::internal::CaptureStderr();
        (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
        printed = testing::internal::GetCapturedStderr();
        const db_handle layout = component("s");
        EXPECT_NE(layout, DB_HANDLE_ERROR) << printed;
        show_layout();
        const ui_rect rect = {0, 0, 200, 60};
        EXPECT_EQ(_ui_krn_resize(layout, &rect), 0);
        return layout;
    }
    static ui_view* part(db_handle layout, int index)
    {
        const auto* parts = static_cast<ui_view* const*>(_ui_attr_retrieve_ptr(layout, slv::ATTR_CLASS_PARTS));
        return parts != nullptr ? parts[index] : nullptr;
    }
};

TEST_F(ScrolledLayoutViewTest, InstancesLiveInAContentViewThatScrollingMoves)
{
    const db_handle layout = shown_layout("(.Decorated False) (.UseOffsets False)");
    ui_view* frame = part(layout, 0);
    ui_view* content = part(layout, 2);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(part(layout, 1), frame);
    ASSERT_NE(content->parent, nullptr);
    EXPECT_EQ(content->parent->parent, frame);
    EXPECT_EQ(frame->parent, view(component("l")));
    // Rows enough that the third can come to the top of the 60-pixel view.
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    testing::internal::CaptureStderr();
    const int changed = _ui_krn_class_modify(layout, slv::ATTR_NAMES, names, 10);
    printed = testing::internal::GetCapturedStderr();
    ASSERT_EQ(changed, 0) << printed;
    const db_handle third = component("Row.c");
    ASSERT_NE(third, DB_HANDLE_ERROR);
    ui_view* row_view = view(third);
    ASSERT_NE(row_view, nullptr);
    EXPECT_EQ(row_view->parent, content);
    const int32_t row = attr(third, 71);
    ASSERT_GT(row, 0);
    EXPECT_EQ(attr(third, 790), 2 * row);
    // The view shows the top; the vertical bar is shown in the frame view.
    const db_handle bar = slv::scrolled_scroll_bar(layout, slv::BAR_VERTICAL);
    ASSERT_EQ(attr(bar, slv::ATTR_VISIBLE), 1);
    EXPECT_EQ(view(bar)->parent, frame);
    EXPECT_EQ(content->y, 0);
    ASSERT_EQ(operate(layout, slv::OP_SCROLL_TO_COMPONENT, "Row.c", 1), 0) << printed;
    EXPECT_EQ(content->y, -2 * row);
    EXPECT_EQ(attr(third, 790), 2 * row) << "the instance itself stays where it was";
    // The viewport is the frame less the bar.
    EXPECT_EQ(content->parent->width, 200 - attr(layout, slv::ATTR_VERT_SCROLL));
    EXPECT_EQ(content->parent->height, 60);
}
