// The rows of the system settings table and the language mappings.
#include "ui/platform/plat_settings.h"

#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_lang.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_registry.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_seams.h"
#include "ui/kernel/krn_trace.h"
#include "ui/platform/plat_app.h"
#include "ui/platform/plat_winsvc.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// MessageBeep kinds.
constexpr uint32_t MB_OK = 0x00;
constexpr uint32_t MB_ICONERROR = 0x10;
constexpr uint32_t MB_ICONQUESTION = 0x20;
constexpr uint32_t MB_ICONWARNING = 0x30;
constexpr uint32_t MB_ICONINFORMATION = 0x40;

constexpr uint32_t KLF_SETFORPROCESS = 0x100;
// The graphics kind of this row: "X Windows" (9 is the Windows GDI kind).
constexpr int32_t GRAPHICS_KIND_X_WINDOWS = 8;
constexpr int32_t GRAPHICS_KIND_OPENGL = 7;
constexpr int32_t LOOK_WINDOWS_98 = 5;
constexpr int32_t LOOK_WINDOWS_XP = 6;
constexpr uint32_t REGISTRY_TEXT_BYTES = 128;
constexpr int32_t SETTINGS_OP_GET_COMP_DEP_INFO = 2092;

// A toolkit language and the keyboard languages that stand for it.
struct language_mapping {
    int32_t language;
    uint32_t primary;
    int32_t sublanguage; // -1 any, 1 only 1, -2 any other than 1
};

constexpr int32_t ANY = -1;
constexpr int32_t NOT_ONE = -2;

const language_mapping kLanguages[] = {
    {0, 0x09, ANY},  {1, 0x11, ANY},      {2, 0x0C, ANY},  {3, 0x07, ANY},  {4, 0x19, ANY},
    {5, 0x10, ANY},  {7, 0x0A, ANY},      {8, 0x12, ANY},  {9, 0x04, 1},    {10, 0x04, NOT_ONE},
    {12, 0x0D, ANY}, {13, 0x08, ANY},     {14, 0x1F, ANY}, {15, 0x05, ANY}, {16, 0x15, ANY},
    {17, 0x0E, ANY}, {18, 0x24, ANY},     {19, 0x16, NOT_ONE}, {20, 0x1B, ANY}, {21, 0x16, 1},
};

bool sublanguage_meets(int32_t condition, uint32_t sublanguage)
{
    if (condition == ANY)
        return true;
    if (condition == NOT_ONE)
        return sublanguage != 1;
    return sublanguage == static_cast<uint32_t>(condition);
}

