// A Dock on the X server: a modeless dialog docked in a shown dialog is
// drawn inside the dock's area, and follows the dock's size.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/components/on_screen_fixture.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_instances.h"
#include "ui/platform/plat_view.h"
#include "ui/resources/res_mgr.h"

#ifdef ON_SCREEN_HAVE_XTEST

namespace {

// The dock operation that takes the docked dialog's name as its argument.
constexpr int32_t DOS_OP_ADD_DIALOG = 2310;

struct DockOnScreen : onscreen::OnScreenTest {
    std::string printed;
};

} // namespace

TEST_F(DockOnScreen, ADockedDialogIsDrawnInsideTheDockAndFollowsItsSize)
{
    // The host's layout holds just a label. The dock is not part of the definition; it is created
    // in DosL once the dialog runs.
    const std::string host = "(Dialog DosHost (Components (SubLayout DosL)) (Resources (.Label \"Host\") (.Layout "
                             "(Grid (Rows 1) (Cols 1) DosL))))\n(Layout DosL (Components (Label top)) (Resources "
                             "(top.Label \"above the dock\") (.Layout (Grid (Rows 1) (Cols 1) top))))\n";
    const std::string inner = "(Dialog DosInner (Components (SubLayout DosIL)) (Resources (.Label \"Inner\") "
                              "(.DialogStyle 1) (.Layout (Grid (Rows 1) (Cols 1) DosIL))))\n(Layout DosIL (Components "
                              "(Label in)) (Resources (in.Label \"docked content\") (.Layout (Grid (Rows 1) (Cols 1) "
                              "in))))\n";
    // The steps write their findings here and the checks follow after the loop has ended. The -1
    // values cannot be a valid result, so a step that never ran makes the test fail.
    ui_rect dock_screen{};
    ui_rect inner_screen{};
    int32_t docked = -1;
    ui_size followed{};
    int32_t empty_hidden = -1;
    int32_t occupied_hidden = -1;
    const int answer = onscreen::run_dialog(
        "DosHost", "DosHost", host,
        [&] {
            const char* dialog = onscreen::running_dialog().c_str();
            const db_handle layout = _ui_mgr_find_component(dialog, "DosL");
            const db_handle dock = _ui_krn_create_component(layout, "dock", KRN_CLASS_DOCK);
            (void)_ui_krn_manage_sub_tree(dock);
            // Placed while empty: realised, its view stays hidden.
            const ui_rect first = {10, 40, 300, 120};
            (void)_ui_krn_resize(dock, &first);
            // The first entry of the dock's class parts is its view. It is looked up anew on each
            // call, and a dock without parts or view gives null, which is recorded as -1.
            const auto view_of = [dock] {
                auto* const* parts = static_cast<ui_view* const*>(_ui_attr_retrieve_ptr(dock, DLG_ATTR_CLASS_PARTS));
                return parts != nullptr ? parts[0] : nullptr;
            };
            empty_hidden = view_of() != nullptr ? view_of()->hidden : -1;
            (void)ui_create_device_from_string("DosInner", "DosInner", inner.c_str());
            (void)_ui_mgr_manage("DosInner");
            // The dialog is given by name, so DosInner has to be created and managed before this
            // operation can find it.
            ui_attr_slot name[] = {static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>("DosInner")), 0};
            docked = _ui_krn_class_do_operation(dock, DOS_OP_ADD_DIALOG, name);
            // The same rectangle as before, so it is the docked dialog and not a new size that
            // makes the dock's view show.
            const ui_rect place = {10, 40, 300, 120};
            (void)_ui_krn_resize(dock, &place);
            occupied_hidden = view_of() != nullptr ? view_of()->hidden : -1;
            onscreen::run_steps({
                {150, [&] {
                     // The screen rectangles are read in a step of the running loop, not right
                     // after docking.
                     dock_screen = onscreen::screen_rect("dock");
                     // screen_rect takes just a component's name, so the rectangle of the docked
                     // dialog, which is a device of its own, is asked for by device and component.
                     ui_rect rect{-1, -1, 0, 0};
                     (void)ui_do_operation("DosInner", "DosInner", onscreen::OP_GET_COMP_SCREEN_RECT, &rect);
                     inner_screen = rect;
                     const db_handle inner_dialog = _ui_krn_mgr_find_component("DosInner", "DosInner");
                     // From 300 by 120 to 360 by 150, with the position unchanged, so only the
                     // size has to be followed.
                     const ui_rect bigger = {10, 40, 360, 150};
                     (void)_ui_krn_resize(_ui_mgr_find_component(onscreen::running_dialog().c_str(), "dock"),
                                          &bigger);
                     // The size is read in the same step, right after the resize: the dialog must
                     // have followed before _ui_krn_resize returned, without another turn of the
                     // loop.
                     followed = {_ui_attr_retrieve_int(inner_dialog, DLG_ATTR_WIDTH),
                                 _ui_attr_retrieve_int(inner_dialog, DLG_ATTR_HEIGHT)};
                     (void)ui_exit_device(onscreen::running_dialog().c_str(), 1);
                 }},
            });
        },
        &printed);
    (void)ui_destroy_device("DosInner");
    // The last step exits the host with 1, so this answer shows that the steps ran to their end
    // and the values below are filled.
    ASSERT_EQ(answer, 1) << printed;
    EXPECT_EQ(docked, 0) << printed;
    EXPECT_EQ(empty_hidden, 1);
    EXPECT_EQ(occupied_hidden, 0);
    // Both rectangles start as zeros and would compare equal if nothing had been measured; a real
    // width rules that out.
    EXPECT_GT(dock_screen.width, 0) << printed;
    // The docked dialog must cover the dock exactly, with no offset or margin on any side.
    EXPECT_EQ(inner_screen.x, dock_screen.x) << printed;
    EXPECT_EQ(inner_screen.y, dock_screen.y);
    EXPECT_EQ(inner_screen.width, dock_screen.width);
    EXPECT_EQ(inner_screen.height, dock_screen.height);
    EXPECT_EQ(followed.width, 360);
    EXPECT_EQ(followed.height, 150);
}

#endif
