// Layouts and Tabs realized headless: the view their first placement makes.
#include <gtest/gtest.h>

#include "tests/ui/components/buttons/button_fixture.h"
#include "ui/components/containers/tab.h"

namespace {

struct FirstPlacementTest : ButtonViewTest {
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        ButtonViewTest::install_kinds(containers, buttons);
        containers.tab_get_methods = _ui_tab_get_methods;
    }
};

} // namespace

// A layout or tab realized by its first placement (a sub-layout of a
// dialog, the dialog's tab) has its view placed and shown at once: left
// 0 x 0 and hidden, neither it nor anything inside it was ever drawn.
TEST_F(FirstPlacementTest, TheNewViewIsPlacedAndShown)
{
    const std::string text = "(Dialog DDlg (Components (SubLayout l)) (Resources (.Layout (Grid (Rows 1) (Cols 1) "
                             "l))))\n(Layout l (Components (SubLayout inner) (Tab t page)) (Resources (.Layout (Grid "
                             "(Rows 1 1) (Cols 1) inner t))))\n(Layout inner (Components (Label a)) (Resources "
                             "(a.Label \"text\") (.Layout (Grid (Rows 1) (Cols 1) a))))\n(Layout page (Components "
                             "(Label b)) (Resources (b.Label \"page\") (.Layout (Grid (Rows 1) (Cols 1) b))))\n";
    testing::internal::CaptureStderr();
    (void)_ui_mgr_create_device_from_string("D", "DDlg", text.c_str());
    printed = testing::internal::GetCapturedStderr();
    show_layout();
    for (const char* name : {"l", "inner", "t"}) {
        const db_handle made = component(name);
        const ui_view* shown = view(made);
        ASSERT_NE(shown, nullptr) << name << printed;
        EXPECT_EQ(shown->width, attr(made, 70)) << name;
        EXPECT_EQ(shown->height, attr(made, 71)) << name;
        EXPECT_GT(shown->width, 0) << name;
        EXPECT_EQ(shown->hidden, 0) << name;
    }
    EXPECT_EQ(view(component("a"))->parent, view(component("inner")));
}
