// This module implements the blocking-dialog stack, the modeless record and
// the dialog z-order with the blocked-state bookkeeping around them.
#include "ui/dialogs/dlg_stack.h"

#include <cstring>

#include "ui/database/db_handle.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/dialogs/internal/dlg_ids.h"
#include "ui/dialogs/internal/dlg_support.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_input.h"
#include "ui/kernel/krn_redraw.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/platform/plat_view.h"
#include "ui/platform/plat_wnd.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// A growable list of dialogs that remembers whether it was ever made.
struct dlg_list {
    db_handle* entries = nullptr; // xar of handles
    // A failed allocation leaves this false, so the next insertion tries again; the pop and remove
    // functions answer -1 while it is false.
    bool made = false;
};

dlg_list s_stack;    // blocking dialogs, top last
dlg_list s_modeless; // shown modeless dialogs
dlg_list s_zorder;   // shown dialogs, front-most first
// Ids count up from 1. A dialog blocked by the push of id 7 carries blocking level -7, and level 0
// means no blocking dialog has stamped it.
int32_t s_last_blocking_id = 0;

// The shared snapshot of blocked states; larger or nested needs take their own.
constexpr int32_t kScratchSize = 256;
uint8_t s_scratch[kScratchSize];
bool s_scratch_busy = false;

// Modal parent chains and blocking children are walked at most this deep,
// so that a cycle of _Parent values cannot hold the walk.
constexpr int32_t kMaxChain = 4096;

void make(dlg_list& list)
{
    if (!list.made) {
        list.entries = static_cast<db_handle*>(xar_alloc(0, sizeof(db_handle), 8));
        list.made = list.entries != nullptr;
    }
}

int32_t count_of(const dlg_list& list)
{
    return xar_count(&list.entries);
}

int32_t index_of(const dlg_list& list, db_handle dialog)
{
    const int32_t count = count_of(list);
    for (int32_t i = 0; i < count; ++i)
        if (list.entries[i] == dialog)
            return i;
    return -1;
}

void remove_at(dlg_list& list, int32_t index)
{
    xar_remove(&list.entries, index, 1, nullptr);
}

void insert_at(dlg_list& list, int32_t index, db_handle dialog)
{
    make(list);
    xar_insert(&list.entries, index, 1, &dialog);
}

// The target index counts after the removal: with A B C D, moving 3 to 0 gives D A B C, and moving
// 0 to 2 gives B C A D.
void move_to(dlg_list& list, int32_t from, int32_t to)
{
    const db_handle dialog = list.entries[from];
    remove_at(list, from);
    insert_at(list, to, dialog);
}

int32_t style_of(db_handle dialog)
{
    return dlg_int(dialog, DLG_ATTR_DIALOG_STYLE, UI_MENU_MODAL);
}

bool modeless_style(int32_t style)
{
    return style == UI_MODELESS || style == UI_MESSAGE_MODELESS || style == UI_MENU_MODELESS;
}

int32_t input_state(db_handle dialog)
{
    return _ui_dlg_can_get_user_input(dialog);
}

db_handle stack_top()
{
    const int32_t count = count_of(s_stack);
    return count > 0 ? s_stack.entries[count - 1] : DB_HANDLE_ERROR;
}

void set_level(db_handle dialog, int32_t level)
{
    if (dlg_live(dialog))
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_BLOCKING_LEVEL, level);
}

// Frees every dialog of the list stamped with the id.
void free_stamped(const dlg_list& list, int32_t id)
{
    const int32_t count = count_of(list);
    for (int32_t i = 0; i < count; ++i)
        if (dlg_live(list.entries[i]) && dlg_int(list.entries[i], DLG_ATTR_BLOCKING_LEVEL, 0) == -id)
            set_level(list.entries[i], 0);
}

