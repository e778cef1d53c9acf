// This module implements the Dialog's platform table: one row of ten
// operations per system-dependent row. Without graphics the dialog is only
// realized the superclass's way and activating it moves the keyboard focus
// inside it; the native row is the frame window's; rows no display fills
// do nothing.
#include <iterator>

#include "ui/dialogs/dlg_dialog.h"
#include "ui/dialogs/internal/dlg_frame_window.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_focus.h"
#include "ui/kernel/ui_init.h"

namespace {

int none_realize(db_handle dialog)
{
    return dlg_super_create_platform(krn_get_db_parent(dialog), dialog, dlg_name(dialog)) == -1 ? -1 : 0;
}

// Activation without a window: the dialog's own focus component, else its first.
int none_focus(db_handle dialog)
{
    db_handle focus = _ui_krn_get_device_focus(dialog);
    if (!dlg_live(focus) || _ui_krn_is_focusable(focus) != 1)
        focus = _ui_krn_get_first_focus(dialog);
    return dlg_live(focus) ? (_ui_krn_set_focus(focus) == -1 ? -1 : 0) : 0;
}

int none_do_operation(db_handle dialog, int32_t operation, void*)
{
    return operation == DLG_OP_ACTIVATE_DIALOG || operation == DLG_OP_ACTIVATE_APP ? none_focus(dialog) : 0;
}

const ui_dialog_platform_ops kNoGraphics = {
    .attribute_changed = nullptr,
    .realize = none_realize,
    .do_operation = none_do_operation,
    .apply_geometry = nullptr,
    .hide = nullptr,
    .unrealize = nullptr,
    .allow_event = nullptr,
    .apply_min_size = nullptr,
    .refresh_colors = nullptr,
    .set_focus = none_focus,
};

// Rows a display leaves empty: every operation does nothing.
const ui_dialog_platform_ops kNothing = {};

} // namespace

const ui_dialog_platform_ops* _ui_dialog_platform()
{
    // Indexed by the system-dependent row.
    static const ui_dialog_platform_ops* const rows[] = {&kNoGraphics, &kNothing, &kNothing, &kNothing,
                                                         dlg_native_platform_row()};
    const int32_t row = _ui_get_sysdep_row();
    return row >= 0 && row < static_cast<int32_t>(std::size(rows)) ? rows[row] : &kNothing;
}
