// Screens in the shape of the Windows calls: monitors and work areas (from
// XRandR monitors and _NET_WORKAREA), the system DPI (Xft.dpi, else 96),
// system metrics and parameters with the Windows 10 defaults, some of which
// the registry store overrides (read once per process; the SPI setters
// change them for the process), system colours and display devices.
// Without a display the layer answers one 1280x1024 primary monitor at 96
// dpi, so that headless paths compute as on the test display. Thread-safe.
#pragma once

#include "platform/display/plat_font.h"
#include "platform/display/plat_wintypes.h"

#include <cstdint>

// GetSystemMetrics indexes.
constexpr int32_t PLAT_SM_CXSCREEN = 0;
constexpr int32_t PLAT_SM_CYSCREEN = 1;
constexpr int32_t PLAT_SM_CXVSCROLL = 2;
constexpr int32_t PLAT_SM_CYHSCROLL = 3;
constexpr int32_t PLAT_SM_CYCAPTION = 4;
constexpr int32_t PLAT_SM_CXBORDER = 5;
constexpr int32_t PLAT_SM_CYBORDER = 6;
constexpr int32_t PLAT_SM_CXFIXEDFRAME = 7;
constexpr int32_t PLAT_SM_CYFIXEDFRAME = 8;
constexpr int32_t PLAT_SM_CYVTHUMB = 9;
constexpr int32_t PLAT_SM_CXHTHUMB = 10;
constexpr int32_t PLAT_SM_CXICON = 11;
constexpr int32_t PLAT_SM_CYICON = 12;
constexpr int32_t PLAT_SM_CXCURSOR = 13;
constexpr int32_t PLAT_SM_CYCURSOR = 14;
constexpr int32_t PLAT_SM_CYMENU = 15;
constexpr int32_t PLAT_SM_CXFULLSCREEN = 16;
constexpr int32_t PLAT_SM_CYFULLSCREEN = 17;
constexpr int32_t PLAT_SM_MOUSEPRESENT = 19;
constexpr int32_t PLAT_SM_CYVSCROLL = 20;
constexpr int32_t PLAT_SM_CXHSCROLL = 21;
constexpr int32_t PLAT_SM_SWAPBUTTON = 23;
constexpr int32_t PLAT_SM_CXMIN = 28;
constexpr int32_t PLAT_SM_CYMIN = 29;
constexpr int32_t PLAT_SM_CXSIZE = 30;
constexpr int32_t PLAT_SM_CYSIZE = 31;
constexpr int32_t PLAT_SM_CXSIZEFRAME = 32;
constexpr int32_t PLAT_SM_CYSIZEFRAME = 33;
constexpr int32_t PLAT_SM_CXMINTRACK = 34;
constexpr int32_t PLAT_SM_CYMINTRACK = 35;
constexpr int32_t PLAT_SM_CXDOUBLECLK = 36;
constexpr int32_t PLAT_SM_CYDOUBLECLK = 37;
constexpr int32_t PLAT_SM_CXICONSPACING = 38;
constexpr int32_t PLAT_SM_CYICONSPACING = 39;
constexpr int32_t PLAT_SM_CMOUSEBUTTONS = 43;
constexpr int32_t PLAT_SM_CXEDGE = 45;
constexpr int32_t PLAT_SM_CYEDGE = 46;
constexpr int32_t PLAT_SM_CXSMICON = 49;
constexpr int32_t PLAT_SM_CYSMICON = 50;
constexpr int32_t PLAT_SM_CYSMCAPTION = 51;
constexpr int32_t PLAT_SM_CXSMSIZE = 52;
constexpr int32_t PLAT_SM_CYSMSIZE = 53;
constexpr int32_t PLAT_SM_CXMENUSIZE = 54;
constexpr int32_t PLAT_SM_CYMENUSIZE = 55;
constexpr int32_t PLAT_SM_CXMAXTRACK = 59;
constexpr int32_t PLAT_SM_CYMAXTRACK = 60;
constexpr int32_t PLAT_SM_CXMAXIMIZED = 61;
constexpr int32_t PLAT_SM_CYMAXIMIZED = 62;
constexpr int32_t PLAT_SM_CXDRAG = 68;
constexpr int32_t PLAT_SM_CYDRAG = 69;
constexpr int32_t PLAT_SM_CXMENUCHECK = 71;
constexpr int32_t PLAT_SM_CYMENUCHECK = 72;
constexpr int32_t PLAT_SM_MOUSEWHEELPRESENT = 75;
constexpr int32_t PLAT_SM_XVIRTUALSCREEN = 76;
constexpr int32_t PLAT_SM_YVIRTUALSCREEN = 77;
constexpr int32_t PLAT_SM_CXVIRTUALSCREEN = 78;
constexpr int32_t PLAT_SM_CYVIRTUALSCREEN = 79;
constexpr int32_t PLAT_SM_CMONITORS = 80;
constexpr int32_t PLAT_SM_SAMEDISPLAYFORMAT = 81;
constexpr int32_t PLAT_SM_IMMENABLED = 82;
constexpr int32_t PLAT_SM_CXFOCUSBORDER = 83;
constexpr int32_t PLAT_SM_CYFOCUSBORDER = 84;
constexpr int32_t PLAT_SM_TABLETPC = 86;
constexpr int32_t PLAT_SM_MEDIACENTER = 87;
constexpr int32_t PLAT_SM_STARTER = 88;
constexpr int32_t PLAT_SM_CXPADDEDBORDER = 92;
constexpr int32_t PLAT_SM_DIGITIZER = 94;
constexpr int32_t PLAT_SM_MAXIMUMTOUCHES = 95;
constexpr int32_t PLAT_SM_REMOTESESSION = 0x1000;