int32_t run_change(DlgBlockingChange change, db_handle dialog)
{
    if (change == DLG_BLOCKING_PUSH) {
        // Wrapping to 1 keeps the id positive, so its negation cannot overflow and the result of a
        // push stays below 0, apart from the 0 of a pop.
        s_last_blocking_id = s_last_blocking_id == INT32_MAX ? 1 : s_last_blocking_id + 1;
        const int32_t id = s_last_blocking_id;
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_BLOCKING_ID, id);
        insert_at(s_stack, count_of(s_stack), dialog);
        return -id;
    }
    const int32_t at = index_of(s_stack, dialog);
    if (at < 0)
        return 0;
    remove_at(s_stack, at);
    const int32_t id = dlg_int(dialog, DLG_ATTR_BLOCKING_ID, 0);
    if (id > 0) {
        (void)_ui_attr_modify_int(dialog, DLG_ATTR_BLOCKING_ID, 0);
        free_stamped(s_modeless, id);
        free_stamped(s_stack, id);
    }
    return 0;
}

// After the change: each dialog still at its place whose state changed.
void tell_changed(const dlg_list& list, const db_handle* before, const uint8_t* states, int32_t count, int32_t result)
{
    // The actions run below can change the lists, so the current length is read on each turn.
    // After popping B from A B C, index 1 holds C where the snapshot has B, so it is passed over.
    for (int32_t i = 0; i < count && i < count_of(list); ++i) {
        const db_handle dialog = list.entries[i];
        if (dialog != before[i] || !dlg_live(dialog))
            continue;
        const int blocked = _ui_dialog_is_blocked(dialog);
        if (blocked == states[i])
            continue;
        // Only a push gives a negative result. A dialog that was already blocked keeps its older
        // stamp, so popping the newer dialog does not free it. The stamp goes on before the action
        // is processed.
        if (result < 0 && states[i] == 0)
            set_level(dialog, result);
        (void)_ui_krn_process_action(dialog, DLG_ACTION_BLOCKED_STATE);
    }
}

bool has_flag(db_handle dialog, int32_t attribute)
{
    return dlg_live(dialog) && dlg_int(dialog, attribute, 0) != 0;
}

db_handle associate_of(db_handle dialog)
{
    return dlg_handle(dialog, DLG_ATTR_ASSOCIATE);
}

// The deepest blocking dialog shown over the dialog.
db_handle deepest_blocking_child(db_handle dialog)
{
    // The search starts at the newest entry, so the latest child wins on each level. With A, B
    // over A and C over B on the stack, A leads to B and then to C.
    for (int32_t depth = 0; depth < kMaxChain; ++depth) {
        db_handle child = DB_HANDLE_ERROR;
        for (int32_t i = count_of(s_stack) - 1; i >= 0; --i) {
            const db_handle entry = s_stack.entries[i];
            if (entry != dialog && _ui_dialog_managed_parent(entry) == dialog) {
                child = entry;
                break;
            }
        }
        if (child == DB_HANDLE_ERROR)
            break;
        dialog = child;
    }
    return dialog;
}

// Keeps the AlwaysOnTop block in front of the group of g entries.
int32_t keep_on_top(int32_t g)
{
    // The first g entries are the group just raised. t becomes the back-most AlwaysOnTop entry
    // behind them; without one the group stays in front.
    int32_t t = -1;
    for (int32_t i = count_of(s_zorder) - 1; i >= g; --i)
        if (has_flag(s_zorder.entries[i], DLG_ATTR_ALWAYS_ON_TOP)) {
            t = i;
            break;
        }
    if (t < 0)
        return g;
    // p is the place behind the last group entry that stays ahead of the block: AlwaysOnTop,
    // application-modal, working, or with a managed AlwaysOnTop associate. With no such entry it
    // is the very front.
    int32_t p = 0;
    for (int32_t i = g - 1; i >= 0; --i) {
        const db_handle entry = s_zorder.entries[i];
        const int32_t style = style_of(entry);
        const db_handle associate = associate_of(entry);
        if (has_flag(entry, DLG_ATTR_ALWAYS_ON_TOP) || style == UI_APPLICATION_MODAL || style == UI_WORKING ||
            (dlg_live(associate) && _ui_krn_is_managed(associate) == 1 && has_flag(associate, DLG_ATTR_ALWAYS_ON_TOP))) {
            p = i + 1;
            break;
        }
    }
    // Taking the entry at t each time moves the whole run from g to t and keeps its order, because
    // each insertion ahead shifts the next entry into t. With R1 R2 X T Y, g 2, t 3 and p 0, the
    // moves give T R1 R2 X Y, then X T R1 R2 Y, and the answer is 4.
    for (int32_t moved = 0; moved < t - g + 1; ++moved) {
        const db_handle entry = s_zorder.entries[t];
        // An unstamped modeless message goes ahead even of the group entries that p protects; p
        // grows by one because they shift back.
        if (p > 0 && style_of(entry) == UI_MESSAGE_MODELESS && dlg_int(entry, DLG_ATTR_BLOCKING_LEVEL, 0) == 0) {
            move_to(s_zorder, t, 0);
            ++p;
        } else {
            move_to(s_zorder, t, p);
        }
    }
    return t + 1;
}

