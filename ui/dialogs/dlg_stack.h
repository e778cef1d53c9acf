// The three process-wide lists of shown dialogs: the blocking-dialog stack
// (blocking dialogs in the order they were shown, the newest on top), the
// modeless record and the dialog z-order (every shown dialog, front-most
// first). Changing the stack stamps the dialogs its top blocks with the
// top's blocking id and tells each dialog whose blocked state changed;
// raising reorders the z-order under AutoRaise, AlwaysOnTop, AlwaysAbove
// and modal parents. Lists hold device handles; DB_HANDLE_ERROR is "none".
// The kernel reaches the dlg_ functions through its dialogs table under
// their toolkit names (_ui_blocking_dialog_top and the like).
// Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// The change _ui_dialog_update_blocking makes between its two snapshots.
enum DlgBlockingChange : int32_t {
    DLG_BLOCKING_PUSH = 0,
    DLG_BLOCKING_POP = 1,
};

// ---- The blocking-dialog stack -----------------------------------------------------
// The number of entries; the top through *top (none when empty; null only
// counts).
int32_t dlg_blocking_dialog_top(db_handle* top);
// The number of entries with a new copy of the stack, bottom first, that
// the caller frees with freemem (null when empty).
int32_t dlg_blocking_dialog_list(db_handle** copy);
// The number of entries; the entry under the top through *dialog (none
// when there are fewer than two).
int32_t _ui_blocking_dialog_below_top(db_handle* dialog);
// 1 when the dialog is on the stack, else 0.
[[nodiscard]] int dlg_dialog_is_blocking(db_handle dialog);
// Pushes the dialog and raises it when it has AutoRaise: the raise's count.
int32_t dlg_push_blocking(db_handle dialog);
// Pops the dialog (none: the top) and takes it out of the z-order: the
// entries left, -1 when the stack was never made.
int32_t dlg_pop_blocking(db_handle dialog);

// ---- The modeless record -----------------------------------------------------------
// Records the dialog (once) and raises it when it has AutoRaise: the
// raise's count.
int32_t dlg_push_modeless(db_handle dialog);
// Takes the dialog out of the z-order and of the record: the entries left,
// -1 when the record was never made.
int32_t dlg_remove_modeless(db_handle dialog);

// ---- Blocked states ------------------------------------------------------------------
// Runs the change around a snapshot of the blocked states; dialogs of the
// record and the stack whose state changed process the private
// blocked-state action at once. Push: minus the new id; pop: 0.
int32_t _ui_dialog_update_blocking(DlgBlockingChange change, db_handle dialog);
// 1 when the dialog's input is blocked, or it is modeless and the top of
// the stack blocks modeless dialogs of its style.
[[nodiscard]] int _ui_dialog_is_blocked(db_handle dialog);
// The dialog that keeps the dialog (none: the focus) from taking the
// focus, or none.
[[nodiscard]] db_handle dlg_dialog_blocker(db_handle dialog);
// The nearest dialog up the _Parent chain that is managed and Mapped.
[[nodiscard]] db_handle _ui_dialog_managed_parent(db_handle dialog);
// The shown dialog a dialog belongs to on the screen, which a window
// manager keeps it above: its managed parent; for an application-modal
// dialog without one, the front-most shown dialog when it comes (the one
// whose action opened it, which it blocks). DB_HANDLE_ERROR for none.
[[nodiscard]] db_handle _ui_dialog_screen_owner(db_handle dialog);

// ---- The dialog z-order ----------------------------------------------------------------
// Raises the dialog with its blocking children, modal parents and
// associates (raise set; or auto set and the dialog has AutoRaise); with
// both clear only takes the dialog out. The number of entries moved to the
// front; the list (not a copy) through *list when given.
int32_t _ui_dialog_raise_zorder(db_handle dialog, int raise, int automatic, const db_handle** list);
// Moves the dialogs AlwaysAbove the entry at index (and theirs) in front
// of the first count entries: how many moved.
int32_t _ui_dialog_raise_associates(int32_t index, int32_t count);
// Position + 1 of the dialog, 0 when absent; for none the length. The list
// (not a copy) through *list when given.
int32_t _ui_dialog_zorder_index(db_handle dialog, const db_handle** list);
// Raises the dialog and hands the frame windows to the platform layer in
// z-order, the active menus among them.
void _ui_dialog_restack(db_handle dialog);

// ---- Walks ----------------------------------------------------------------------------
using DlgEnumFn = int(db_handle device, intptr_t first, intptr_t second);
// Calls the function for every device of the kernel: 0, or -1 when it
// failed for any (each failure reported).
int _ui_enum_dialogs(DlgEnumFn* function, intptr_t first, intptr_t second);

// Empties the three lists and the id counter (the toolkit's end; tests).
void _ui_dialog_lists_reset();
