// This module implements the Dialog's manage and unmanage methods: the
// geometry computed at manage (natural, minimum, initial and remembered
// sizes), the display with the first placement, the states and focus
// restored on a first manage, and at unmanage the menus closed, the frame
// hidden and the geometry remembered in the dialog and its definition.
#include <iterator>

#include "coretools/services/ct_diag.h"
#include "ui/database/db_key.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/krn_geometry.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/kernel/krn_settings.h"
#include "ui/kernel/krn_trace.h"
#include "ui/kernel/svc_containers.h"
#include "ui/loop/loop_focus.h"
#include "ui/loop/loop_help.h"
#include "ui/style/style.h"

namespace {

// Tests presence, not value, so callers can tell an attribute that is absent from one holding 0 or
// -1. A return other than 1 counts as absent.
bool has_attr(db_handle key, int32_t attribute)
{
    return _ui_krn_has_attr(key, attribute) == 1;
}

// Works per axis, so the result can mix both arguments: 100x50 and 80x70 give 100x70.
ui_size larger(ui_size a, ui_size b)
{
    return {a.width > b.width ? a.width : b.width, a.height > b.height ? a.height : b.height};
}

// The character size of the dialog's font: its style's font of its
// StylePart (Body when none), the default logical font without a style.
ui_size character_size(db_handle dialog)
{
    // This font stays in use when the style id is 0. With a style it is handed to the style lookup
    // along with the part.
    ui_font font = _ui_krn_logical_font(UI_FONT_ROLE_DEFAULT);
    const int32_t style = dlg_int(dialog, DLG_ATTR_STYLE_ID);
    if (style != 0) {
        const char* part_name = dlg_text(dialog, DLG_ATTR_STYLE_PART);
        // No name and an unknown name both end as a negative part here, so one test below sends
        // both to Body.
        int32_t part = part_name[0] != '\0' ? _ui_style_part_id(part_name) : -1;
        if (part < 0)
            part = _ui_style_part_id("Body");
        font = _ui_style_get_font(style, part, font);
    }
    const int32_t width = _ui_font_get_char_width(font);
    const int32_t height = _ui_font_get_height(font);
    // Negative measurements become 0, so the products of count and unit in apply_character_counts
    // cannot turn negative.
    return {width > 0 ? width : 0, height > 0 ? height : 0};
}

// Columns, MinColumns, Rows and MinRows raise the natural and minimum sizes.
void apply_character_counts(db_handle dialog)
{
    int32_t columns = dlg_int(dialog, DLG_ATTR_COLUMNS);
    const int32_t min_columns = dlg_int(dialog, DLG_ATTR_MIN_COLUMNS);
    int32_t rows = dlg_int(dialog, DLG_ATTR_ROWS);
    const int32_t min_rows = dlg_int(dialog, DLG_ATTR_MIN_ROWS);
    // Leaves before the font is looked up and measured when none of the four counts is positive.
    if (columns <= 0 && min_columns <= 0 && rows <= 0 && min_rows <= 0)
        return;
    const ui_size character = character_size(dialog);
    // One row per axis pairs the counts with the character unit and the two attributes they may
    // raise, so the loop below treats width and height alike.
    const struct {
        int32_t count;
        int32_t minimum_count;
        int32_t unit;
        int32_t size_attribute;
        int32_t min_attribute;
    } axes[] = {{columns, min_columns, character.width, DLG_ATTR_WIDTH, DLG_ATTR_MIN_WIDTH},
                {rows, min_rows, character.height, DLG_ATTR_HEIGHT, DLG_ATTR_MIN_HEIGHT}};
    // Sizes are raised here and not lowered. With Columns 20, MinColumns 30 and a character width
    // of 8, the minimum width becomes at least 240, count goes up to 30, and the width becomes at
    // least 240 too. A stored width of 300 would stay.
    for (const auto& axis : axes) {
        int32_t count = axis.count;
        if (axis.minimum_count > 0) {
            const int32_t minimum = axis.minimum_count * axis.unit;
            if (dlg_int(dialog, axis.min_attribute) < minimum)
                dlg_put_int(dialog, axis.min_attribute, minimum);
            // The larger count has to win before the size test below, or the size could stay under
            // the minimum just set.
            if (axis.minimum_count > count)
                count = axis.minimum_count;
        }
        if (count > 0 && dlg_int(dialog, axis.size_attribute) < count * axis.unit)
            dlg_put_int(dialog, axis.size_attribute, count * axis.unit);
    }
}

// A child that changed its own size during the manage's layouts is a fault
// of that child.
void report_child_resize(db_handle child, const char* text)
{
    // DB_HANDLE_ERROR means the layout named no child, so callers can pass the handle on without
    // testing it.
    if (child != DB_HANDLE_ERROR)
        (void)dbg_err_crash("dialog_manage", text, dlg_name(child));
}

// The first component of the dialog, in tree order, that the test admits.
template <typename Test>
db_handle first_component(db_handle key, Test test)
{
    // Walks depth first and tests a component before its own children, so a container that passes
    // the test wins over anything inside it.
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child)) {
        // A key with a negative class id is no component. The continue also skips the recursion,
        // so whatever lies below such a key is not searched.
        if (krn_get_class_id(child) < 0)
            continue;
        if (test(child))
            return child;
        const db_handle inner = first_component(child, test);
        if (inner != DB_HANDLE_ERROR)
            return inner;
    }
    return DB_HANDLE_ERROR;
}