// The window a component's main view lives in, null when it has none.
ui_window* window_of(db_handle component)
{
    const auto* parts = static_cast<const ui_class_parts*>(dlg_ptr(component, DLG_ATTR_CLASS_PARTS));
    return parts != nullptr && parts->main_view != nullptr ? _ui_view_root_window(static_cast<ui_view*>(parts->main_view))
                                                           : nullptr;
}

} // namespace

int32_t dlg_blocking_dialog_top(db_handle* top)
{
    if (top != nullptr)
        *top = stack_top();
    return count_of(s_stack);
}

int32_t dlg_blocking_dialog_list(db_handle** copy)
{
    const int32_t count = count_of(s_stack);
    *copy = nullptr;
    if (count > 0) {
        *copy = static_cast<db_handle*>(getmem(sizeof(db_handle) * static_cast<size_t>(count)));
        std::memcpy(*copy, s_stack.entries, sizeof(db_handle) * static_cast<size_t>(count));
    }
    return count;
}

int32_t _ui_blocking_dialog_below_top(db_handle* dialog)
{
    const int32_t count = count_of(s_stack);
    *dialog = count >= 2 ? s_stack.entries[count - 2] : DB_HANDLE_ERROR;
    return count;
}

int dlg_dialog_is_blocking(db_handle dialog)
{
    return index_of(s_stack, dialog) >= 0 ? 1 : 0;
}

int32_t dlg_push_blocking(db_handle dialog)
{
    make(s_stack);
    set_level(dialog, 0);
    (void)_ui_dialog_update_blocking(DLG_BLOCKING_PUSH, dialog);
    // The raise answers 0 and inserts nothing when the dialog it settles on has blocked input or
    // AutoRaise off.
    return _ui_dialog_raise_zorder(dialog, 0, 1, nullptr);
}

int32_t dlg_pop_blocking(db_handle dialog)
{
    if (!s_stack.made)
        return -1;
    if (dialog == DB_HANDLE_ERROR)
        dialog = stack_top();
    if (dialog != DB_HANDLE_ERROR) {
        (void)_ui_dialog_raise_zorder(dialog, 0, 0, nullptr);
        set_level(dialog, 0);
        (void)_ui_dialog_update_blocking(DLG_BLOCKING_POP, dialog);
    }
    return count_of(s_stack);
}

int32_t dlg_push_modeless(db_handle dialog)
{
    make(s_modeless);
    // Showing a recorded dialog again adds no second entry and keeps its blocking level, so a
    // stamped dialog stays stamped; the raise is tried either way.
    if (index_of(s_modeless, dialog) < 0) {
        insert_at(s_modeless, count_of(s_modeless), dialog);
        set_level(dialog, 0);
    }
    return _ui_dialog_raise_zorder(dialog, 0, 1, nullptr);
}

int32_t dlg_remove_modeless(db_handle dialog)
{
    if (!s_modeless.made)
        return -1;
    (void)_ui_dialog_raise_zorder(dialog, 0, 0, nullptr);
    const int32_t at = index_of(s_modeless, dialog);
    if (at >= 0) {
        remove_at(s_modeless, at);
        set_level(dialog, 0);
    }
    return count_of(s_modeless);
}