// A REG_SZ value of the current user read as a decimal number; 0 on any
// failure.
int32_t registry_number(const char16_t* key_path, const char16_t* name)
{
    PlatHKey key = nullptr;
    if (plat_reg_open_key_ex_w(PLAT_HKEY_CURRENT_USER, key_path, 0, PLAT_KEY_QUERY_VALUE, &key) != 0)
        return 0;
    char16_t text[REGISTRY_TEXT_BYTES / sizeof(char16_t) + 1] = {};
    uint32_t size = REGISTRY_TEXT_BYTES;
    uint32_t type = 0;
    const int32_t status =
        plat_reg_query_value_ex_w(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(text), &size);
    plat_reg_close_key(key);
    if (status != 0 || type != PLAT_REG_SZ)
        return 0;
    const char16_t* p = text;
    while (*p == u' ' || *p == u'\t')
        ++p;
    const bool negative = *p == u'-';
    if (*p == u'-' || *p == u'+')
        ++p;
    int64_t value = 0;
    for (; *p >= u'0' && *p <= u'9' && value <= INT32_MAX; ++p)
        value = value * 10 + (*p - u'0');
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t spi_flag(uint32_t action)
{
    int32_t value = 0;
    return plat_system_parameters_info_w(action, 0, &value, 0) && value != 0 ? 1 : 0;
}

// ---- The Windows row ----------------------------------------------------------

int _uint_beep(int32_t)
{
    (void)plat_message_beep(MB_OK);
    return 0;
}

int _uint_get_screen_size(int32_t* width, int32_t* height)
{
    if (width != nullptr)
        *width = plat_get_system_metrics(PLAT_SM_CXSCREEN);
    if (height != nullptr)
        *height = plat_get_system_metrics(PLAT_SM_CYSCREEN);
    return 0;
}

int _uint_beep_kind(int32_t kind)
{
    static const uint32_t kinds[] = {MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION, MB_ICONQUESTION};
    (void)plat_message_beep(kind >= 0 && kind < 4 ? kinds[kind] : MB_OK);
    return 0;
}

int _uint_get_drag_rect(ui_rect* rectangle)
{
    rectangle->width = plat_get_system_metrics(PLAT_SM_CXDRAG);
    rectangle->height = plat_get_system_metrics(PLAT_SM_CYDRAG);
    rectangle->x = -(rectangle->width / 2);
    rectangle->y = -(rectangle->height / 2);
    return 0;
}

int32_t _uint_get_double_click_time()
{
    return static_cast<int32_t>(plat_get_double_click_time());
}

int32_t _uint_get_caret_blink_time()
{
    return static_cast<int32_t>(plat_get_caret_blink_time());
}

int32_t _uint_get_menu_show_delay()
{
    return registry_number(u"Control Panel\\Desktop", u"MenuShowDelay");
}

int32_t _uint_get_menu_drop_alignment()
{
    return spi_flag(PLAT_SPI_GETMENUDROPALIGNMENT);
}

int32_t _uint_use_overlay_plane()
{
    return uiplat::_uint_get_os_version() < 0x600 && _ui_krn_seam_get_platform_look() == GRAPHICS_KIND_OPENGL ? 0 : 1;
}

int32_t _uint_get_drag_full_windows()
{
    return registry_number(u"Control Panel\\Desktop", u"DragFullWindows") != 0 ? 1 : 0;
}

int32_t _uint_get_look_and_feel()
{
    return uiplat::_uint_get_os_version() <= 0x500 ? LOOK_WINDOWS_98 : LOOK_WINDOWS_XP;
}

int32_t _uint_get_display_config()
{
    static const int32_t flags = _uint_detect_display();
    return flags;
}

int32_t _uint_get_graphics_kind()
{
    return GRAPHICS_KIND_X_WINDOWS;
}

int32_t _uint_get_snap_to_default_button()
{
    return registry_number(u"Control Panel\\Mouse", u"SnapToDefaultButton") != 0 ? 1 : 0;
}

int32_t _uint_get_mouse_vanish()
{
    return spi_flag(PLAT_SPI_GETMOUSEVANISH);
}

int _uint_get_menu_metrics(int32_t* bar_height, int32_t* check_width, int32_t* check_height)
{
    if (bar_height != nullptr)
        *bar_height = plat_get_system_metrics(PLAT_SM_CYMENU);
    if (check_width != nullptr)
        *check_width = plat_get_system_metrics(PLAT_SM_CXMENUSIZE);
    if (check_height != nullptr)
        *check_height = plat_get_system_metrics(PLAT_SM_CYMENUSIZE);
    return 0;
}

int32_t _uint_get_scrollbar_width()
{
    return plat_get_system_metrics(PLAT_SM_CXVSCROLL);
}

int32_t _uint_get_drop_shadow()
{
    return spi_flag(PLAT_SPI_GETDROPSHADOW);
}

// The monitors as EnumDisplayMonitors hands them out, primary first.
struct monitor_lists {
    ui_rect* monitors;
    ui_rect* work_areas;
    int32_t count;
};

ui_rect to_ui_rect(const PlatRect& r)
{
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void put_monitor(ui_rect* list, int32_t count, bool primary, const ui_rect& rectangle)
{
    if (list == nullptr)
        return;
    if (!primary) {
        list[count] = rectangle;
        return;
    }
    for (int32_t i = count; i > 0; --i)
        list[i] = list[i - 1];
    list[0] = rectangle;
}

int32_t collect_monitor(PlatHmonitor monitor, PlatHdc, PlatRect*, PlatLparam data)
{
    auto* lists = reinterpret_cast<monitor_lists*>(data);
    PlatMonitorInfo info{};
    info.size = sizeof info;
    if (!plat_get_monitor_info_w(monitor, &info))
        return 1;
    const bool primary = (info.flags & PLAT_MONITORINFOF_PRIMARY) != 0;
    put_monitor(lists->monitors, lists->count, primary, to_ui_rect(info.monitor));
    put_monitor(lists->work_areas, lists->count, primary, to_ui_rect(info.work));
    ++lists->count;
    return 1;
}

// ---- The no-graphics row -----------------------------------------------------

int _uisg_beep(int32_t)
{
    uimsg_debug(64, "In _uisg_beep");
    return 0;
}

int _uisg_get_screen_size(int32_t* width, int32_t* height)
{
    if (width != nullptr)
        *width = 1000;
    if (height != nullptr)
        *height = 1000;
    return 0;
}

int _uisg_get_drag_rect(ui_rect* rectangle)
{
    *rectangle = {-5, -5, 10, 10};
    return 0;
}

int _uisg_get_menu_metrics(int32_t*, int32_t*, int32_t*)
{
    return 0;
}

int32_t _uisg_get_display_config()
{
    return 18;
}

int32_t _uisg_get_scrollbar_width()
{
    return 16;
}

int32_t _uisg_get_keyboard_language()
{
    return _ui_krn_seam_get_language();
}

int32_t _uisg_get_monitors(ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas)
{
    const ui_rect whole = {0, 0, 1000, 1000};
    for (ui_rect* output : {work_area, monitors, work_areas}) {
        if (output != nullptr)
            *output = whole;
    }
    return 1;
}

template <auto Value, typename... Args>
auto answer(Args...)
{
    return Value;
}

const ui_system_settings_table kWindowsSettingsRow = {
    .beep = _uint_beep,
    .screen_size = _uint_get_screen_size,
    .beep_kind = _uint_beep_kind,
    .refresh_windows = _uint_refresh_windows,
    .drag_rect = _uint_get_drag_rect,
    .activate_keyboard_layout = _uint_activate_keyboard_layout,
    .play_sound = nullptr, // no sound aliases here
    .double_click_time = _uint_get_double_click_time,
    .caret_blink_time = _uint_get_caret_blink_time,
    .menu_show_delay = _uint_get_menu_show_delay,
    .menu_drop_alignment = _uint_get_menu_drop_alignment,
    .overlay_plane = _uint_use_overlay_plane,
    .drag_full_windows = _uint_get_drag_full_windows,
    .look_and_feel = _uint_get_look_and_feel,
    .display_config = _uint_get_display_config,
    .platform_look = _uint_get_graphics_kind,
    .snap_to_default_button = _uint_get_snap_to_default_button,
    .mouse_vanish = _uint_get_mouse_vanish,
    .menu_metrics = _uint_get_menu_metrics,
    .scrollbar_width = _uint_get_scrollbar_width,
    .keyboard_language = _uint_get_keyboard_language,
    .monitors = _uint_get_monitors,
    .platform_query = nullptr,
    .dpi_scale = _uint_get_dpi_scale,
    .effect = _uint_get_effect,
    .drop_shadow = _uint_get_drop_shadow,
};

const ui_system_settings_table kNoGraphicsRow = {
    .beep = _uisg_beep,
    .screen_size = _uisg_get_screen_size,
    .beep_kind = answer<0, int32_t>,
    .refresh_windows = answer<0>,
    .drag_rect = _uisg_get_drag_rect,
    .activate_keyboard_layout = answer<0, int32_t>,
    .play_sound = nullptr,
    .double_click_time = answer<int32_t{0}>,
    .caret_blink_time = answer<int32_t{0}>,
    .menu_show_delay = answer<int32_t{0}>,
    .menu_drop_alignment = answer<int32_t{0}>,
    .overlay_plane = answer<int32_t{0}>,
    .drag_full_windows = answer<int32_t{0}>,
    .look_and_feel = answer<int32_t{0}>,
    .display_config = _uisg_get_display_config,
    .platform_look = answer<int32_t{0}>,
    .snap_to_default_button = answer<int32_t{0}>,
    .mouse_vanish = answer<int32_t{0}>,
    .menu_metrics = _uisg_get_menu_metrics,
    .scrollbar_width = _uisg_get_scrollbar_width,
    .keyboard_language = _uisg_get_keyboard_language,
    .monitors = _uisg_get_monitors,
    .platform_query = nullptr,
    .dpi_scale = nullptr,
    .effect = nullptr,
    .drop_shadow = nullptr,
};

// Rows 1 and 3: no display kind in use selects them.
const ui_system_settings_table kPlaceholderRow = {
    .beep = answer<-1, int32_t>,
    .screen_size = answer<-1, int32_t*, int32_t*>,
    .beep_kind = answer<-1, int32_t>,
    .refresh_windows = answer<-1>,
    .drag_rect = answer<-1, ui_rect*>,
    .activate_keyboard_layout = answer<-1, int32_t>,
    .play_sound = nullptr,
    .double_click_time = answer<int32_t{0}>,
    .caret_blink_time = answer<int32_t{0}>,
    .menu_show_delay = answer<int32_t{0}>,
    .menu_drop_alignment = answer<int32_t{0}>,
    .overlay_plane = answer<int32_t{0}>,
    .drag_full_windows = answer<int32_t{0}>,
    .look_and_feel = answer<int32_t{0}>,
    .display_config = answer<int32_t{-1}>,
    .platform_look = answer<int32_t{0}>,
    .snap_to_default_button = answer<int32_t{0}>,
    .mouse_vanish = answer<int32_t{0}>,
    .menu_metrics = answer<-1, int32_t*, int32_t*, int32_t*>,
    .scrollbar_width = answer<int32_t{-1}>,
    .keyboard_language = answer<int32_t{-1}>,
    .monitors = answer<int32_t{0}, ui_rect*, ui_rect*, ui_rect*>,
    .platform_query = nullptr,
    .dpi_scale = nullptr,
    .effect = nullptr,
    .drop_shadow = nullptr,
};

} // namespace

const ui_system_settings_table* _ui_system_settings_row(int32_t display_kind)
{
    switch (display_kind) {
    case 0: return &kNoGraphicsRow;
    case 1: case 3: return &kPlaceholderRow;
    case 2: return &kWindowsSettingsRow;
    default: return nullptr;
    }
}

int32_t _uint_language_of_layout(uint32_t language)
{
    const uint32_t primary = language & 0x3FF;
    const uint32_t sublanguage = (language >> 10) & 0x3F;
    if (primary == 0x00)
        return 0;
    for (const language_mapping& entry : kLanguages) {
        if (entry.primary == primary && sublanguage_meets(entry.sublanguage, sublanguage))
            return entry.language;
    }
    return -1;
}

int32_t _uint_get_keyboard_language()
{
    return _uint_language_of_layout(static_cast<uint32_t>(plat_get_keyboard_layout(0) & 0xFFFF));
}

int _uint_activate_keyboard_layout(int32_t language)
{
    if (lang_is_custom_locale(language))
        return 0;
    const int32_t count = plat_get_keyboard_layout_list(0, nullptr);
    if (count <= 0)
        return 0;
    auto* layouts = static_cast<uintptr_t*>(xar_alloc(count, sizeof(uintptr_t), 1));
    if (layouts == nullptr)
        return 0;
    const int32_t got = plat_get_keyboard_layout_list(count, layouts);
    uint32_t primary = 0x00;
    int32_t condition = ANY;
    for (const language_mapping& entry : kLanguages) {
        if (entry.language == language) {
            primary = entry.primary;
            condition = entry.sublanguage;
            break;
        }
    }
    for (int32_t i = 0; i < got; ++i) {
        const uint32_t identifier = static_cast<uint32_t>(layouts[i] & 0xFFFF);
        if ((identifier & 0x3FF) == primary && sublanguage_meets(condition, (identifier >> 10) & 0x3F)) {
            (void)plat_activate_keyboard_layout(layouts[i], KLF_SETFORPROCESS);
            break;
        }
    }
    xar_free(&layouts);
    return 0;
}

int32_t _uint_get_monitors(ui_rect* work_area, ui_rect* monitors, ui_rect* work_areas)
{
    const int32_t count = plat_get_system_metrics(PLAT_SM_CMONITORS);
    if (work_area != nullptr) {
        PlatRect work{};
        if (plat_system_parameters_info_w(PLAT_SPI_GETWORKAREA, 0, &work, 0)) {
            *work_area = to_ui_rect(work);
        } else {
            *work_area = {0, 0, 0, 0};
            (void)_uint_get_screen_size(&work_area->width, &work_area->height);
        }
    }
    if (monitors != nullptr || work_areas != nullptr) {
        monitor_lists lists = {monitors, work_areas, 0};
        (void)plat_enum_display_monitors(nullptr, nullptr, collect_monitor, reinterpret_cast<PlatLparam>(&lists));
    }
    return count;
}

int _uint_get_effect(int32_t kind, int32_t* slide, int32_t* fade)
{
    switch (kind) {
    case 1:
    case 2: {
        const bool tooltips = kind == 1;
        if (!spi_flag(tooltips ? PLAT_SPI_GETTOOLTIPANIMATION : PLAT_SPI_GETMENUANIMATION))
            return 0;
        if (spi_flag(tooltips ? PLAT_SPI_GETTOOLTIPFADE : PLAT_SPI_GETMENUFADE))
            *fade = 1;
        else
            *slide = 1;
        return 1;
    }
    case 4:
        if (!spi_flag(PLAT_SPI_GETSELECTIONFADE))
            return 0;
        *fade = 1;
        return 1;
    case 8:
        if (!spi_flag(PLAT_SPI_GETCOMBOBOXANIMATION))
            return 0;
        *slide = 1;
        return 1;
    default:
        return 0;
    }
}

int _uint_refresh_windows()
{
    if (_ui_krn_trail_is_playing())
        return 0;
    db_handle* devices = nullptr;
    const int32_t count = _ui_krn_seam_get_device_list(&devices);
    if (count <= 0 || devices == nullptr)
        return 0;
    (void)_ui_krn_seam_redraw_list_flush();
    for (int32_t i = count - 1; i >= 0; --i) {
        if (!_ui_krn_is_managed(devices[i]))
            continue;
        // A dialog answers with its native window first and its view
        // second, in place of the module instance and its platform parts.
        void* window = nullptr;
        void* view = nullptr;
        void* third = nullptr;
        void* arguments[] = {&window, &view, &third};
        if (_ui_krn_class_do_operation(devices[i], SETTINGS_OP_GET_COMP_DEP_INFO, arguments) != 0 || window == nullptr)
            continue;
        const auto hwnd = static_cast<PlatHwnd>(window);
        if (plat_is_window_visible(hwnd))
            (void)plat_redraw_window(hwnd, nullptr, nullptr, PLAT_RDW_UPDATENOW | PLAT_RDW_ALLCHILDREN);
    }
    _ui_krn_free(devices);
    return 0;
}