// Step 5 of the first manage: AutoFocus focuses the component the
// dialog's Focus names when that one can take the focus, else the first
// focusable component (focusing the first one regardless would override
// the caller's choice, and a button taking the focus becomes the default
// in some dialogs); otherwise a dialog without a Focus names its first
// standard button, else its first focusable component.
void initial_focus(db_handle dialog)
{
    // Runs after the manage method has put back an AutoFocus it suspended, because this test
    // decides between moving the focus now and merely naming a component in Focus.
    if (dlg_int(dialog, DLG_ATTR_AUTO_FOCUS, 1) == 1) {
        db_handle first = krn_find_in_device_hash(dialog, dlg_text(dialog, DLG_ATTR_FOCUS));
        // The handle is checked for life before it is asked about focus, since the name may be
        // empty or match no component.
        if (!dlg_live(first) || _ui_krn_is_focusable(first) != 1)
            first = _ui_krn_get_first_focus(dialog);
        if (dlg_live(first))
            (void)_ui_krn_set_focus(first);
        // Returns even when nothing could take the focus, so with AutoFocus on the Focus attribute
        // is not written by this function.
        return;
    }
    // A Focus that is already named is kept, even if no component has that name.
    if (dlg_text(dialog, DLG_ATTR_FOCUS)[0] != '\0')
        return;
    db_handle focus = first_component(dialog, [](db_handle c) { return krn_get_class_id(c) == KRN_CLASS_STD_BUTTON; });
    if (!dlg_live(focus))
        focus = _ui_krn_get_first_focus(dialog);
    // Stores the name and not the handle, because Focus is read as text and resolved by name in
    // the AutoFocus branch above.
    if (dlg_live(focus))
        (void)_ui_attr_modify_str(dialog, DLG_ATTR_FOCUS, db_key_name(focus));
}

// ---- Remembering the geometry ----------------------------------------------------------------------

// The definition the dialog was made from, DB_HANDLE_ERROR when it is gone.
db_handle definition_of(db_handle dialog)
{
    // Three cases give DB_HANDLE_ERROR: no ResourceId, a handle that is no longer live, and a
    // dialog that names itself. The last keeps remembered values from being written back to the
    // dialog as if it were its own definition.
    if (!has_attr(dialog, DLG_ATTR_RESOURCE_ID))
        return DB_HANDLE_ERROR;
    const auto definition = static_cast<db_handle>(_ui_attr_retrieve_int(dialog, DLG_ATTR_RESOURCE_ID));
    return dlg_live(definition) && definition != dialog ? definition : DB_HANDLE_ERROR;
}

// Writes a remembered value into the definition, adding it when the
// definition did not name it (it would otherwise be lost).
void remember_in(db_handle definition, int32_t attribute, int32_t value)
{
    // Accepts the error handle from definition_of as "nothing to write to", so remember_geometry
    // needs no test before its calls.
    if (definition == DB_HANDLE_ERROR)
        return;
    if (has_attr(definition, attribute)) {
        dlg_put_int(definition, attribute, value);
        return;
    }
    // The list holds one real entry and is closed by UI_ATTR_END; without that end mark its length
    // would be unknown to the callee.
    const ui_attr_default entry[] = {{attribute, value}, {UI_ATTR_END, 0}};
    (void)_ui_attr_add_defaults(definition, entry);
}