int32_t _ui_dialog_update_blocking(DlgBlockingChange change, db_handle dialog)
{
    // Both counts are fixed before the change, since they also split the snapshot: with 2 modeless
    // and 3 stacked dialogs, the record takes places 0 and 1 and the stack 2 to 4.
    const int32_t modeless = count_of(s_modeless);
    const int32_t stacked = count_of(s_stack);
    const int32_t total = modeless + stacked;
    // Handles and states of the record, then of the stack.
    const bool shared = !s_scratch_busy && total <= kScratchSize;
    // An action run after the change may push or pop another dialog and come back here, so a
    // nested call takes its own states instead of overwriting the shared ones. The extra byte
    // keeps the size above 0 when both lists are empty.
    uint8_t* states = shared ? s_scratch : static_cast<uint8_t*>(getmem(static_cast<size_t>(total) + 1));
    auto* before = static_cast<db_handle*>(getmem(sizeof(db_handle) * (static_cast<size_t>(total) + 1)));
    if (shared)
        s_scratch_busy = true;
    for (int32_t i = 0; i < modeless; ++i) {
        before[i] = s_modeless.entries[i];
        states[i] = static_cast<uint8_t>(dlg_live(before[i]) && _ui_dialog_is_blocked(before[i]) == 1);
    }
    for (int32_t i = 0; i < stacked; ++i) {
        before[modeless + i] = s_stack.entries[i];
        states[modeless + i] = static_cast<uint8_t>(dlg_live(before[modeless + i]) && _ui_dialog_is_blocked(before[modeless + i]) == 1);
    }
    const int32_t result = run_change(change, dialog);
    tell_changed(s_modeless, before, states, modeless, result);
    tell_changed(s_stack, before + modeless, states + modeless, stacked, result);
    freemem(before);
    if (shared)
        s_scratch_busy = false;
    else
        freemem(states);
    return result;
}

int _ui_dialog_is_blocked(db_handle dialog)
{
    if (input_state(dialog) == UI_INPUT_BLOCKED)
        return 1;
    const int32_t style = style_of(dialog);
    const db_handle top = stack_top();
    // From here on only modeless dialogs can be blocked, and only by the top of the stack; for the
    // other styles the input state has already decided.
    if (!modeless_style(style) || !dlg_live(top))
        return 0;
    const int32_t top_style = style_of(top);
    // A working dialog on top blocks all three modeless styles, an application-modal one spares
    // UI_MESSAGE_MODELESS, and other styles on top block none of them.
    return top_style == UI_WORKING || (top_style == UI_APPLICATION_MODAL && style != UI_MESSAGE_MODELESS) ? 1 : 0;
}

db_handle dlg_dialog_blocker(db_handle dialog)
{
    db_handle focus = _ui_get_focus_device();
    if (dialog == DB_HANDLE_ERROR) {
        if (dlg_live(focus) && input_state(focus) == UI_INPUT_ALLOWED)
            return focus;
        const db_handle top = stack_top();
        const int32_t style = dlg_live(top) ? style_of(top) : -1;
        return style == UI_APPLICATION_MODAL || style == UI_WORKING ? top : DB_HANDLE_ERROR;
    }
    // A focus device that is gone or takes no input cannot block. The top of the stack then stands
    // in for it, unless the dialog itself takes input or the stack is empty.
    if (!dlg_live(focus) || input_state(focus) != UI_INPUT_ALLOWED) {
        if (input_state(dialog) == UI_INPUT_ALLOWED || count_of(s_stack) == 0)
            return DB_HANDLE_ERROR;
        focus = stack_top();
    }
    if (focus == dialog)
        return DB_HANDLE_ERROR;
    db_handle visited[64];
    int32_t seen = 0;
    for (db_handle at = dialog; dlg_live(at) && seen < kMaxChain;) {
        if (at == focus)
            return DB_HANDLE_ERROR;
        // Meeting a handle twice means the _Parent values form a cycle that the focus is not in,
        // so the focus blocks. Only the first 64 handles are remembered; a cycle beyond them runs
        // until kMaxChain with the same answer.
        for (int32_t i = 0; i < seen && i < 64; ++i)
            if (visited[i] == at)
                return focus;
        if (seen < 64)
            visited[seen] = at;
        ++seen;
        at = dlg_handle(at, DLG_ATTR_PARENT);
    }
    return focus;
}

