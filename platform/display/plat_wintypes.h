// The handle and record types shared by the display areas (windows,
// messages, input, screens, drawing, fonts), in the shapes the window and
// drawing calls of the toolkit expect. Handles are opaque pointers to the
// layer's own records; null names nothing. Parameter and result words are
// pointer-sized, as the message layouts need.
#pragma once

#include <cstdint>

struct PlatWindowRecord;
struct PlatDcRecord;
struct PlatGdiObjectRecord;
struct PlatMonitorRecord;
struct PlatCursorRecord;
struct PlatModuleRecord;
struct PlatDeferRecord;

using PlatHwnd = PlatWindowRecord*;
using PlatHdc = PlatDcRecord*;
// Pens, brushes, bitmaps, regions, fonts and palettes share one record head,
// so that selecting and deleting take any of them.
using PlatHgdiobj = PlatGdiObjectRecord*;
using PlatHpen = PlatGdiObjectRecord*;
using PlatHbrush = PlatGdiObjectRecord*;
using PlatHbitmap = PlatGdiObjectRecord*;
using PlatHrgn = PlatGdiObjectRecord*;
using PlatHfont = PlatGdiObjectRecord*;
using PlatHpalette = PlatGdiObjectRecord*;
using PlatHmonitor = PlatMonitorRecord*;
using PlatHcursor = PlatCursorRecord*;
using PlatHicon = PlatCursorRecord*;  // icons and cursors are one kind of object
using PlatHinstance = PlatModuleRecord*;
using PlatHdwp = PlatDeferRecord*;

using PlatWparam = uintptr_t;
using PlatLparam = intptr_t;
using PlatLresult = intptr_t;

// Region kinds, as region, clip and update-region calls answer them.
constexpr int32_t PLAT_RGN_ERROR = 0;
constexpr int32_t PLAT_NULLREGION = 1;
constexpr int32_t PLAT_SIMPLEREGION = 2;
constexpr int32_t PLAT_COMPLEXREGION = 3;

// A colour at the interface: 0x00BBGGRR.
using PlatColorRef = uint32_t;

constexpr PlatColorRef plat_rgb(uint8_t r, uint8_t g, uint8_t b) {
    return PlatColorRef(r) | (PlatColorRef(g) << 8) | (PlatColorRef(b) << 16);
}

struct PlatPoint {
    int32_t x;
    int32_t y;
};

struct PlatSize {
    int32_t cx;
    int32_t cy;
};

// Left and top are inside, right and bottom outside.
struct PlatRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// One queued message as GetMessage hands it out.
struct PlatMsg {
    PlatHwnd hwnd;
    uint32_t message;
    PlatWparam wparam;
    PlatLparam lparam;
    uint32_t time;  // the layer's millisecond tick when it was queued
    PlatPoint pt;   // the pointer's screen position then
};

using PlatWndProc = PlatLresult (*)(PlatHwnd, uint32_t, PlatWparam, PlatLparam);