// Called by unmanage_dialog for a realized dialog. Position and size are handled apart, each under
// its own flag that counts as on when absent. Remembering writes to the definition, while not
// remembering resets the dialog's own attributes and leaves the definition as it is.
void remember_geometry(db_handle dialog)
{
    const db_handle definition = definition_of(dialog);
    if (dlg_int(dialog, DLG_ATTR_REMEMBER_POSITION, 1) != 0) {
        int32_t x = dlg_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
        int32_t y = dlg_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
        // The unset marker is replaced by 0 before x and y are used, otherwise it would enter the
        // offsets below as if it were a coordinate.
        if (x == DLG_UNSET_POS)
            x = 0;
        if (y == DLG_UNSET_POS)
            y = 0;
        // The screen rectangle is stored with the position because x and y have a meaning only
        // relative to the screen they were taken on.
        const ui_rect screen = dlg_screen_rect(dialog, nullptr);
        const struct {
            int32_t attribute;
            int32_t value;
        } placed[] = {{DLG_ATTR_X_POS, x},
                      {DLG_ATTR_Y_POS, y},
                      {DLG_ATTR_SCREEN_RECT_X, screen.x},
                      {DLG_ATTR_SCREEN_RECT_Y, screen.y},
                      {DLG_ATTR_SCREEN_RECT_WIDTH, screen.width},
                      {DLG_ATTR_SCREEN_RECT_HEIGHT, screen.height}};
        for (const auto& p : placed)
            remember_in(definition, p.attribute, p.value);
        // Distances from the dialog's edges to the screen's edges. For a 1920x1080 screen at 0,0
        // and a 400x300 dialog at 100,50 they are left 100, top 50, right 1920 - 400 - 100 = 1420
        // and bottom 1080 - 300 - 50 = 730.
        const struct {
            int32_t attribute;
            int32_t value;
        } offsets[] = {{DLG_ATTR_LEFT_SCREEN_OFFSET, x - screen.x},
                       {DLG_ATTR_TOP_SCREEN_OFFSET, y - screen.y},
                       {DLG_ATTR_RIGHT_SCREEN_OFFSET, screen.x + screen.width - dlg_int(dialog, DLG_ATTR_WIDTH) - x},
                       {DLG_ATTR_BOTTOM_SCREEN_OFFSET, screen.y + screen.height - dlg_int(dialog, DLG_ATTR_HEIGHT) - y}};
        // The offsets are worked out here, so the dialog receives them as well as the definition,
        // unlike the values in the table above.
        for (const auto& o : offsets) {
            dlg_put_int(dialog, o.attribute, o.value);
            remember_in(definition, o.attribute, o.value);
        }
    } else {
        // Position is not to be remembered: initial size and offsets go back to -1. The
        // coordinates take DLG_UNSET_POS instead, the marker this function tests for above.
        for (const int32_t attribute : {DLG_ATTR_INIT_WIDTH, DLG_ATTR_INIT_HEIGHT, DLG_ATTR_LEFT_SCREEN_OFFSET,
                                        DLG_ATTR_TOP_SCREEN_OFFSET, DLG_ATTR_RIGHT_SCREEN_OFFSET,
                                        DLG_ATTR_BOTTOM_SCREEN_OFFSET})
            dlg_put_int(dialog, attribute, -1);
        dlg_put_int(dialog, DLG_ATTR_X_POS, DLG_UNSET_POS);
        dlg_put_int(dialog, DLG_ATTR_Y_POS, DLG_UNSET_POS);
    }
    // This step has to follow the offsets. Those read the width and height, and a size already
    // reset to -1 would falsify the right and bottom distances.
    const int32_t sizes[] = {DLG_ATTR_WIDTH,          DLG_ATTR_HEIGHT,    DLG_ATTR_NATURAL_WIDTH,
                             DLG_ATTR_NATURAL_HEIGHT, DLG_ATTR_MIN_WIDTH, DLG_ATTR_MIN_HEIGHT};
    const bool remember_size = dlg_int(dialog, DLG_ATTR_REMEMBER_SIZE, 1) != 0;
    for (const int32_t attribute : sizes) {
        // Without RememberSize the stored sizes become -1, which dialog_manage reads on the next
        // manage as no remembered size, so the size is computed afresh.
        if (remember_size)
            remember_in(definition, attribute, dlg_int(dialog, attribute, -1));
        else
            dlg_put_int(dialog, attribute, -1);
    }
}