db_handle _ui_dialog_managed_parent(db_handle dialog)
{
    if (!dlg_live(dialog))
        return DB_HANDLE_ERROR;
    db_handle at = dialog;
    for (int32_t depth = 0; depth < kMaxChain; ++depth) {
        const db_handle parent = dlg_handle(at, DLG_ATTR_PARENT);
        if (parent == at || !dlg_live(parent))
            return DB_HANDLE_ERROR;
        // A parent that is unmanaged or unmapped is climbed past, so a dialog under a hidden one
        // gets its nearest shown ancestor.
        if (_ui_krn_is_managed(parent) == 1 && dlg_int(parent, DLG_ATTR_MAPPED, 0) != 0)
            return parent;
        at = parent;
    }
    return DB_HANDLE_ERROR;
}

db_handle _ui_dialog_screen_owner(db_handle dialog)
{
    const db_handle parent = _ui_dialog_managed_parent(dialog);
    if (parent != DB_HANDLE_ERROR || !dlg_live(dialog) || style_of(dialog) != UI_APPLICATION_MODAL)
        return parent;
    for (int32_t i = 0; i < count_of(s_zorder); ++i) {
        const db_handle entry = s_zorder.entries[i];
        if (entry != dialog && dlg_live(entry) && _ui_krn_is_managed(entry) == 1 &&
            dlg_int(entry, DLG_ATTR_MAPPED, 0) != 0)
            return entry;
    }
    return DB_HANDLE_ERROR;
}

int32_t _ui_dialog_raise_zorder(db_handle dialog, int raise, int automatic, const db_handle** list)
{
    // Set here for the early returns, and again at the end because insertions may move the array.
    // The pointer holds only until the z-order next changes.
    if (list != nullptr)
        *list = s_zorder.entries;
    if (!dlg_live(dialog))
        return 0;
    // A dialog shown over this one is raised in its place, so the dialog
    // whose input decides is the deepest blocking child; taking a dialog
    // out takes out that dialog itself.
    db_handle at = raise != 0 || automatic != 0 ? deepest_blocking_child(dialog) : dialog;
    dialog = at;
    if (raise != 0) {
        if (input_state(dialog) == UI_INPUT_BLOCKED)
            return 0;
    } else if (automatic != 0) {
        if (dlg_int(dialog, DLG_ATTR_AUTO_RAISE, 1) == 0 || input_state(dialog) == UI_INPUT_BLOCKED)
            return 0;
        raise = 1;
    }
    make(s_zorder);
    int32_t k = 0;
    // Collects the dialog and its modal parents at the front, the outermost parent first. Each
    // leaves its old place before it is inserted, so it does not end up in the list twice.
    for (int32_t depth = 0; at != DB_HANDLE_ERROR && depth < kMaxChain; ++depth) {
        const int32_t position = index_of(s_zorder, at);
        if (position >= 0 && position < k)
            break; // already in the group: a cycle of parents
        if (position >= k)
            remove_at(s_zorder, position);
        if (raise == 0)
            break;
        insert_at(s_zorder, 0, at);
        ++k;
        const int32_t style = style_of(at);
        if (style != UI_MENU_MODAL && style != UI_PARENT_MODAL)
            break;
        at = _ui_dialog_managed_parent(at);
    }
    int32_t g = k;
    // Turns the group round so that the dialog ends in front of its parents, and puts the
    // associates of each ahead of it. r is the index of the next untreated entry. From P C, with X
    // above P and Y above C, the list becomes X P C, then C X P, then Y C X P, while g goes 2, 3,
    // 4.
    for (int32_t r = 0, n = 0; n < k; ++n) {
        if (r > 0)
            move_to(s_zorder, r, 0);
        const int32_t moved = _ui_dialog_raise_associates(0, g);
        g += moved;
        r += moved + 1;
    }
    const int32_t answer = keep_on_top(g);
    if (list != nullptr)
        *list = s_zorder.entries;
    return answer;
}