// SystemParametersInfo actions the layer serves.
constexpr uint32_t PLAT_SPI_GETBEEP = 0x0001;
constexpr uint32_t PLAT_SPI_GETMOUSE = 0x0003;
constexpr uint32_t PLAT_SPI_GETKEYBOARDSPEED = 0x000A;
constexpr uint32_t PLAT_SPI_GETKEYBOARDDELAY = 0x0016;
constexpr uint32_t PLAT_SPI_GETMENUDROPALIGNMENT = 0x001B;
constexpr uint32_t PLAT_SPI_GETICONTITLELOGFONT = 0x001F;
constexpr uint32_t PLAT_SPI_GETDRAGFULLWINDOWS = 0x0026;
constexpr uint32_t PLAT_SPI_GETNONCLIENTMETRICS = 0x0029;
constexpr uint32_t PLAT_SPI_GETHIGHCONTRAST = 0x0042;
constexpr uint32_t PLAT_SPI_SETDRAGFULLWINDOWS = 0x0025;
constexpr uint32_t PLAT_SPI_GETWORKAREA = 0x0030;
constexpr uint32_t PLAT_SPI_GETSCREENREADER = 0x0046;
constexpr uint32_t PLAT_SPI_GETFONTSMOOTHING = 0x004A;
constexpr uint32_t PLAT_SPI_GETSNAPTODEFAULTBUTTON = 0x005F;
constexpr uint32_t PLAT_SPI_SETSNAPTODEFAULTBUTTON = 0x0060;
constexpr uint32_t PLAT_SPI_GETMOUSEHOVERWIDTH = 0x0062;
constexpr uint32_t PLAT_SPI_GETMOUSEHOVERHEIGHT = 0x0064;
constexpr uint32_t PLAT_SPI_GETMOUSEHOVERTIME = 0x0066;
constexpr uint32_t PLAT_SPI_GETWHEELSCROLLLINES = 0x0068;
constexpr uint32_t PLAT_SPI_GETMENUSHOWDELAY = 0x006A;
constexpr uint32_t PLAT_SPI_SETMENUSHOWDELAY = 0x006B;
constexpr uint32_t PLAT_SPI_GETWHEELSCROLLCHARS = 0x006C;
constexpr uint32_t PLAT_SPI_GETSHOWIMEUI = 0x006E;
constexpr uint32_t PLAT_SPI_GETMOUSESPEED = 0x0070;
constexpr uint32_t PLAT_SPI_GETACTIVEWINDOWTRACKING = 0x1000;
constexpr uint32_t PLAT_SPI_GETMENUANIMATION = 0x1002;
constexpr uint32_t PLAT_SPI_GETCOMBOBOXANIMATION = 0x1004;
constexpr uint32_t PLAT_SPI_GETLISTBOXSMOOTHSCROLLING = 0x1006;
constexpr uint32_t PLAT_SPI_GETGRADIENTCAPTIONS = 0x1008;
constexpr uint32_t PLAT_SPI_GETKEYBOARDCUES = 0x100A;
constexpr uint32_t PLAT_SPI_GETHOTTRACKING = 0x100E;
constexpr uint32_t PLAT_SPI_GETMENUFADE = 0x1012;
constexpr uint32_t PLAT_SPI_GETSELECTIONFADE = 0x1014;
constexpr uint32_t PLAT_SPI_SETSELECTIONFADE = 0x1015;
constexpr uint32_t PLAT_SPI_GETTOOLTIPANIMATION = 0x1016;
constexpr uint32_t PLAT_SPI_GETTOOLTIPFADE = 0x1018;
constexpr uint32_t PLAT_SPI_SETTOOLTIPFADE = 0x1019;
constexpr uint32_t PLAT_SPI_GETCURSORSHADOW = 0x101A;
constexpr uint32_t PLAT_SPI_GETMOUSEVANISH = 0x1020;
constexpr uint32_t PLAT_SPI_GETFLATMENU = 0x1022;
constexpr uint32_t PLAT_SPI_GETDROPSHADOW = 0x1024;
constexpr uint32_t PLAT_SPI_GETUIEFFECTS = 0x103E;
constexpr uint32_t PLAT_SPI_GETCLIENTAREAANIMATION = 0x1042;
constexpr uint32_t PLAT_SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000;
constexpr uint32_t PLAT_SPI_GETCARETWIDTH = 0x2006;
constexpr uint32_t PLAT_SPI_GETFONTSMOOTHINGTYPE = 0x200A;
constexpr uint32_t PLAT_SPI_GETFOCUSBORDERWIDTH = 0x200E;
constexpr uint32_t PLAT_SPI_GETFOCUSBORDERHEIGHT = 0x2010;
constexpr uint32_t PLAT_SPI_GETMESSAGEDURATION = 0x2016;
constexpr uint32_t PLAT_SPI_GETMOUSEWHEELROUTING = 0x201C;

