// The Layout's record and life on layouts made from resource texts: frozen
// attributes, the default focus, the frame inside a decorated Tab, and the
// size remembered between instances.
#include "tests/ui/components/containers/layout_fixture.h"

using namespace layout;

namespace {

// A Tab that keeps whether it is decorated.
int decorated_tab(db_handle key, ui_krn_class_methods* class_methods, ui_krn_setup_methods* setup_methods,
                  ui_krn_inst_methods* methods)
{
    // The fixture's Tab methods are set up first and the default is then added under the same key;
    // a failure there ends the setup with -1 before anything is added.
    if (mgr_fixture::tab_methods(key, class_methods, setup_methods, methods) != 0)
        return -1;
    // Decorated starts at 0, so a Tab counts as undecorated until a test sets it; the UI_ATTR_END
    // entry closes the table.
    static const ui_attr_default tab[] = {{ATTR_DECORATED, 0}, {UI_ATTR_END, 0}};
    return _ui_attr_add_defaults(key, tab);
}

struct LayoutModelTest : LayoutTest {
    // The base fixture installs its kinds first, so that the assignment of the Tab's methods here
    // is the one that stays.
    void install_kinds(ui_containers_services& containers, ui_buttons_services& buttons) override
    {
        LayoutTest::install_kinds(containers, buttons);
        containers.tab_get_methods = decorated_tab;
    }
    // Changes an attribute through the class's own modify path, where the freeze applies, and
    // keeps what was printed for reported() to search. The result is 0 when the change was taken
    // and -1 when it was refused.
    int modify(db_handle component, int32_t attribute, int32_t value)
    {
        testing::internal::CaptureStderr();
        const int result = _ui_krn_class_modify(component, attribute, db_int_data(value), 1);
        printed = testing::internal::GetCapturedStderr();
        return result;
    }
    static std::string text(db_handle key, int32_t attribute)
    {
        const char* value = nullptr;
        return _ui_attr_retrieve(key, attribute, &value) == -1 || value == nullptr ? "<none>" : value;
    }
};

} // namespace

// The same change of Rows succeeds before manage and fails after it, and the refused one leaves
// the earlier 2 in place. The freeze goes by attribute, not by layout: Visible can still be
// changed on the managed layout.
TEST_F(LayoutModelTest, GridAttributesAreFrozenOnceManaged)
{
    build("(Label a)", "(a.Columns 10) (a.Rows 5) (.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle l = component("l");
    EXPECT_EQ(modify(l, ATTR_ROWS, 2), 0) << printed;
    EXPECT_EQ(attr(l, ATTR_ROWS), 2);
    manage(l);
    EXPECT_EQ(modify(l, ATTR_ROWS, 3), -1);
    EXPECT_TRUE(reported("Cannot modify Rows after managing Layout: l@D")) << printed;
    EXPECT_EQ(attr(l, ATTR_ROWS), 2);
    EXPECT_EQ(modify(l, ATTR_SYSTEM_FUNCTION, 1), -1);
    EXPECT_EQ(modify(l, ATTR_VISIBLE, 1), 0) << printed;
}

// In D no focus is named: the label a is passed over and the first push button, p, is written into
// the attribute. In E the named q is kept although p comes before it. Both are read after manage,
// once the default has been filled in.
TEST_F(LayoutModelTest, AnEmptyFocusBecomesTheFirstFocusableChild)
{
    build("(Label a) (PushButton p) (PushButton q)", "(.Layout (Grid (Rows 0 0 0) (Cols 0) a p q))", "D");
    build("(Label a) (PushButton p) (PushButton q)", "(.Focus \"q\") (.Layout (Grid (Rows 0 0 0) (Cols 0) a p q))",
          "E");
    manage(component("l", "D"));
    manage(component("l", "E"));
    EXPECT_EQ(text(component("l", "D"), ATTR_FOCUS), "p");
    EXPECT_EQ(text(component("l", "E"), ATTR_FOCUS), "q");
}

TEST_F(LayoutModelTest, ADecoratedLayoutInADecoratedTabDrawsNoFrame)
{
    build("(Label a)", "(.Layout (Grid (Rows 0) (Cols 0) a))");
    const db_handle l = component("l");
    const db_handle tab = _ui_krn_create_component(l, "t", KRN_CLASS_TAB);
    ASSERT_NE(tab, DB_HANDLE_ERROR);
    ASSERT_EQ(_ui_attr_modify_int(tab, ATTR_DECORATED, 1), 0);
    const db_handle page = _ui_krn_create_component(tab, "page", KRN_CLASS_LAYOUT);
    const db_handle plain = _ui_krn_create_component(l, "plain", KRN_CLASS_LAYOUT);
    ASSERT_NE(page, DB_HANDLE_ERROR);
    ASSERT_NE(plain, DB_HANDLE_ERROR);
    // Both layouts are decorated before their instances are created, because creating the instance
    // is what turns the attribute back to 0 under the decorated Tab. The layout plain, outside the
    // Tab, shows that decoration otherwise survives that step.
    ASSERT_EQ(_ui_attr_modify_int(page, ATTR_DECORATED, 1), 0);
    ASSERT_EQ(_ui_attr_modify_int(plain, ATTR_DECORATED, 1), 0);
    ASSERT_EQ(_ui_krn_create_instance(page), 1);
    ASSERT_EQ(_ui_krn_create_instance(plain), 1);
    EXPECT_EQ(attr(page, ATTR_DECORATED), 0);
    EXPECT_EQ(attr(plain, ATTR_DECORATED), 1);
}

TEST_F(LayoutModelTest, ARememberedSizeComesBackWithTheNextInstance)
{
    build("(Label a)", "(a.Columns 40) (a.Rows 20) (.RememberSize True) (.Layout (Grid (Rows 1) (Cols 1) a))", "D");
    const db_handle l = component("l", "D");
    manage(l);
    EXPECT_EQ(size(l), "40x20");
    // This size is far from the natural 40x20, so the second instance cannot arrive at it from the
    // label alone. The first instance is unmanaged before the second is made.
    place(l, 400, 300);
    EXPECT_EQ(_ui_krn_unmanage(l), 1);
    testing::internal::CaptureStderr();
    // The string holds no resource text: DDlg is already known from the build above, and a second
    // device of that same class is what should find the remembered size.
    const db_handle again = _ui_mgr_create_device_from_string("E", "DDlg", "the resource is there");
    printed = testing::internal::GetCapturedStderr();
    ASSERT_NE(again, DB_HANDLE_ERROR) << printed;
    const db_handle copy = component("l", "E");
    manage(copy);
    EXPECT_EQ(size(copy), "400x300");
}