int32_t _ui_dialog_raise_associates(int32_t index, int32_t count)
{
    if (index < 0 || index >= count_of(s_zorder))
        return 0;
    const db_handle target = s_zorder.entries[index];
    db_handle* moved = nullptr;
    int32_t g = count;
    // Scanning from the back keeps the associates in their order. With T A Z B and count 1, where
    // A and B belong to T, the steps are B T A Z and A B T Z, and 2 have moved.
    for (int32_t j = count_of(s_zorder) - 1; j >= g;) {
        const db_handle entry = s_zorder.entries[j];
        if (entry != target && associate_of(entry) == target) {
            move_to(s_zorder, j, 0);
            xar_alloc_or_append(&moved, 1, sizeof(db_handle), 8, &entry);
            ++g; // the entry now at j came from j - 1
        } else {
            --j;
        }
    }
    int32_t total = xar_count(&moved);
    // Handles are kept because every move shifts the indexes. Each nested call gets the grown g,
    // so an entry already moved is not moved again and a cycle of associates ends.
    for (int32_t i = 0; i < xar_count(&moved); ++i) {
        const int32_t more = _ui_dialog_raise_associates(index_of(s_zorder, moved[i]), g);
        g += more;
        total += more;
    }
    xar_free(&moved);
    return total;
}

int32_t _ui_dialog_zorder_index(db_handle dialog, const db_handle** list)
{
    if (list != nullptr)
        *list = s_zorder.entries;
    if (dialog == DB_HANDLE_ERROR)
        return count_of(s_zorder);
    return index_of(s_zorder, dialog) + 1;
}

void _ui_dialog_restack(db_handle dialog)
{
    int32_t n = _ui_dialog_raise_zorder(dialog, 1, 0, nullptr);
    // When nothing was raised, n becomes the number of dialogs in front of this one: the third in
    // the z-order gives 2. The front-most gives 0 and an absent one -1, and both end here.
    if (n == 0)
        n = _ui_dialog_zorder_index(dialog, nullptr) - 1;
    if (n <= 0)
        return;
    const db_handle* menus = nullptr;
    const int32_t menu_count = _ui_get_active_menus(&menus);
    const db_handle first_menu_device = menu_count > 0 && menus != nullptr ? krn_get_device(menus[0]) : DB_HANDLE_ERROR;
    ui_window** windows = nullptr;
    bool menus_placed = menu_count <= 0;
    for (int32_t i = 0; i < n && i < count_of(s_zorder); ++i) {
        const db_handle entry = s_zorder.entries[i];
        // The menus go in just ahead of the first dialog that is not AlwaysAboveMenus, or of the
        // first menu's own device. If the entries walked hold neither, the menus are left out of
        // the restack.
        if (!menus_placed && (!has_flag(entry, DLG_ATTR_ALWAYS_ABOVE_MENUS) || entry == first_menu_device)) {
            // The newest menu in front.
            for (int32_t m = menu_count - 1; m >= 0; --m)
                if (ui_window* window = window_of(menus[m]))
                    xar_alloc_or_append(&windows, 1, sizeof(ui_window*), 8, &window);
            menus_placed = true;
        }
        // Tested after the menus, so a docked or contained dialog still fixes their place although
        // its own window is left out.
        if (dlg_live(dlg_handle(entry, DLG_ATTR_DOCKED_PARENT)) || dlg_ptr(entry, DLG_ATTR_CONTAINER) != nullptr)
            continue;
        if (ui_window* window = window_of(entry))
            xar_alloc_or_append(&windows, 1, sizeof(ui_window*), 8, &window);
    }
    // At the top: without a reference, "below" 0 would put the front of the
    // z-order beneath every other window (without a window manager a box
    // shown from a dialog then opens behind it).
    if (xar_count(&windows) > 0)
        _ui_window_restack(windows, xar_count(&windows), 1, nullptr);
    xar_free(&windows);
}

int _ui_enum_dialogs(DlgEnumFn* function, intptr_t first, intptr_t second)
{
    int result = 0;
    for (db_handle device = _ui_krn_first_device(); device != DB_HANDLE_ERROR;) {
        // The function may destroy the device.
        const db_handle next = _ui_krn_next_device(device);
        if (function(device, first, second) != 0) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - error performing function on device: %s", "_ui_enum_dialogs",
                        dlg_name(device));
            // A failure is remembered but does not end the walk, so later devices still get the
            // call.
            result = -1;
        }
        device = next;
    }
    return result;
}

void _ui_dialog_lists_reset()
{
    xar_free(&s_stack.entries);
    xar_free(&s_modeless.entries);
    xar_free(&s_zorder.entries);
    // This also clears made, so the next push makes a new array and a pop before it answers -1.
    s_stack = {};
    s_modeless = {};
    s_zorder = {};
    s_last_blocking_id = 0;
}
