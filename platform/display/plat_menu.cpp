// Popup menus. A menu is a list of items; tracking one shows a popup
// window of the class "#32768" that draws the items through the drawing
// layer and runs a modal loop: the pointer highlights and chooses, the
// arrows move, Enter and the access keys choose, Escape or a press
// outside the menu cancels. Messages other than input are dispatched
// meanwhile, so timers and painting go on.
#include "platform/display/plat_menu.h"

#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_font.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// One menu. Its address is the PlatHmenu that callers hold, so a handle counts as valid only while
// live_menus() contains it. The record owns its items, and a position in items is also the
// position callers pass with PLAT_MF_BYPOSITION, separators included.
struct PlatMenuRecord {
    struct Item {
        uint32_t flags;     // MF_ bits
        uintptr_t id;
        std::u16string text;
    };
    std::vector<Item> items;
    bool system = false;    // a window's system menu
};

namespace {

constexpr int32_t BORDER = 3;
constexpr int32_t ITEM_HEIGHT = 20;
constexpr int32_t SEPARATOR_HEIGHT = 8;
constexpr int32_t TEXT_INSET = 24;     // room for a check mark on the left, an arrow on the right
constexpr int32_t GUESSED_CHAR_WIDTH = 7;      // without a font to measure with
constexpr uint32_t WM_CANCELMODE = 0x001F;
constexpr const char16_t* MENU_CLASS = u"#32768";

// Colour indexes of the system colours.
constexpr int32_t COLOR_MENU = 4;
constexpr int32_t COLOR_MENUTEXT = 7;
constexpr int32_t COLOR_HIGHLIGHT = 13;
constexpr int32_t COLOR_HIGHLIGHTTEXT = 14;
constexpr int32_t COLOR_GRAYTEXT = 17;
constexpr int32_t COLOR_BTNSHADOW = 16;

// Guards live_menus() and system_menus(), which hand out bare references, so the caller must hold
// it around each use. It is not recursive: code that holds it must not call checked() or
// new_menu().
std::mutex s_lock;
// Never freed, so that the records they hold stay reachable to the end.
std::set<PlatMenuRecord*>& live_menus()
{
    static auto* menus = new std::set<PlatMenuRecord*>;
    return *menus;
}
std::map<PlatHwnd, PlatMenuRecord*>& system_menus()
{
    static auto* menus = new std::map<PlatHwnd, PlatMenuRecord*>;
    return *menus;
}

// Looks the handle up by address and does not read through it, so a pointer to a menu already
// destroyed is refused with the last error set. The lock is released on return and does not guard
// the items.
PlatMenuRecord* checked(PlatHmenu menu)
{
    std::lock_guard<std::mutex> hold(s_lock);
    if (!menu || live_menus().count(menu) == 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_MENU_HANDLE);
        return nullptr;
    }
    return menu;
}

// The record is reachable by handle only once it is in the live set, and plat_destroy_menu() is
// what takes it out and frees it.
PlatMenuRecord* new_menu()
{
    auto* menu = new PlatMenuRecord;
    std::lock_guard<std::mutex> hold(s_lock);
    live_menus().insert(menu);
    return menu;
}

// Assigning the whole list drops appended items and any graying, which is how a revert restores
// the menu while its handle stays the same.
void fill_system_menu(PlatMenuRecord* menu)
{
    menu->system = true;
    menu->items = {{PLAT_MF_STRING, PLAT_SC_RESTORE, u"&Restore"},
                   {PLAT_MF_STRING, PLAT_SC_MOVE, u"&Move"},
                   {PLAT_MF_STRING, PLAT_SC_SIZE, u"&Size"},
                   {PLAT_MF_STRING, PLAT_SC_MINIMIZE, u"Mi&nimize"},
                   {PLAT_MF_STRING, PLAT_SC_MAXIMIZE, u"Ma&ximize"},
                   {PLAT_MF_SEPARATOR, 0, u""},
                   {PLAT_MF_STRING, PLAT_SC_CLOSE, u"&Close\tAlt+F4"}};
}