// Unmanages the menus of the dialog on top of the active menu stack.
void close_own_menus(db_handle dialog)
{
    // The top is read again after each pass, so the loop ends only if a pass takes an entry off
    // the stack or breaks out.
    for (db_handle top = _ui_top_active_menu(); top != DB_HANDLE_ERROR; top = _ui_top_active_menu()) {
        // A dead handle cannot be unmanaged or asked for its device, so it is reported and popped,
        // and the walk goes on with the entry below it.
        if (!dlg_live(top)) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Stale menu handle left on active menu stack", "unmanage_dialog");
            (void)_ui_pop_active_menu();
            continue;
        }
        // Stops at the first menu that belongs to another dialog. Menus of this dialog further
        // down, beneath that one, stay on the stack.
        if (krn_get_device(top) != dialog)
            break;
        (void)_ui_krn_unmanage(top);
        // Pops only when the unmanage left the same menu on top. An unconditional pop could remove
        // the next entry, which may belong to someone else.
        if (_ui_top_active_menu() == top)
            (void)_ui_pop_active_menu();
    }
}

} // namespace

// Applies the dialog's geometry through the platform's operations and tells the caller whether the
// size came out different, so that the caller can lay out the children again. Used by
// dialog_manage and by dialog_reposition. On failure it returns -1 with changed still 0.
int display_dialog(db_handle dialog, int first, int* changed)
{
    if (changed != nullptr)
        *changed = 0;
    const int32_t width = dlg_int(dialog, DLG_ATTR_WIDTH, -1);
    const int32_t height = dlg_int(dialog, DLG_ATTR_HEIGHT, -1);
    // Both natural sizes must be unset for this to hold. The answer is kept because the attributes
    // are filled just below, yet the end of the function must still know that they were
    // provisional.
    const bool natural_unset = dlg_int(dialog, DLG_ATTR_NATURAL_WIDTH, -1) == -1 &&
                               dlg_int(dialog, DLG_ATTR_NATURAL_HEIGHT, -1) == -1;
    if (natural_unset) {
        dlg_put_int(dialog, DLG_ATTR_NATURAL_WIDTH, width);
        dlg_put_int(dialog, DLG_ATTR_NATURAL_HEIGHT, height);
    }
    const ui_dialog_platform_ops* row = _ui_dialog_platform();
    // This first call passes 1, is made for an unmapped dialog too, and its result is ignored. The
    // second call below passes 0, is made for mapped dialogs only, and its failure ends the
    // display.
    if (row->apply_geometry != nullptr)
        (void)row->apply_geometry(dialog, 1);
    if (dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0) {
        // The placement uses the size read on entry and comes before the second apply_geometry, so
        // the dialog is displayed at its computed position.
        if (first != 0) {
            (void)dialog_position_pre_display(dialog, width, height);
            // Reads AutoFocus as it stands now. A dialog managed in minimized state has it
            // switched off by dialog_manage_method, so the mark is 0 for it.
            dlg_put_int(dialog, DLG_ATTR_PROG_FOCUS_CHANGE, dlg_int(dialog, DLG_ATTR_AUTO_FOCUS, 1) == 1 ? 1 : 0);
        }
        // The mark for a resize made by the program is left alone while a trail is playing.
        if (_ui_krn_trail_is_playing() == 0)
            dlg_put_int(dialog, DLG_ATTR_PROG_RESIZE, 1);
        if (row->apply_geometry != nullptr && row->apply_geometry(dialog, 0) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to manage dialog: %s", "display_dialog", dlg_name(dialog));
            return -1;
        }
    }
    const int32_t shown_width = dlg_int(dialog, DLG_ATTR_WIDTH, -1);
    const int32_t shown_height = dlg_int(dialog, DLG_ATTR_HEIGHT, -1);
    // Compares the size after the platform calls with the one read on entry. If 400x300 came back
    // as 380x300, changed is set and a provisional natural width of 400 is replaced by 380.
    if (shown_width != width || shown_height != height) {
        if (natural_unset) {
            dlg_put_int(dialog, DLG_ATTR_NATURAL_WIDTH, shown_width);
            dlg_put_int(dialog, DLG_ATTR_NATURAL_HEIGHT, shown_height);
        }
        if (changed != nullptr)
            *changed = 1;
    }
    return 0;
}

