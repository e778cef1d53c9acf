// Popup menus in the shape of the Windows menu calls the toolkit makes:
// popup menus of text items and separators, a window's system menu
// (Restore, Move, Size, Minimize, Maximize, Close), enabling and graying
// items by command or position, and TrackPopupMenuEx: a popup window of
// the layer's own (override-redirect, so no window manager is needed)
// with its own modal loop over the pointer and the keys, which answers or
// sends the chosen command. A menu belongs to the thread that made it.
#pragma once

#include "platform/display/plat_wintypes.h"

#include <cstdint>

struct PlatMenuRecord;
using PlatHmenu = PlatMenuRecord*;

// Item flags (AppendMenuW, EnableMenuItem, GetMenuState).
constexpr uint32_t PLAT_MF_STRING = 0x0000;
constexpr uint32_t PLAT_MF_ENABLED = 0x0000;
constexpr uint32_t PLAT_MF_BYCOMMAND = 0x0000;
constexpr uint32_t PLAT_MF_GRAYED = 0x0001;
constexpr uint32_t PLAT_MF_DISABLED = 0x0002;
constexpr uint32_t PLAT_MF_CHECKED = 0x0008;
constexpr uint32_t PLAT_MF_SEPARATOR = 0x0800;
constexpr uint32_t PLAT_MF_BYPOSITION = 0x0400;

// TrackPopupMenuEx flags.
constexpr uint32_t PLAT_TPM_LEFTALIGN = 0x0000;
constexpr uint32_t PLAT_TPM_RIGHTBUTTON = 0x0002;
constexpr uint32_t PLAT_TPM_CENTERALIGN = 0x0004;
constexpr uint32_t PLAT_TPM_RIGHTALIGN = 0x0008;
constexpr uint32_t PLAT_TPM_VCENTERALIGN = 0x0010;
constexpr uint32_t PLAT_TPM_BOTTOMALIGN = 0x0020;
constexpr uint32_t PLAT_TPM_VERTICAL = 0x0040;
constexpr uint32_t PLAT_TPM_NONOTIFY = 0x0080;
constexpr uint32_t PLAT_TPM_RETURNCMD = 0x0100;
constexpr uint32_t PLAT_TPM_VERPOSANIMATION = 0x1000;
constexpr uint32_t PLAT_TPM_NOANIMATION = 0x4000;

struct PlatTpmParams {
    uint32_t size;
    PlatRect exclude;  // screen area the menu must not cover
};

constexpr uint32_t PLAT_WM_INITMENU = 0x0116;
constexpr uint32_t PLAT_WM_INITMENUPOPUP = 0x0117;
constexpr uint32_t PLAT_WM_MENUSELECT = 0x011F;
constexpr uint32_t PLAT_WM_ENTERMENULOOP = 0x0211;
constexpr uint32_t PLAT_WM_EXITMENULOOP = 0x0212;

constexpr uint32_t PLAT_ERROR_INVALID_MENU_HANDLE = 1401;

// CreatePopupMenu / DestroyMenu (0 with last error 1401 for a stale menu).
[[nodiscard]] PlatHmenu plat_create_popup_menu();
int32_t plat_destroy_menu(PlatHmenu menu);
// AppendMenuW: a text item (& marks its access key) or a separator.
int32_t plat_append_menu_w(PlatHmenu menu, uint32_t flags, uintptr_t id, const char16_t* text);
// -1 with last error 1401 for a stale menu.
[[nodiscard]] int32_t plat_get_menu_item_count(PlatHmenu menu);
// The item's command, 0 for a separator, -1 (as unsigned) past the end.
[[nodiscard]] uint32_t plat_get_menu_item_id(PlatHmenu menu, int32_t position);
// EnableMenuItem: the item's previous MF_GRAYED / MF_DISABLED bits, or -1
// when no item matches. GetMenuState: the item's flags, or -1.
int32_t plat_enable_menu_item(PlatHmenu menu, uint32_t item, uint32_t flags);
[[nodiscard]] uint32_t plat_get_menu_state(PlatHmenu menu, uint32_t item, uint32_t flags);
// GetSystemMenu: the window's system menu, made on first use; revert
// makes it anew (answering null, as Windows does).
PlatHmenu plat_get_system_menu(PlatHwnd hwnd, int32_t revert);
// TrackPopupMenuEx: shows the menu at x, y (outside params->exclude) and
// runs its loop. The owner window gets WM_ENTERMENULOOP, WM_INITMENU (a
// system menu only), WM_INITMENUPOPUP, WM_MENUSELECT as the selection
// moves, and WM_EXITMENULOOP. With TPM_RETURNCMD the chosen command (0 for
// none) is the answer; otherwise a choice is posted as WM_COMMAND
// (WM_SYSCOMMAND for the system menu) and the answer is 1 (0 for none).
int32_t plat_track_popup_menu_ex(PlatHmenu menu, uint32_t flags, int32_t x, int32_t y, PlatHwnd owner,
                                 const PlatTpmParams* params);