// The item an EnableMenuItem / GetMenuState item names, or null.
PlatMenuRecord::Item* find_item(PlatMenuRecord* menu, uint32_t item, uint32_t flags)
{
    if (flags & PLAT_MF_BYPOSITION)
        return item < menu->items.size() ? &menu->items[item] : nullptr;
    // Separators are stored with id 0, so they are skipped here; otherwise a search for command 0
    // could stop at one. With duplicate ids the first item wins.
    for (PlatMenuRecord::Item& entry : menu->items)
        if (!(entry.flags & PLAT_MF_SEPARATOR) && entry.id == item)
            return &entry;
    return nullptr;
}

// Disabled and grayed items can still be highlighted; this test is what keeps them from being
// chosen.
bool choosable(const PlatMenuRecord::Item& item)
{
    return !(item.flags & (PLAT_MF_SEPARATOR | PLAT_MF_GRAYED | PLAT_MF_DISABLED));
}

// The access key of a text (the character after a single '&'), lower case.
char16_t access_key(const std::u16string& text)
{
    // Written as i + 1 < size because size() - 1 would wrap round for an empty text. It also means
    // a '&' at the very end marks nothing.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        // A doubled '&' is a literal one, so both characters are passed over: "A && &B" gives 'b',
        // not '&' or a space.
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        const char16_t c = text[i + 1];
        return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
    }
    return 0;
}

// What shows of a text: without the '&' marks, the part before a tab.
std::u16string shown_text(const std::u16string& text, std::u16string* shortcut)
{
    std::u16string out;
    const size_t tab = text.find(u'\t');
    // Without a tab, find() gives npos, the largest size_t, so the second test holds for the whole
    // text.
    for (size_t i = 0; i < text.size() && i < tab; ++i) {
        // Skips the mark and keeps the character after it, so "&&" leaves one '&' and a lone '&'
        // at the end stays. "&Close\tAlt+F4" shows as "Close" with the shortcut "Alt+F4".
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        out.push_back(text[i]);
    }
    if (shortcut)
        *shortcut = tab == std::u16string::npos ? u"" : text.substr(tab + 1);
    return out;
}

// One tracking: the menu, the windows, the item rectangles and the
// highlighted item.
struct Tracking {
    // Not owned: the caller keeps the menu, and draw(), set_hot() and handle() read its items by
    // the same index as the rectangles below.
    PlatMenuRecord* menu = nullptr;
    PlatHwnd owner = nullptr;
    PlatHwnd popup = nullptr;
    uint32_t flags = 0;
    PlatRect screen{};                 // the popup's rectangle
    std::vector<PlatRect> items;       // client coordinates
    // Index of the highlighted item, -1 for none.
    int hot = -1;
};
// Points at the Tracking on the stack of plat_track_popup_menu_ex() while its loop runs. It lets
// the window procedure find what to draw, and being non-null it refuses a second tracking on the
// same thread.
thread_local Tracking* t_tracking = nullptr;

int32_t text_width(const std::u16string& text)
{
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    // The estimate stands when there is no device context or measuring fails: "Close" counts as 5
    // * 7 = 35 pixels.
    PlatSize size{static_cast<int32_t>(text.size()) * GUESSED_CHAR_WIDTH, 0};
    if (dc) {
        PlatHgdiobj old = plat_select_object(dc, plat_get_stock_object(PLAT_DEFAULT_GUI_FONT));
        PlatSize measured{};
        if (plat_get_text_extent_point32_w(dc, text.data(), static_cast<int32_t>(text.size()), &measured))
            size = measured;
        // The earlier font goes back in before the context is deleted, so the stock font is not
        // left selected in it.
        plat_select_object(dc, old);
        plat_delete_dc(dc);
    }
    return size.cx;
}

// Item rectangles and the popup's size.
PlatSize lay_out(Tracking& t)
{
    int32_t width = 0;
    int32_t y = BORDER;
    t.items.clear();
    // Pushes one rectangle per item, separators too, so that t.items[i] always belongs to
    // menu->items[i]. For the system menu five items fill 3 to 103, the separator 103 to 111 and
    // Close 111 to 131, which makes the popup 134 high.
    for (const PlatMenuRecord::Item& item : t.menu->items) {
        const int32_t height = (item.flags & PLAT_MF_SEPARATOR) ? SEPARATOR_HEIGHT : ITEM_HEIGHT;
        std::u16string shortcut;
        const std::u16string text = shown_text(item.text, &shortcut);
        width = std::max(width, text_width(text) + (shortcut.empty() ? 0 : text_width(shortcut) + TEXT_INSET));
        t.items.push_back(PlatRect{BORDER, y, 0, y + height});
        y += height;
    }
    // The right edges wait for this line because the widest item is known only after the loop. A
    // widest text of 100 gives 100 + 48 + 6 = 154, and each item ends at 151.
    const int32_t outer = width + 2 * TEXT_INSET + 2 * BORDER;
    for (PlatRect& r : t.items)
        r.right = outer - BORDER;
    return PlatSize{outer, y + BORDER};
}

