// Cursors and icons in the shape of the Windows calls: icons and cursors
// made from a colour bitmap and a mask (CreateIconIndirect) or from a mask
// alone, their information again as new bitmaps (GetIconInfo), the
// system's shared cursors and icons by their ids (LoadCursorW, LoadIconW:
// the cursor theme's shapes by name) and the cursor shown over the calling
// thread's windows (SetCursor, GetCursor: an X cursor defined on its
// top-level windows). An icon given to a top-level window with WM_SETICON
// becomes its _NET_WM_ICON. A handle made by CreateIconIndirect belongs to
// the caller, who destroys it; system handles are shared and stay.
#pragma once

#include "platform/display/plat_wintypes.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_resource.h" // plat_make_int_resource

#include <cstdint>

struct PlatIconInfo {
    int32_t icon;        // 1 for an icon (hot spot in the centre), 0 for a cursor
    uint32_t x_hotspot;
    uint32_t y_hotspot;
    PlatHbitmap mask;    // monochrome AND mask (AND over XOR, twice as high, without colour)
    PlatHbitmap color;   // 32-bit colour, or null
};

// System cursors (LoadCursorW with a null instance).
constexpr uint16_t PLAT_IDC_ARROW = 32512;
constexpr uint16_t PLAT_IDC_IBEAM = 32513;
constexpr uint16_t PLAT_IDC_WAIT = 32514;
constexpr uint16_t PLAT_IDC_CROSS = 32515;
constexpr uint16_t PLAT_IDC_UPARROW = 32516;
constexpr uint16_t PLAT_IDC_SIZENWSE = 32642;
constexpr uint16_t PLAT_IDC_SIZENESW = 32643;
constexpr uint16_t PLAT_IDC_SIZEWE = 32644;
constexpr uint16_t PLAT_IDC_SIZENS = 32645;
constexpr uint16_t PLAT_IDC_SIZEALL = 32646;
constexpr uint16_t PLAT_IDC_NO = 32648;
constexpr uint16_t PLAT_IDC_HAND = 32649;
constexpr uint16_t PLAT_IDC_APPSTARTING = 32650;
constexpr uint16_t PLAT_IDC_HELP = 32651;
// System icons (LoadIconW with a null instance).
constexpr uint16_t PLAT_IDI_APPLICATION = 32512;
constexpr uint16_t PLAT_IDI_ERROR = 32513;
constexpr uint16_t PLAT_IDI_QUESTION = 32514;
constexpr uint16_t PLAT_IDI_WARNING = 32515;
constexpr uint16_t PLAT_IDI_INFORMATION = 32516;
constexpr uint16_t PLAT_IDI_WINLOGO = 32517;
constexpr uint16_t PLAT_IDI_SHIELD = 32518;

constexpr uint32_t PLAT_ERROR_INVALID_CURSOR_HANDLE = 1402;
constexpr uint32_t PLAT_ERROR_INVALID_ICON_HANDLE = 1414;

// CreateIconIndirect: a copy of the bitmaps' pixels (the caller keeps and
// deletes its bitmaps). Null with last error 87 without a mask or for a
// colour bitmap of another size than the mask.
PlatHicon plat_create_icon_indirect(const PlatIconInfo* info);
// DestroyIcon, DestroyCursor: 1; 0 with last error 1402 for a handle that
// is no icon or cursor (destroyed already). A shared system one stays.
int32_t plat_destroy_icon(PlatHicon icon);
int32_t plat_destroy_cursor(PlatHcursor cursor);
// GetIconInfo: new bitmaps the caller deletes: a 32-bit colour bitmap (null
// for a mask-only cursor) and the monochrome mask; the hot spot.
int32_t plat_get_icon_info(PlatHicon icon, PlatIconInfo* info);
// LoadCursorW, LoadIconW: the shared system cursor or icon of an id with a
// null instance; null with last error 1813 otherwise (no cursor or icon
// resources in modules here).
PlatHcursor plat_load_cursor_w(PlatHinstance instance, const char16_t* name);
PlatHicon plat_load_icon_w(PlatHinstance instance, const char16_t* name);
// DrawIconEx: draws the icon at x, y, sized cx by cy (0: its own size, or
// the system's icon size with DI_DEFAULTSIZE), through its mask (the
// screen AND the mask, then XOR the image) or its alpha when its colours
// carry one; DI_MASK or DI_IMAGE alone copies that one. With a brush the
// area is filled with it first. The frame step is ignored (no animated
// cursors here).
constexpr uint32_t PLAT_DI_MASK = 0x0001;
constexpr uint32_t PLAT_DI_IMAGE = 0x0002;
constexpr uint32_t PLAT_DI_NORMAL = 0x0003;
constexpr uint32_t PLAT_DI_COMPAT = 0x0004;
constexpr uint32_t PLAT_DI_DEFAULTSIZE = 0x0008;
int32_t plat_draw_icon_ex(PlatHdc dc, int32_t x, int32_t y, PlatHicon icon, int32_t cx, int32_t cy, uint32_t step,
                          PlatHbrush brush, uint32_t flags);
// SetCursor: the previous cursor; null hides the pointer over the thread's
// windows. GetCursor: the one set last.
PlatHcursor plat_set_cursor(PlatHcursor cursor);
[[nodiscard]] PlatHcursor plat_get_cursor();