// Computes the sizes, lays out the children, displays the dialog and lays out again if the shown
// size differs. A failed layout or display makes the result -1 but does not stop the later steps.
// The caller passes in first whether the dialog is to be placed.
int dialog_manage(db_handle dialog, int first)
{
    static const char* const caller = "dialog_manage";
    if (!has_attr(dialog, DLG_ATTR_WIDTH) || !has_attr(dialog, DLG_ATTR_HEIGHT)) {
        uimsg_error(UIMSG_UI_INTERNAL, "unable to obtain initial dimensions of dialog <%s>", dlg_name(dialog));
        return -1;
    }
    // Read before anything else, because apply_character_counts below can raise the same two
    // attributes and the remembered size would be lost.
    int32_t remembered_width = dlg_int(dialog, DLG_ATTR_WIDTH, -1);
    int32_t remembered_height = dlg_int(dialog, DLG_ATTR_HEIGHT, -1);

    ui_rect natural = {0, 0, 0, 0};
    (void)_ui_krn_adjust_layout(dialog, 0, &natural, nullptr);
    // Has to run before the minimum and initial sizes are taken, since both are read from
    // attributes it may raise.
    apply_character_counts(dialog);
    ui_rect content = {0, 0, 0, 0};
    (void)_ui_adjust_dialog(dialog, 0, &content);

    ui_size minimum = dlg_outer_size(dialog, dlg_int(dialog, DLG_ATTR_MIN_WIDTH), dlg_int(dialog, DLG_ATTR_MIN_HEIGHT));
    (void)_ui_krn_set_min_size(dialog, minimum.width, minimum.height);
    // Taking the larger per axis keeps the initial size from falling below the minimum.
    ui_size initial = larger(minimum, dlg_outer_size(dialog, dlg_int(dialog, DLG_ATTR_WIDTH), dlg_int(dialog, DLG_ATTR_HEIGHT)));
    (void)_ui_krn_set_initial_size(dialog, initial.width, initial.height);
    // A dialog that is not collapsable gets its initial size as minimum. This comes before the
    // remembered size is judged, so with an initial size of 400x300 a remembered 350x300 is turned
    // down below.
    if (dlg_int(dialog, DLG_ATTR_COLLAPSABLE, 1) == 0) {
        minimum = initial;
        (void)_ui_krn_set_min_size(dialog, minimum.width, minimum.height);
    }

    // When one side is unset and the other is positive, the unset side is taken from the initial
    // size: -1x300 with an initial width of 400 becomes 400x300. A side of 0 is not filled in.
    if (remembered_width < 0 && remembered_height > 0)
        remembered_width = initial.width;
    if (remembered_height < 0 && remembered_width > 0)
        remembered_height = initial.height;
    bool remembered = false;
    if (remembered_width > 0 && remembered_height > 0) {
        // One side below the minimum rejects the whole pair. With a minimum of 200x100, a
        // remembered 150x300 is reported and the computed initial size stays.
        if (remembered_width < minimum.width || remembered_height < minimum.height) {
            uimsg_info(UIMSG_UI_INTERNAL, "%s - remembered size of dialog %s [%d,%d] less than min size [%d,%d]", caller,
                       dlg_name(dialog), remembered_width, remembered_height, minimum.width, minimum.height);
        } else {
            initial = {remembered_width, remembered_height};
            (void)_ui_krn_set_initial_size(dialog, initial.width, initial.height);
            remembered = true;
        }
    }

    db_handle child = DB_HANDLE_ERROR;
    ui_rect layout = {0, 0, initial.width, initial.height};
    int result = _ui_dialog_layout_at(dialog, &layout, 0, &child) == -1 ? -1 : 0;
    report_child_resize(child, "Unexpected child resize from component '%s'");

    // Set before the display, so the platform calls in display_dialog already see the dialog as
    // managed.
    dlg_put_int(dialog, DLG_ATTR_MANAGED, 1);
    int changed = 0;
    if (display_dialog(dialog, first, &changed) == -1)
        result = -1;
    // The platform may have given another size than asked for, so the size is read back. The
    // changed flag compares only with the size stored when display_dialog began; the second test
    // catches a remembered size that was laid out but not shown.
    const ui_size shown = {dlg_int(dialog, DLG_ATTR_WIDTH, -1), dlg_int(dialog, DLG_ATTR_HEIGHT, -1)};
    if (changed != 0 || (remembered && (shown.width != remembered_width || shown.height != remembered_height))) {
        layout = {0, 0, shown.width, shown.height};
        if (_ui_dialog_layout_at(dialog, &layout, 0, &child) == -1)
            result = -1;
        report_child_resize(child, "Unexpected child resize from component '%s'");
    }
    (void)_ui_krn_set_initial_size(dialog, shown.width, shown.height);
    // Applied at the end, when the kernel already holds the size really shown as the initial size.
    if (_ui_dialog_platform()->apply_min_size != nullptr)
        (void)_ui_dialog_platform()->apply_min_size(dialog);
    return result;
}