bool intersects(const PlatRect& a, const PlatRect& b)
{
    // Edges that merely touch do not count as overlap, so a popup placed flush against the
    // excluded area passes.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Where the popup goes: aligned at x, y, on the screen, outside exclude.
PlatRect place(PlatSize size, int32_t x, int32_t y, uint32_t flags, const PlatTpmParams* params)
{
    if (flags & PLAT_TPM_CENTERALIGN)
        x -= size.cx / 2;
    else if (flags & PLAT_TPM_RIGHTALIGN)
        x -= size.cx;
    if (flags & PLAT_TPM_VCENTERALIGN)
        y -= size.cy / 2;
    else if (flags & PLAT_TPM_BOTTOMALIGN)
        y -= size.cy;
    const PlatRect screen = plat_screen_primary_rect();
    const auto clamp_into = [&](PlatRect& r) {
        // The inner min pulls the popup back from the right edge, the outer max stops it at the
        // left one. On a screen 0 to 1920, a popup at 1850 to 2000 gets dx = max(-1850, -80) = -80
        // and lands at 1770 to 1920. One wider than the screen keeps its left edge visible.
        const int32_t dx = std::max(screen.left - r.left, std::min(0, screen.right - r.right));
        const int32_t dy = std::max(screen.top - r.top, std::min(0, screen.bottom - r.bottom));
        r = PlatRect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    };
    PlatRect r{x, y, x + size.cx, y + size.cy};
    clamp_into(r);
    // An empty exclude rectangle counts as none. The popup moves only when it would cover the
    // area, along one axis, and keeps its clamped position on the other.
    if (params && params->exclude.right > params->exclude.left && params->exclude.bottom > params->exclude.top &&
        intersects(r, params->exclude)) {
        const PlatRect& ex = params->exclude;
        if (flags & PLAT_TPM_VERTICAL) {
            // Below the area when it fits, else above it.
            const int32_t top = ex.bottom + size.cy <= screen.bottom ? ex.bottom : ex.top - size.cy;
            r = PlatRect{r.left, top, r.right, top + size.cy};
        } else {
            const int32_t left = ex.right + size.cx <= screen.right ? ex.right : ex.left - size.cx;
            r = PlatRect{left, r.top, left + size.cx, r.bottom};
        }
    }
    return r;
}

// Paints the whole popup anew each time, background included, which is why set_hot() can
// invalidate without asking for an erase.
void draw(Tracking& t, PlatHdc dc)
{
    PlatRect all{0, 0, t.screen.right - t.screen.left, t.screen.bottom - t.screen.top};
    PlatHbrush face = plat_create_solid_brush(plat_get_sys_color(COLOR_MENU));
    PlatHbrush shadow = plat_create_solid_brush(plat_get_sys_color(COLOR_BTNSHADOW));
    PlatHbrush hot = plat_create_solid_brush(plat_get_sys_color(COLOR_HIGHLIGHT));
    // The shadow colour fills everything and the face then covers all but the outermost pixel,
    // which leaves a one-pixel frame.
    plat_fill_rect(dc, &all, shadow);
    PlatRect inside{1, 1, all.right - 1, all.bottom - 1};
    plat_fill_rect(dc, &inside, face);
    PlatHgdiobj old_font = plat_select_object(dc, plat_get_stock_object(PLAT_DEFAULT_GUI_FONT));
    plat_set_bk_mode(dc, PLAT_TRANSPARENT);
    for (size_t i = 0; i < t.items.size(); ++i) {
        const PlatMenuRecord::Item& item = t.menu->items[i];
        PlatRect r = t.items[i];
        if (item.flags & PLAT_MF_SEPARATOR) {
            // A one-pixel line in the middle of the row: a separator from 103 to 111 gets its line
            // at 107 to 108.
            PlatRect line{r.left + 2, (r.top + r.bottom) / 2, r.right - 2, (r.top + r.bottom) / 2 + 1};
            plat_fill_rect(dc, &line, shadow);
            continue;
        }
        const bool highlighted = static_cast<int>(i) == t.hot;
        if (highlighted)
            plat_fill_rect(dc, &r, hot);
        plat_set_text_color(dc, plat_get_sys_color(!choosable(item) ? COLOR_GRAYTEXT
                                                   : highlighted   ? COLOR_HIGHLIGHTTEXT
                                                                   : COLOR_MENUTEXT));
        std::u16string shortcut;
        const std::u16string text = shown_text(item.text, &shortcut);
        // Text and shortcut share this rectangle, one drawn from the left and one from the right;
        // lay_out() made it wide enough for both with a gap between. PLAT_DT_NOPREFIX is needed
        // since shown_text() has already resolved the '&' marks.
        PlatRect text_rect{r.left + TEXT_INSET, r.top, r.right - TEXT_INSET, r.bottom};
        plat_draw_text_w(dc, text.data(), static_cast<int32_t>(text.size()), &text_rect,
                         PLAT_DT_SINGLELINE | PLAT_DT_VCENTER | PLAT_DT_NOPREFIX);
        if (!shortcut.empty())
            plat_draw_text_w(dc, shortcut.data(), static_cast<int32_t>(shortcut.size()), &text_rect,
                             PLAT_DT_SINGLELINE | PLAT_DT_VCENTER | PLAT_DT_RIGHT | PLAT_DT_NOPREFIX);
    }
    plat_select_object(dc, old_font);
    for (PlatHbrush brush : {face, shadow, hot})
        plat_delete_object(brush);
}

// Handles only painting and activation; the input is taken by handle() in the loop and does not
// pass through here.
PlatLresult menu_window_proc(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (message == PLAT_WM_PAINT) {
        PlatPaintStruct ps;
        PlatHdc dc = plat_begin_paint(hwnd, &ps);
        // Begin and end run even when there is nothing to draw, so the window's update region is
        // still dealt with and the paint message does not keep coming back.
        if (dc && t_tracking && t_tracking->popup == hwnd)
            draw(*t_tracking, dc);
        plat_end_paint(hwnd, &ps);
        return 0;
    }
    if (message == PLAT_WM_MOUSEACTIVATE)
        return 3;  // MA_NOACTIVATE
    return plat_def_window_proc_w(hwnd, message, wparam, lparam);
}

void ensure_menu_class()
{
    // Once per process, whichever thread tracks a menu first.
    static std::once_flag once;
    std::call_once(once, [] {
        PlatWndClassW wc{};
        wc.style = PLAT_CS_SAVEBITS | PLAT_CS_DROPSHADOW | PLAT_CS_GLOBALCLASS;
        wc.wnd_proc = menu_window_proc;
        wc.class_name = MENU_CLASS;
        (void)plat_register_class_w(&wc);
    });
}

int item_at(const Tracking& t, PlatPoint screen_point)
{
    // The popup has no frame, so subtracting its screen origin gives client coordinates. With the
    // popup at 200, 100, a pointer at 210, 125 becomes 10, 25 and hits the second item (23 to 43).
    const PlatPoint p{screen_point.x - t.screen.left, screen_point.y - t.screen.top};
    for (size_t i = 0; i < t.items.size(); ++i) {
        const PlatRect& r = t.items[i];
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return static_cast<int>(i);
    }
    return -1;
}

// Unlike item_at(), this counts the border as part of the menu, so a press there does not cancel.
bool inside(const Tracking& t, PlatPoint p)
{
    return p.x >= t.screen.left && p.x < t.screen.right && p.y >= t.screen.top && p.y < t.screen.bottom;
}

// Pointer and arrows both change the highlight through here. Repeats of the same index return
// early, so pointer moves within one item neither repaint nor notify the owner.
void set_hot(Tracking& t, int hot)
{
    if (hot == t.hot)
        return;
    t.hot = hot;
    if (t.popup)
        plat_invalidate_rect(t.popup, nullptr, 0);
    if (!(t.flags & PLAT_TPM_NONOTIFY) && hot >= 0) {
        const PlatMenuRecord::Item& item = t.menu->items[static_cast<size_t>(hot)];
        // Builds the WM_MENUSELECT wParam: the command in the low word, the item's flags with the
        // highlight and system menu bits in the high word. An enabled item 100 of an ordinary menu
        // gives 0x00800064.
        const uint32_t state = (item.flags & 0xFFFF) | 0x0080 /* MF_HILITE */ | (t.menu->system ? 0x2000 : 0);
        plat_send_message_w(t.owner, PLAT_WM_MENUSELECT, (item.id & 0xFFFF) | (static_cast<PlatWparam>(state) << 16),
                            reinterpret_cast<PlatLparam>(t.menu));
    }
}

// The next item an arrow reaches (separators are passed over).
int step(const Tracking& t, int direction)
{
    const int count = static_cast<int>(t.items.size());
    int at = t.hot;
    for (int tries = 0; tries < count; ++tries) {
        // With nothing highlighted, down starts at the first item and up at the last. Adding count
        // keeps the remainder from going negative: up from 0 of 3 gives (0 - 1 + 3) % 3 = 2. The
        // bounded number of tries ends the search in a menu of separators only.
        at = at < 0 ? (direction > 0 ? 0 : count - 1) : (at + direction + count) % count;
        if (!(t.menu->items[static_cast<size_t>(at)].flags & PLAT_MF_SEPARATOR))
            return at;
    }
    return t.hot;
}

// Going keeps the loop running; a loop that stops while still Going counts as nothing chosen.
enum class Outcome { Going, Chosen, Cancelled };

Outcome handle(Tracking& t, const PlatMsg& msg, uintptr_t* chosen)
{
    // Letting go over no item, a separator or a grayed item keeps the menu open rather than
    // closing it.
    const auto choose = [&](int index) {
        if (index < 0 || !choosable(t.menu->items[static_cast<size_t>(index)]))
            return Outcome::Going;
        *chosen = t.menu->items[static_cast<size_t>(index)].id;
        return Outcome::Chosen;
    };
    const bool right = (t.flags & PLAT_TPM_RIGHTBUTTON) != 0;
    switch (msg.message) {
    case PLAT_WM_MOUSEMOVE:
        set_hot(t, item_at(t, msg.pt));
        return Outcome::Going;
    case PLAT_WM_LBUTTONDOWN:
    case PLAT_WM_RBUTTONDOWN:
    case PLAT_WM_MBUTTONDOWN:
        // A press inside only waits, since the choice is made on release. This also lets a button
        // held down since before the menu opened choose by being released over an item.
        return inside(t, msg.pt) ? Outcome::Going : Outcome::Cancelled;
    case PLAT_WM_LBUTTONUP:
    case PLAT_WM_RBUTTONUP:
        // The left button always chooses; the right one only when the caller passed
        // PLAT_TPM_RIGHTBUTTON.
        if (msg.message == PLAT_WM_RBUTTONUP && !right)
            return Outcome::Going;
        return choose(item_at(t, msg.pt));
    case PLAT_WM_KEYDOWN:
    case PLAT_WM_SYSKEYDOWN:
        if (msg.wparam == PLAT_VK_ESCAPE || msg.wparam == PLAT_VK_MENU)
            return Outcome::Cancelled;
        if (msg.wparam == PLAT_VK_RETURN)
            return choose(t.hot);
        if (msg.wparam == PLAT_VK_DOWN || msg.wparam == PLAT_VK_UP)
            set_hot(t, step(t, msg.wparam == PLAT_VK_DOWN ? 1 : -1));
        else
            plat_translate_message(&msg);  // characters for the access keys
        return Outcome::Going;
    case PLAT_WM_CHAR:
    case PLAT_WM_SYSCHAR: {
        char16_t c = static_cast<char16_t>(msg.wparam);
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
        // The first choosable item with the key wins, so a grayed item does not hide a later one
        // that shares its letter.
        for (size_t i = 0; i < t.menu->items.size(); ++i)
            if (access_key(t.menu->items[i].text) == c && choosable(t.menu->items[i]))
                return choose(static_cast<int>(i));
        return Outcome::Going;
    }
    case WM_CANCELMODE:
        return Outcome::Cancelled;
    default:
        break;
    }
    // Reached only by messages the cases above did not take; input handled there is not dispatched
    // to a window.
    plat_modal_loop_dispatch(msg);
    return Outcome::Going;
}

}  // namespace