// SPI_GETNONCLIENTMETRICS's record; size is its size, or its size without
// the last field (the older form).
struct PlatNonClientMetricsW {
    uint32_t size;
    int32_t border_width;
    int32_t scroll_width;
    int32_t scroll_height;
    int32_t caption_width;
    int32_t caption_height;
    PlatLogFontW caption_font;
    int32_t small_caption_width;
    int32_t small_caption_height;
    PlatLogFontW small_caption_font;
    int32_t menu_width;
    int32_t menu_height;
    PlatLogFontW menu_font;
    PlatLogFontW status_font;
    PlatLogFontW message_font;
    int32_t padded_border_width;
};

// SPI_GETHIGHCONTRAST's record (cbSize must be its size).
struct PlatHighContrastW {
    uint32_t size;
    uint32_t flags;               // HCF_HIGHCONTRASTON (1) when on
    const char16_t* default_scheme;
};
constexpr uint32_t PLAT_HCF_HIGHCONTRASTON = 0x00000001;
constexpr uint32_t PLAT_HCF_AVAILABLE = 0x00000002;

// Monitor lookups.
constexpr uint32_t PLAT_MONITOR_DEFAULTTONULL = 0;
constexpr uint32_t PLAT_MONITOR_DEFAULTTOPRIMARY = 1;
constexpr uint32_t PLAT_MONITOR_DEFAULTTONEAREST = 2;
constexpr uint32_t PLAT_MONITORINFOF_PRIMARY = 1;

