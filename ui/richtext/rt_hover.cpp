// This module implements link hover over rich text: the registry of the
// documents drawn since the last hover cycle began, the box under the
// pointer, link identities, and the HTML actions fired on components. One
// pointer, one process-wide state, main thread only.
#include <cstdio>
#include <cstring>

#include "ui/database/db_handle.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_input.h"
#include "ui/loop/loop_dispatch.h"
#include "ui/loop/loop_help.h"
#include "ui/loop/loop_popup.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

constexpr int32_t REGISTRY_GROWTH = 8;
// Pointer position meaning "not over anything"; _ui_html_hover_hit skips its search when x has
// this value.
constexpr int32_t NOWHERE = -0x8000;
// The attribute that carries the link identity to the application.
constexpr int32_t ATTR_HTML_ID = 557;

struct Registered {
    rt_box* document;
    // Compared with the pointer after s_origin_x and s_origin_y have been subtracted, so it is
    // relative to the origin given to _ui_html_hover_begin.
    ui_rect clip;
    int32_t released; // freed by its owner: freed here when the next cycle begins
    ui_point origin;  // where the document's own origin was drawn
};

Registered* s_registry = nullptr; // xar
// True from _ui_html_hover_begin to _ui_html_hover_update; documents drawn outside that span are
// not registered.
bool s_recording = false;
int32_t s_origin_x = 0;
int32_t s_origin_y = 0;
// Null, a box inside a registered document, or &s_empty_box. It is borrowed, so it has to be
// cleared before the document holding it is freed.
rt_box* s_hovered = nullptr;
db_handle s_component = 0;
int32_t s_pointer_x = NOWHERE;
int32_t s_pointer_y = NOWHERE;
// Owned copies of the identity and handler of the box hovered before, kept so that leaving a link
// can still be reported once its box is gone.
char* s_saved_id = nullptr;
char* s_saved_handler = nullptr;
// The tooltip text and popup menu name handed on: the help and the popup
// keep the pointers, so they are copies that outlive the boxes.
char16_t* s_tooltip = nullptr;
char* s_popup_menu = nullptr;
// Help notifications: the tooltip appeared, or went.
constexpr int32_t HELP_TOOLTIP_SHOWN = 3;
constexpr int32_t HELP_TOOLTIP_GONE = 2;
// Stands for "over no document" once something was hovered.
rt_box s_empty_box{};