PlatHmenu plat_create_popup_menu()
{
    return new_menu();
}

int32_t plat_destroy_menu(PlatHmenu menu)
{
    // Takes the lock itself instead of calling checked(), so that testing the handle and removing
    // it are one step: of two calls for the same menu only one gets to the delete.
    std::lock_guard<std::mutex> hold(s_lock);
    if (!menu || live_menus().erase(menu) == 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_MENU_HANDLE);
        return 0;
    }
    // A window's entry must go with its menu, or plat_get_system_menu() would hand out the freed
    // record. A menu belongs to at most one window, hence the break, which also avoids using the
    // erased iterator.
    for (auto it = system_menus().begin(); it != system_menus().end(); ++it)
        if (it->second == menu) {
            system_menus().erase(it);
            break;
        }
    delete menu;
    return 1;
}

int32_t plat_append_menu_w(PlatHmenu menu, uint32_t flags, uintptr_t id, const char16_t* text)
{
    PlatMenuRecord* record = checked(menu);
    if (!record)
        return 0;
    // A separator's id and text are dropped, which gives the id of 0 that plat_get_menu_item_id()
    // reports. The flags are stored whole, as plat_get_menu_state() returns them.
    record->items.push_back({flags, (flags & PLAT_MF_SEPARATOR) ? 0 : id,
                             (flags & PLAT_MF_SEPARATOR) || !text ? u"" : std::u16string(text)});
    return 1;
}