// Wraps dialog_manage. A first manage sets aside the minimized and maximized states, manages the
// dialog without them, then puts them back and settles the focus. A repeated manage skips all that
// and only computes, lays out and displays again.
int dialog_manage_method(db_handle dialog)
{
    const bool first = dlg_int(dialog, DLG_ATTR_MANAGED) == 0;
    bool was_minimized = false;
    bool was_maximized = false;
    bool had_auto_focus = false;
    if (first) {
        dlg_put_int(dialog, DLG_ATTR_DISPLAY_FLAGS, 5);
        // The state is cleared so that dialog_manage does not find it set, and is applied again
        // through _ui_krn_modify afterwards.
        if (dlg_int(dialog, DLG_ATTR_MINIMIZED) != 0) {
            dlg_put_int(dialog, DLG_ATTR_MINIMIZED, 0);
            was_minimized = true;
            // AutoFocus is suspended for a dialog that will end minimized, and only if it was on,
            // so that a dialog which had it off does not gain it later.
            if (dlg_int(dialog, DLG_ATTR_AUTO_FOCUS, 1) == 1) {
                dlg_put_int(dialog, DLG_ATTR_AUTO_FOCUS, 0);
                had_auto_focus = true;
            }
        }
        if (dlg_int(dialog, DLG_ATTR_MAXIMIZED) != 0) {
            dlg_put_int(dialog, DLG_ATTR_MAXIMIZED, 0);
            was_maximized = true;
        }
        (void)_ui_redraw_list_enable(dialog);
        (void)_ui_count_std_buttons(dialog);
    } else {
        // Cleared for the time of the repeated layouts; dialog_manage sets it again just before
        // the display.
        dlg_put_int(dialog, DLG_ATTR_MANAGED, 0);
    }
    const int result = dialog_manage(dialog, first ? 1 : 0);
    // The docking parent is told after dialog_manage, when the dialog's new size is settled.
    if (dlg_is_docked(dialog))
        (void)_ui_krn_child_resized(dlg_handle(dialog, DLG_ATTR_DOCKED_PARENT), dialog);
    if (!first)
        return result;
    // A dialog that had both states gets maximized first and minimized last. AutoFocus comes back
    // after that, and before initial_focus reads it.
    if (was_maximized)
        (void)_ui_krn_modify(dialog, DLG_ATTR_MAXIMIZED, 1);
    if (was_minimized) {
        (void)_ui_krn_modify(dialog, DLG_ATTR_MINIMIZED, 1);
        if (had_auto_focus)
            (void)_ui_krn_modify(dialog, DLG_ATTR_AUTO_FOCUS, 1);
    }
    initial_focus(dialog);
    if (dlg_int(dialog, DLG_ATTR_MAPPED, 1) != 0) {
        // While a trail plays, a focus held back is applied and the snap to the default button is
        // left out.
        if (_ui_krn_trail_is_playing() != 0) {
            if (dlg_int(dialog, DLG_ATTR_AUTO_FOCUS, 1) == 1)
                _ui_focus_apply_deferred();
        } else if (_ui_get_snap_to_default_button() != 0) {
            _ui_dialog_snap_to_default_button(dialog);
        }
    }
    // The counterpart is the unregister call in unmanage_dialog, which makes the pairing valid for
    // one managed period.
    if (void* palette = dlg_ptr(dialog, DLG_ATTR_PALETTE_ID))
        (void)_uicmd_palette_register_device(palette, dialog);
    return result;
}