char* copy_text(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(getmem(length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Unlike copy_text this needs a non-null text; hover_show checks the title first.
char16_t* copy_wide(const char16_t* text)
{
    const size_t length = static_cast<size_t>(rt_text_length(text));
    auto* copy = static_cast<char16_t*>(getmem((length + 1) * sizeof(char16_t)));
    if (copy != nullptr) {
        std::memcpy(copy, text, length * sizeof(char16_t));
        copy[length] = 0;
    }
    return copy;
}

// The box's tooltip and popup menu choice shown, or with no box both
// cleared (the component told when a tooltip went).
void hover_show(db_handle component, const rt_box* box)
{
    // The component is remembered across calls and may have gone meanwhile, so it is notified only
    // while its handle is still valid.
    const bool live = component != 0 && db_is_key_handle(component) != 0;
    if (box != nullptr) {
        if (box->title != nullptr && box->title[0] != 0) {
            // The new copy is handed over before the old one is freed, so the help never holds a
            // pointer to freed memory. The menu name below follows the same order.
            char16_t* shown = copy_wide(box->title);
            (void)_ui_help_set_tooltip_text(shown);
            freemem(s_tooltip);
            s_tooltip = shown;
            if (live)
                (void)_ui_help_notify(component, HELP_TOOLTIP_SHOWN);
        }
        if (box->oncontextmenu != nullptr && box->oncontextmenu[0] != '\0') {
            char* menu = copy_text(box->oncontextmenu);
            (void)_ui_krn_set_popup_menu_name(menu);
            freemem(s_popup_menu);
            s_popup_menu = menu;
        }
        return;
    }
    // Both pointers are withdrawn from their users before the copies behind them are freed.
    const char16_t* previous = _ui_help_set_tooltip_text(nullptr);
    if (previous != nullptr && live)
        (void)_ui_help_notify(component, HELP_TOOLTIP_GONE);
    (void)_ui_krn_set_popup_menu_name(nullptr);
    freemem(s_tooltip);
    freemem(s_popup_menu);
    s_tooltip = nullptr;
    s_popup_menu = nullptr;
}

// The previous_id and previous_handler handed out by _ui_html_hover_hit point at these copies and
// become invalid here.
void forget_saved()
{
    freemem(s_saved_id);
    freemem(s_saved_handler);
    s_saved_id = nullptr;
    s_saved_handler = nullptr;
}

void save_hovered()
{
    forget_saved();
    if (s_hovered == nullptr)
        return;
    s_saved_id = copy_text(_ui_html_link_id(s_hovered));
    s_saved_handler = copy_text(s_hovered->onmousemove);
}

// Null and the empty string both mean "no link" and compare equal.
bool same(const char* a, const char* b)
{
    const bool a_empty = a == nullptr || a[0] == '\0';
    const bool b_empty = b == nullptr || b[0] == '\0';
    if (a_empty || b_empty)
        return a_empty == b_empty;
    return std::strcmp(a, b) == 0;
}

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14.
bool contains(const ui_rect& rect, int32_t x, int32_t y)
{
    return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

} // namespace

// A box's own id comes first. A box with only a tooltip or a popup menu gets one made from its
// serial, such as "::12", and a box with none of these has no identity.
const char* _ui_html_link_id(const rt_box* box)
{
    // Three buffers used in turn keep the last three made-up identities readable at once; a fourth
    // overwrites the oldest. Longer use needs a copy.
    static char s_buffers[3][16];
    static int s_next = 0;
    if (box == nullptr)
        return nullptr;
    if (box->id != nullptr && box->id[0] != '\0')
        return box->id;
    const bool titled = box->title != nullptr && box->title[0] != 0;
    const bool menu = box->oncontextmenu != nullptr && box->oncontextmenu[0] != '\0';
    if (!titled && !menu)
        return nullptr;
    char* buffer = s_buffers[s_next];
    s_next = (s_next + 1) % 3;
    snprintf(buffer, sizeof s_buffers[0], "::%d", box->serial);
    return buffer;
}

// Only the document pointer is kept, while the clip is copied. An owner done with the document
// must therefore go through _ui_html_hover_release.
void _ui_html_hover_register(rt_box* document, const ui_rect* clip, ui_point origin)
{
    if (!s_recording)
        return;
    const Registered entry{document, *clip, 0, origin};
    (void)rt_xar_append(&s_registry, 1, sizeof entry, REGISTRY_GROWTH, &entry);
}

// Returns 1 when the registry takes over the freeing, which then happens in the next
// _ui_html_hover_begin. With 0 the document was not waiting in the registry and stays the
// caller's.
int _ui_html_hover_release(rt_box* document)
{
    for (int32_t i = 0; i < xar_count(&s_registry); ++i) {
        if (s_registry[i].document == document && s_registry[i].released == 0) {
            s_registry[i].released = 1;
            if (s_hovered != nullptr && s_hovered != &s_empty_box) {
                // The hovered box may belong to the document: only its
                // identity is kept.
                save_hovered();
                s_hovered = nullptr;
            }
            return 1;
        }
    }
    return 0;
}

void _ui_html_hover_begin(int32_t origin_x, int32_t origin_y)
{
    // The hovered box is still read here for its identity, so this has to come before the loop
    // below frees the documents.
    if (s_hovered != nullptr) {
        hover_show(s_component, nullptr);
        save_hovered();
        s_hovered = nullptr;
    } else {
        // With nothing hovered the remembered component is dropped too, so the next
        // _ui_html_hover_update does no search.
        s_component = 0;
        s_pointer_x = NOWHERE;
        s_pointer_y = NOWHERE;
    }
    // Only documents marked released are freed; the others are merely forgotten and stay with
    // their owners.
    for (int32_t i = 0; i < xar_count(&s_registry); ++i) {
        if (s_registry[i].released != 0)
            _ui_html_box_free(s_registry[i].document, 0);
    }
    xar_free(&s_registry);
    s_origin_x = origin_x;
    s_origin_y = origin_y;
    s_recording = true;
}

// Ends the recording and repeats the search at the last pointer position, so the tooltip and menu
// match the newly drawn documents though the pointer has not moved.
void _ui_html_hover_update()
{
    s_recording = false;
    if (s_component != 0 && db_is_key_handle(s_component) != 0) {
        const char* previous_id = nullptr;
        const char* previous_handler = nullptr;
        const rt_box* box = _ui_html_hover_hit(s_component, s_pointer_x, s_pointer_y, &previous_id, &previous_handler);
        hover_show(s_component, box != &s_empty_box ? box : nullptr);
    }
}

// Returns the box found, null, or &s_empty_box, which callers must turn into "no box". Component
// and position are remembered for _ui_html_hover_update.
rt_box* _ui_html_hover_hit(db_handle component, int32_t x, int32_t y, const char** previous_id,
                           const char** previous_handler)
{
    s_component = component;
    s_pointer_x = x;
    s_pointer_y = y;
    const int32_t px = x - s_origin_x;
    const int32_t py = y - s_origin_y;
    rt_box* box = nullptr;
    bool in_document = false;
    // A document its owner freed after drawing it (as every component
    // does) is only marked released: it lives, and is found, until the
    // next cycle begins.
    for (int32_t i = xar_count(&s_registry) - 1; i >= 0 && x != NOWHERE; --i) {
        // The search runs backwards, so where clips overlap the document registered last wins,
        // even if it has no box at that point.
        const Registered& entry = s_registry[i];
        if (contains(entry.clip, px, py)) {
            // Two shifts lead to document coordinates: pointer x 120 with cycle origin 20 gives px
            // 100, and a document drawn at 30 is asked for 70.
            box = _ui_html_box_at_point(entry.document, px - entry.origin.x, py - entry.origin.y);
            in_document = true;
            break;
        }
    }
    if (!in_document)
        box = s_hovered != nullptr || s_saved_id != nullptr ? &s_empty_box : nullptr;
    // On the same box the saved identity becomes the box's own, so _ui_html_pointer_event sees no
    // change of link.
    if (box != nullptr && box == s_hovered) {
        forget_saved();
        s_saved_id = copy_text(_ui_html_link_id(box));
        s_saved_handler = copy_text(box->onmousemove);
    } else {
        // If a redraw or release has already cleared s_hovered, the copies saved at that time stay
        // and are reported as the previous link.
        if (s_hovered != nullptr)
            save_hovered();
        s_hovered = box;
    }
    *previous_id = s_saved_id;
    *previous_handler = s_saved_handler;
    return box;
}

// Returns 1 only if the action was set on the component and firing it returned 0. The attributes
// are written before firing, so a callback can read which link it concerns.
int _ui_html_fire_link_action(db_handle component, int32_t action, const char* identity, const char* handler,
                              int32_t callback_required)
{
    if (handler == nullptr || handler[0] == '\0')
        return 0;
    // With callback_required the call ends here when the action is not set, before any attribute
    // is changed.
    if (callback_required != 0 && _ui_krn_action_is_set(component, action) == 0)
        return 0;
    if (_ui_dialog_accepts_input(component) == 0)
        return 0;
    (void)_ui_attr_modify_str(component, ATTR_HTML_ID, identity != nullptr ? identity : "");
    if (_ui_krn_has_attr(component, UI_ATTR_HTML_ACTION) != 0)
        (void)_ui_attr_modify_str(component, UI_ATTR_HTML_ACTION, handler);
    // The answer says whether the application heard the link: a press it
    // heard is the link's, and the component does nothing more with it.
    const bool heard = _ui_krn_action_is_set(component, action) == 1;
    if (_ui_krn_fire_action_flag(component, action, 1) != 0)
        return 0;
    return heard ? 1 : 0;
}

int _ui_html_pointer_event(db_handle component, int32_t action, int32_t x, int32_t y)
{
    const char* previous_id = nullptr;
    const char* previous_handler = nullptr;
    rt_box* box = nullptr;
    switch (action) {
    case UI_ACTION_MOVE:
    case UI_ACTION_L_BUTTON_ARM:
    case UI_ACTION_R_BUTTON_ARM:
        box = _ui_html_hover_hit(component, x, y, &previous_id, &previous_handler);
        break;
    case UI_ACTION_ENTER:
        // No document is registered between these two calls, so the old registry is emptied and
        // the search finds nothing. What remains is the saved identity, whose link then gets its
        // exit action below.
        _ui_html_hover_begin(0, 0);
        _ui_html_hover_update();
        previous_id = s_saved_id;
        previous_handler = s_saved_handler;
        break;
    // NOWHERE matches no document, so the box left behind is delivered as the previous link.
    case UI_ACTION_EXIT:
        (void)_ui_html_hover_hit(component, NOWHERE, NOWHERE, &previous_id, &previous_handler);
        break;
    default:
        previous_id = s_saved_id;
        previous_handler = s_saved_handler;
        break;
    }
    if (box == &s_empty_box)
        box = nullptr;
    const char* identity = box != nullptr ? _ui_html_link_id(box) : nullptr;
    // Identities are compared, not boxes: moving between two text boxes that share the id "a"
    // stays on one link and fires neither exit nor enter.
    if (same(identity, previous_id)) {
        hover_show(component, box);
    } else {
        if (previous_id != nullptr && previous_id[0] != '\0') {
            // forget_saved frees the strings behind previous_id and previous_handler, so copies
            // are taken first. Forgetting before firing also keeps a nested call from finding the
            // same saved link and leaving it twice.
            char* id = copy_text(previous_id);
            char* handler = copy_text(previous_handler);
            forget_saved();
            hover_show(component, nullptr);
            (void)_ui_html_fire_link_action(component, UI_ACTION_HTML_EXIT, id, handler, 1);
            freemem(id);
            freemem(handler);
        }
        // The pointer left a link without reaching another, so there is nothing to enter.
        if (identity == nullptr || identity[0] == '\0')
            return 0;
        hover_show(component, box);
        char* id = copy_text(identity);
        (void)_ui_html_fire_link_action(component, UI_ACTION_HTML_ENTER, id, box->onmousemove, 1);
        freemem(id);
    }
    if (identity == nullptr || identity[0] == '\0')
        return 0;
    if (action == UI_ACTION_L_BUTTON_ARM)
        return _ui_html_fire_link_action(component, UI_ACTION_HTML_ACTIVATE, identity, box->onclick, 1);
    // A right press passes 0 for callback_required, so the link attributes are set and the action
    // fired even when the component has no such action set; the result is then 0.
    if (action == UI_ACTION_R_BUTTON_ARM)
        return _ui_html_fire_link_action(component, UI_ACTION_HTML_R_BUTTON_ARM, identity, box->oncontextmenu, 0);
    return 0;
}