int32_t plat_get_menu_item_count(PlatHmenu menu)
{
    PlatMenuRecord* record = checked(menu);
    return record ? static_cast<int32_t>(record->items.size()) : -1;
}

uint32_t plat_get_menu_item_id(PlatHmenu menu, int32_t position)
{
    PlatMenuRecord* record = checked(menu);
    if (!record || position < 0 || static_cast<size_t>(position) >= record->items.size())
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(record->items[static_cast<size_t>(position)].id);
}

int32_t plat_enable_menu_item(PlatHmenu menu, uint32_t item, uint32_t flags)
{
    PlatMenuRecord* record = checked(menu);
    PlatMenuRecord::Item* entry = record ? find_item(record, item, flags) : nullptr;
    if (!entry)
        return -1;
    const uint32_t previous = entry->flags & (PLAT_MF_GRAYED | PLAT_MF_DISABLED);
    // Replaces just the two enabling bits and leaves the rest of the flags alone. Passing
    // PLAT_MF_ENABLED, which is 0, to a grayed item clears the bit and returns 1.
    entry->flags = (entry->flags & ~(PLAT_MF_GRAYED | PLAT_MF_DISABLED)) | (flags & (PLAT_MF_GRAYED | PLAT_MF_DISABLED));
    return static_cast<int32_t>(previous);
}