struct PlatMonitorInfo {
    uint32_t size;      // sizeof(PlatMonitorInfo) or sizeof(PlatMonitorInfoExW)
    PlatRect monitor;
    PlatRect work;
    uint32_t flags;
};

struct PlatMonitorInfoExW : PlatMonitorInfo {
    char16_t device[32];
};

struct PlatDisplayDeviceA {
    uint32_t size;
    char device_name[32];
    char device_string[128];
    uint32_t state_flags;
    char device_id[128];
    char device_key[128];
};

constexpr uint32_t PLAT_DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x00000001;
constexpr uint32_t PLAT_DISPLAY_DEVICE_PRIMARY_DEVICE = 0x00000004;

using PlatMonitorEnumProc = int32_t (*)(PlatHmonitor, PlatHdc, PlatRect*, PlatLparam);

// EnumDisplayMonitors: calls proc for each monitor that meets clip (screen
// coordinates; null: all) until it answers 0. A device context is not
// taken (hdc must be null; 0 with last error 87 otherwise).
int32_t plat_enum_display_monitors(PlatHdc hdc, const PlatRect* clip, PlatMonitorEnumProc proc, PlatLparam data);
int32_t plat_get_monitor_info_w(PlatHmonitor monitor, PlatMonitorInfo* info);
[[nodiscard]] PlatHmonitor plat_monitor_from_point(PlatPoint point, uint32_t flags);
[[nodiscard]] PlatHmonitor plat_monitor_from_rect(const PlatRect* rect, uint32_t flags);
[[nodiscard]] PlatHmonitor plat_monitor_from_window(PlatHwnd hwnd, uint32_t flags);
int32_t plat_enum_display_devices_a(const char* device, uint32_t index, PlatDisplayDeviceA* info, uint32_t flags);

// The system DPI (Xft.dpi of the display's resources, else 96).
[[nodiscard]] uint32_t plat_get_dpi_for_system();
// SetProcessDPIAware: the layer is always DPI-aware; answers 1.
int32_t plat_set_process_dpi_aware();

[[nodiscard]] int32_t plat_get_system_metrics(int32_t index);
// SystemParametersInfoW: 1, or 0 with last error 87 for actions it does
// not serve or a null pointer.
int32_t plat_system_parameters_info_w(uint32_t action, uint32_t ui_param, void* pv_param, uint32_t win_ini);

// GetSysColor indexes the layer's own painting reads.
constexpr int32_t PLAT_COLOR_ACTIVECAPTION = 2;
constexpr int32_t PLAT_COLOR_INACTIVECAPTION = 3;
constexpr int32_t PLAT_COLOR_CAPTIONTEXT = 9;
constexpr int32_t PLAT_COLOR_ACTIVEBORDER = 10;
constexpr int32_t PLAT_COLOR_INACTIVEBORDER = 11;
constexpr int32_t PLAT_COLOR_BTNFACE = 15;
constexpr int32_t PLAT_COLOR_BTNSHADOW = 16;
constexpr int32_t PLAT_COLOR_GRAYTEXT = 17;
constexpr int32_t PLAT_COLOR_BTNTEXT = 18;
constexpr int32_t PLAT_COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int32_t PLAT_COLOR_BTNHIGHLIGHT = 20;
constexpr int32_t PLAT_COLOR_3DDKSHADOW = 21;
constexpr int32_t PLAT_COLOR_3DLIGHT = 22;

// GetSysColor: the Windows 10 default colours (0 for unknown indexes).
[[nodiscard]] PlatColorRef plat_get_sys_color(int32_t index);