// Undoes a manage in a fixed order: focus timer and help, open menus, frame, remembered geometry,
// then the managed flag, palette and parent. A failing hide makes the result -1, but the remaining
// steps still run.
int unmanage_dialog(db_handle dialog)
{
    // Taken before the hide and used for both steps that depend on it: a dialog that is not
    // realized has no frame to hide and no shown geometry worth remembering.
    const bool realized = _ui_krn_is_realized(dialog) == 1;
    _ui_krn_loop_focus_cancel_timer();
    (void)_ui_help_notify(dialog, UI_HELP_END);
    close_own_menus(dialog);
    int result = 0;
    if (realized) {
        const ui_dialog_platform_ops* row = _ui_dialog_platform();
        if (row->hide != nullptr && row->hide(dialog) == -1)
            result = -1;
        remember_geometry(dialog);
    }
    dlg_put_int(dialog, DLG_ATTR_MANAGED, 0);
    // A palette that does not know the dialog is no palette of it.
    if (void* palette = dlg_ptr(dialog, DLG_ATTR_PALETTE_ID); palette != nullptr &&
        _uicmd_palette_unregister_device(palette) != 0)
        (void)_ui_attr_modify_ptr(dialog, DLG_ATTR_PALETTE_ID, nullptr);
    // Cuts the link that the icon lookup in dlg_icons.cpp follows, so a lookup after this goes no
    // further up than this dialog.
    dlg_put_int(dialog, DLG_ATTR_PARENT, static_cast<int32_t>(DB_HANDLE_ERROR));
    return result;
}

// Places and displays a dialog anew without the size computation of dialog_manage. Children are
// laid out again only when the display changed the size.
int dialog_reposition(db_handle dialog)
{
    static const char* const caller = "dialog_reposition";
    // A dialog not on screen cannot be moved now. Its coordinates are set to the unset marker and
    // the call succeeds.
    if (dlg_int(dialog, DLG_ATTR_MAPPED, 1) == 0 || _ui_krn_is_realized(dialog) != 1) {
        for (const int32_t attribute : {DLG_ATTR_X_POS, DLG_ATTR_Y_POS, DLG_ATTR_X, DLG_ATTR_Y})
            dlg_put_int(dialog, attribute, DLG_UNSET_POS);
        return 0;
    }
    int changed = 0;
    // Passing 1 for first makes display_dialog run the placement step again, although the dialog
    // may have been managed before.
    if (display_dialog(dialog, 1, &changed) == -1) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error displaying dialog <%s>", caller, dlg_name(dialog));
        return -1;
    }
    if (!has_attr(dialog, DLG_ATTR_WIDTH) || !has_attr(dialog, DLG_ATTR_HEIGHT)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s - error getting size of dialog <%s>", caller, dlg_name(dialog));
        return -1;
    }
    if (changed != 0) {
        const ui_rect layout = {0, 0, dlg_int(dialog, DLG_ATTR_WIDTH), dlg_int(dialog, DLG_ATTR_HEIGHT)};
        db_handle child = DB_HANDLE_ERROR;
        if (_ui_dialog_layout_at(dialog, &layout, 0, &child) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error adjusting dialog <%s>", caller, dlg_name(dialog));
            return -1;
        }
        if (child != DB_HANDLE_ERROR)
            (void)dbg_err_crash("dialog_reposition", "Got an unexpected child_resize");
    }
    (void)_ui_krn_do_operation(dialog, DLG_OP_REDRAW_COMPONENT, nullptr);
    return 0;
}