uint32_t plat_get_menu_state(PlatHmenu menu, uint32_t item, uint32_t flags)
{
    PlatMenuRecord* record = checked(menu);
    const PlatMenuRecord::Item* entry = record ? find_item(record, item, flags) : nullptr;
    // An enabled text item has flags 0, so a missing one needs a different answer.
    return entry ? entry->flags : 0xFFFFFFFFu;
}

PlatHmenu plat_get_system_menu(PlatHwnd hwnd, int32_t revert)
{
    if (!plat_window_checked(hwnd))
        return nullptr;
    PlatMenuRecord* menu = nullptr;
    {
        // The lock covers only the look-up, because new_menu() below takes it again.
        std::lock_guard<std::mutex> hold(s_lock);
        const auto it = system_menus().find(hwnd);
        if (it != system_menus().end())
            menu = it->second;
    }
    if (!menu) {
        menu = new_menu();
        fill_system_menu(menu);
        std::lock_guard<std::mutex> hold(s_lock);
        system_menus()[hwnd] = menu;
    } else if (revert) {
        fill_system_menu(menu);
    }
    return revert ? nullptr : menu;
}

int32_t plat_track_popup_menu_ex(PlatHmenu menu, uint32_t flags, int32_t x, int32_t y, PlatHwnd owner,
                                 const PlatTpmParams* params)
{
    PlatMenuRecord* record = checked(menu);
    if (!record || !plat_window_checked(owner))
        return 0;
    // One tracking at a time on a thread, for example when a timer's procedure asks for a menu
    // while this loop is dispatching.
    if (t_tracking) {
        plat_set_last_error(1446);  // ERROR_POPUP_ALREADY_ACTIVE
        return 0;
    }
    Tracking t;
    t.menu = record;
    t.owner = owner;
    t.flags = flags;
    const bool notify = !(flags & PLAT_TPM_NONOTIFY);
    // Sent before the layout so that the owner can add, gray or enable items in answer and have
    // the popup show them.
    if (notify) {
        plat_send_message_w(owner, PLAT_WM_ENTERMENULOOP, 1, 0);
        plat_send_message_w(owner, PLAT_WM_INITMENU, reinterpret_cast<PlatWparam>(menu), 0);
        plat_send_message_w(owner, PLAT_WM_INITMENUPOPUP, reinterpret_cast<PlatWparam>(menu),
                            record->system ? 0x10000 : 0);
    }
    // Those handlers may have destroyed the menu or the owner, so both are checked again before
    // use.
    if (!checked(menu) || !plat_is_window(owner))
        return 0;

    ensure_menu_class();
    const PlatSize size = lay_out(t);
    t.screen = place(size, x, y, flags, params);
    // Set before the window is made, as its procedure reads it; draw() still waits until t.popup
    // holds the new handle.
    t_tracking = &t;
    t.popup = plat_create_window_ex_w(PLAT_WS_EX_TOOLWINDOW | PLAT_WS_EX_TOPMOST | PLAT_WS_EX_NOACTIVATE, MENU_CLASS,
                                      u"", PLAT_WS_POPUP, t.screen.left, t.screen.top, size.cx, size.cy, owner, 0,
                                      nullptr, nullptr);
    if (t.popup) {
        (void)plat_set_window_kind(t.popup, PLAT_WINDOW_KIND_POPUP_MENU);
        plat_show_window(t.popup, PLAT_SW_SHOWNA);
        // With the capture, presses outside the popup reach this loop too and can cancel the menu.
        plat_set_capture(t.popup);
    }

    uintptr_t chosen = 0;
    Outcome outcome = Outcome::Going;
    while (outcome == Outcome::Going) {
        PlatMsg msg;
        const int32_t got = plat_get_message_w(&msg, nullptr, 0, 0);
        // The quit message was taken from the queue by this inner loop. It is posted again with
        // its exit code so that the caller's own loop ends as well.
        if (got == 0)
            plat_post_quit_message(static_cast<int32_t>(msg.wparam));
        if (got <= 0)
            break;
        outcome = handle(t, msg, &chosen);
        // Losing the capture closes the menu as a cancel does, since the outcome is still Going
        // then.
        if (!plat_is_window(owner) || (t.popup && plat_get_capture() != t.popup))
            break;
    }
    // Cleared before the window goes, so messages sent during its destruction find no tracking,
    // and a new menu can be opened from the handlers below.
    t_tracking = nullptr;
    if (t.popup) {
        if (plat_get_capture() == t.popup)
            plat_release_capture();
        plat_destroy_window(t.popup);
    }
    if (notify && plat_is_window(owner)) {
        // A high word of 0xFFFF with no menu handle tells the owner that the menu has closed.
        plat_send_message_w(owner, PLAT_WM_MENUSELECT, 0xFFFF0000u, 0);
        plat_send_message_w(owner, PLAT_WM_EXITMENULOOP, 1, 0);
    }
    if (outcome != Outcome::Chosen)
        return 0;
    // The item's id itself is returned, so an item with id 0 cannot be told from no choice.
    if (flags & PLAT_TPM_RETURNCMD)
        return static_cast<int32_t>(chosen);
    // Posted, not sent: the owner handles the command after this call has returned and after
    // WM_EXITMENULOOP.
    plat_post_message_w(owner, record->system ? PLAT_WM_SYSCOMMAND : PLAT_WM_COMMAND, chosen, 0);
    return 1;
}
