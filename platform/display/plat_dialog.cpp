// Dialogs from templates. A template is read unit by unit with its
// alignments (the header and its strings on 16-bit boundaries, each item on
// a 32-bit one); sizes are dialog units, x * base width / 4 and
// y * base height / 8 pixels.
#include "platform/display/plat_dialog.h"

#include "platform/display/internal/plat_window_internal.h"
#include "platform/display/plat_font.h"
#include "platform/display/plat_gdi.h"
#include "platform/display/plat_input.h"
#include "platform/display/plat_message.h"
#include "platform/display/plat_screen.h"
#include "platform/display/plat_window.h"
#include "platform/plat_lasterror.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Builds a dialog window and its controls from an in-memory template and gives the dialog its
// default message handling. A reader walks the template once, front to back: the header first,
// then one item per control, so a field must be consumed even when its value is not used. The
// header's font fixes the base units that turn dialog units into pixels. Those units and the font
// are kept as properties of the dialog window, where the later rectangle mapping and the final
// cleanup find them. The dialog procedure sits in the window's extra bytes and is asked before the
// default handling.
constexpr uint32_t ERROR_RESOURCE_NAME_NOT_FOUND = 1814;
constexpr uint32_t WS_TABSTOP = 0x00010000;
constexpr uint32_t WM_SETFONT = 0x0030;
constexpr const char16_t* DIALOG_CLASS = u"#32770";

// Dialog units of the system font (GetDialogBaseUnits).
constexpr int32_t SYSTEM_BASE_X = 8;
constexpr int32_t SYSTEM_BASE_Y = 16;

// Reads a template, unit by unit.
class TemplateReader {
public:
    explicit TemplateReader(const void* start) : m_at(static_cast<const uint8_t*>(start)) {}

    uint16_t Word()
    {
        uint16_t value;
        // Copied rather than read through a cast pointer, as a 32-bit field of the template may
        // lie on a 16-bit boundary.
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    uint32_t Dword()
    {
        uint32_t value;
        std::memcpy(&value, m_at, sizeof value);
        m_at += sizeof value;
        return value;
    }
    // Positions are signed: the word 0xFFF6 is -10, a place left of or above the origin.
    int16_t Short() { return static_cast<int16_t>(Word()); }
    uint8_t Byte() { return *m_at++; }
    // A NUL-terminated UTF-16 text.
    std::u16string Text()
    {
        std::u16string text;
        // The terminator is consumed but not stored, which leaves the reader at the field after
        // the text.
        for (uint16_t unit = Word(); unit != 0; unit = Word())
            text.push_back(static_cast<char16_t>(unit));
        return text;
    }
    // A name or ordinal: nothing (0), an ordinal (0xFFFF then the number)
    // or a text.
    struct NameOrOrdinal {
        bool present = false;
        uint16_t ordinal = 0;  // 0 for a text
        std::u16string text;
    };
    NameOrOrdinal Name()
    {
        NameOrOrdinal name;
        uint16_t first;
        // Looks at the first unit without moving, since for a text that unit is already its first
        // character and Text() has to read it again. The units 0xFFFF 0x0080 give ordinal 0x80 and
        // take four bytes; a single 0 takes two and leaves present false.
        std::memcpy(&first, m_at, sizeof first);
        if (first == 0) {
            m_at += 2;
        } else if (first == 0xFFFF) {
            m_at += 2;
            name.present = true;
            name.ordinal = Word();
        } else {
            name.present = true;
            name.text = Text();
        }
        return name;
    }
    void Skip(size_t bytes) { m_at += bytes; }
    const void* At() const { return m_at; }
    void AlignDword()
    {
        const uintptr_t at = reinterpret_cast<uintptr_t>(m_at);
        // Works on the address, not on the offset in the template, so the template itself has to
        // start on a 32-bit boundary for the items to be found. An address ending in 2 moves by (4
        // - 2) % 4 = 2; an aligned one gives 4 % 4 = 0 and stays.
        m_at += (4 - at % 4) % 4;
    }

private:
    const uint8_t* m_at;
};

struct DialogHeader {
    bool extended;
    uint32_t style;
    uint32_t ex_style;
    uint16_t items;
    int16_t x, y, cx, cy;
    TemplateReader::NameOrOrdinal menu, window_class;
    std::u16string title;
    bool has_font;
    uint16_t point_size;
    uint16_t weight;
    uint8_t italic;
    uint8_t charset;
    std::u16string face;
};

// One control as the template describes it. The names are copies, but creation_data points into
// the caller's template, which therefore has to stay in place until the control has been created.
struct ItemTemplate {
    uint32_t style;
    uint32_t ex_style;
    int16_t x, y, cx, cy;
    uint32_t id;
    TemplateReader::NameOrOrdinal window_class, title;
    const void* creation_data;  // the item's extra bytes with their size word, or null
};

DialogHeader read_header(TemplateReader& in)
{
    DialogHeader h{};
    const uint16_t version = in.Word();
    const uint16_t signature = in.Word();
    // The plain form has no version: its first two words are the halves of the style. A style of
    // 0x80C800C0 reads as 0x00C0 and 0x80C8, fails this test and is put together again below. The
    // extended form also stores its two style words in the opposite order.
    h.extended = version == 1 && signature == 0xFFFF;
    if (h.extended) {
        (void)in.Dword();  // help id
        h.ex_style = in.Dword();
        h.style = in.Dword();
    } else {
        h.style = static_cast<uint32_t>(version) | (static_cast<uint32_t>(signature) << 16);
        h.ex_style = in.Dword();
    }
    h.items = in.Word();
    h.x = in.Short();
    h.y = in.Short();
    h.cx = in.Short();
    h.cy = in.Short();
    h.menu = in.Name();
    h.window_class = in.Name();
    h.title = in.Text();
    // DS_SHELLFONT is DS_SETFONT with DS_FIXEDSYS, which a font name follows too.
    h.has_font = (h.style & PLAT_DS_SETFONT) != 0;
    // These fields sit between the title and the first item, so they have to be read for the items
    // to be found. A plain template gives just size and face; weight, italic and charset then stay
    // zero.
    if (h.has_font) {
        h.point_size = in.Word();
        if (h.extended) {
            h.weight = in.Word();
            h.italic = in.Byte();
            h.charset = in.Byte();
        }
        h.face = in.Text();
    }
    return h;
}

ItemTemplate read_item(TemplateReader& in, bool extended)
{
    ItemTemplate item{};
    // Aligning before an item, not after it, covers both the end of the header and the odd tail of
    // the previous item's creation data.
    in.AlignDword();
    if (extended) {
        (void)in.Dword();  // help id
        item.ex_style = in.Dword();
        item.style = in.Dword();
    } else {
        item.style = in.Dword();
        item.ex_style = in.Dword();
    }
    item.x = in.Short();
    item.y = in.Short();
    item.cx = in.Short();
    item.cy = in.Short();
    // The id is 32 bits wide in the extended form and 16 in the plain one; the wrong width would
    // shift the fields after it.
    item.id = extended ? in.Dword() : in.Word();
    item.window_class = in.Name();
    item.title = in.Name();
    // The creation data: a size word, then (the size counting that word
    // in the plain form, not in the extended one) the bytes the control
    // receives, through its size word, as its creation parameter.
    item.creation_data = in.At();
    // With a size word of 6, the extended form skips six more bytes and the plain form four. A
    // plain size of 1 or 2 holds nothing beyond the word itself, and the lower bound keeps the
    // subtraction from wrapping.
    const uint16_t extra = in.Word();
    if (extra == 0)
        item.creation_data = nullptr;
    else
        in.Skip(extended ? extra : (extra > 2 ? extra - 2u : 0u));
    return item;
}

// The predefined control classes that templates name by ordinal.
const char16_t* class_of_ordinal(uint16_t ordinal)
{
    switch (ordinal) {
    case 0x0080: return u"Button";
    case 0x0081: return u"Edit";
    case 0x0082: return u"Static";
    case 0x0083: return u"ListBox";
    case 0x0084: return u"ScrollBar";
    case 0x0085: return u"ComboBox";
    default: return nullptr;
    }
}

// The class name a template gives (an atom as a pointer value for an
// ordinal that is no predefined control).
const char16_t* class_name_of(const TemplateReader::NameOrOrdinal& name, const char16_t* fallback)
{
    if (!name.present)
        return fallback;
    if (name.ordinal != 0) {
        if (const char16_t* known = class_of_ordinal(name.ordinal))
            return known;
        // Not an address: the number travels in the pointer's value, as Windows passes class
        // atoms, and must not be read through.
        return reinterpret_cast<const char16_t*>(static_cast<uintptr_t>(name.ordinal));
    }
    // Points into the name passed in, so that header or item has to outlive the use of the result.
    return name.text.c_str();
}

// Base units of a dialog: its font's average width of the letters and
// its cell height, or the system font's.
PlatSize base_units_of_font(PlatHfont font)
{
    if (!font)
        return PlatSize{SYSTEM_BASE_X, SYSTEM_BASE_Y};
    PlatHdc dc = plat_create_compatible_dc(nullptr);
    if (!dc)
        return PlatSize{SYSTEM_BASE_X, SYSTEM_BASE_Y};
    PlatHgdiobj old = plat_select_object(dc, font);
    const char16_t letters[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    PlatSize extent{};
    PlatTextMetricW metrics{};
    PlatSize base{SYSTEM_BASE_X, SYSTEM_BASE_Y};
    // Any failed or empty measurement leaves the system font's units in place. The 52 letters are
    // averaged with rounding: a width of 390 gives 390 / 26 = 15, then (15 + 1) / 2 = 8 for a true
    // average of 7.5.
    if (plat_get_text_extent_point32_w(dc, letters, 52, &extent) && plat_get_text_metrics_w(dc, &metrics) &&
        extent.cx > 0 && metrics.tmHeight > 0)
        base = PlatSize{(extent.cx / 26 + 1) / 2, metrics.tmHeight};
    // The font has to leave the context before the context goes, because the dialog goes on using
    // it.
    plat_select_object(dc, old);
    plat_delete_dc(dc);
    return base;
}

// Halves round away from zero, in 64 bits so that the product can't overflow: 5 units at base 6
// over 4 are 30 / 4, giving (30 + 2) / 4 = 8, and -5 units give -8.
int32_t scale(int32_t value, int32_t base, int32_t divisor)
{
    // MulDiv's rounding, for negative values too.
    const int64_t product = static_cast<int64_t>(value) * base;
    return static_cast<int32_t>(product >= 0 ? (product + divisor / 2) / divisor : (product - divisor / 2) / divisor);
}

// Width and height are scaled on their own and added to the corner, so that items of equal size
// stay equal in pixels wherever they stand. At a base width of 6, x 1 and cx 1 give left 2 and
// right 4, while scaling the right edge, 2 units, directly would give 3.
PlatRect to_pixels(PlatSize base, int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    const int32_t left = scale(x, base.cx, 4);
    const int32_t top = scale(y, base.cy, 8);
    return PlatRect{left, top, left + scale(cx, base.cx, 4), top + scale(cy, base.cy, 8)};
}

// The dialog's base units, kept as a property of the dialog window.
constexpr const char16_t* BASE_UNITS_PROPERTY = u"PlatDialogBaseUnits";

void ensure_dialog_class(PlatHinstance instance)
{
    static std::once_flag once;
    // Registered once per process, under the instance of the first caller; later dialogs share the
    // class whatever instance they pass.
    std::call_once(once, [instance] {
        PlatWndClassW wc{};
        wc.style = PLAT_CS_DBLCLKS | PLAT_CS_SAVEBITS | PLAT_CS_GLOBALCLASS;
        wc.wnd_proc = plat_def_dlg_proc_w;
        // Room for the three pointer-sized slots at 0, 8 and 16, the last of which ends at byte
        // 24.
        wc.wnd_extra = PLAT_DLGWINDOWEXTRA;
        wc.instance = instance;
        wc.class_name = DIALOG_CLASS;
        (void)plat_register_class_w(&wc);
    });
}

PlatDlgProc dialog_proc_of(PlatHwnd hwnd)
{
    return reinterpret_cast<PlatDlgProc>(plat_get_window_long_ptr_w(hwnd, PLAT_DWLP_DLGPROC));
}

// Messages whose answer is the dialog procedure's own rather than
// DWLP_MSGRESULT.
bool answers_directly(uint32_t message)
{
    // The answer itself carries the meaning here, such as the brush of a colour message or the
    // focus choice of WM_INITDIALOG. Sent through DWLP_MSGRESULT, it would be lost as 0 unless the
    // procedure had stored it there too.
    return message == PLAT_WM_INITDIALOG || message == 0x0132 /* WM_CTLCOLORMSGBOX */ ||
           (message >= 0x0133 && message <= 0x0138) /* WM_CTLCOLOREDIT .. WM_CTLCOLORSTATIC */ ||
           message == 0x0039 /* WM_COMPAREITEM */ || message == 0x002F /* WM_VKEYTOITEM */ ||
           message == 0x002E /* WM_CHARTOITEM */ || message == 0x0037 /* WM_QUERYDRAGICON */;
}

}  // namespace

int32_t plat_get_dialog_base_units()
{
    return SYSTEM_BASE_X | (SYSTEM_BASE_Y << 16);
}

int32_t plat_map_dialog_rect(PlatHwnd dialog, PlatRect* rect)
{
    if (!plat_window_checked(dialog) || !rect)
        return 0;
    // Width in the low 16 bits and height above them, as stored at creation: 8 by 16 is
    // 0x00100008. Zero means that the window has no such property, and the system font's units
    // apply.
    const intptr_t packed = plat_get_prop_w(dialog, BASE_UNITS_PROPERTY);
    const PlatSize base = packed ? PlatSize{static_cast<int32_t>(packed & 0xFFFF), static_cast<int32_t>(packed >> 16)}
                                 : PlatSize{SYSTEM_BASE_X, SYSTEM_BASE_Y};
    *rect = PlatRect{scale(rect->left, base.cx, 4), scale(rect->top, base.cy, 8), scale(rect->right, base.cx, 4),
                     scale(rect->bottom, base.cy, 8)};
    return 1;
}

PlatLresult plat_def_dlg_proc_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    if (PlatDlgProc proc = dialog_proc_of(hwnd)) {
        (void)plat_set_window_long_ptr_w(hwnd, PLAT_DWLP_MSGRESULT, 0);
        // The result slot was cleared just before, so a procedure that handles a message without
        // setting a result answers 0 and not the result of an earlier message.
        const intptr_t handled = proc(hwnd, message, wparam, lparam);
        if (handled)
            return answers_directly(message) ? handled : plat_get_window_long_ptr_w(hwnd, PLAT_DWLP_MSGRESULT);
        // The procedure may have destroyed the dialog and still returned 0; the default handling
        // must not run on a window that is gone.
        if (!plat_is_window(hwnd))
            return 0;
    }
    switch (message) {
    case PLAT_WM_CLOSE:
        // A dialog closes as its Cancel button would.
        plat_post_message_w(hwnd, PLAT_WM_COMMAND, PLAT_IDCANCEL, 0);
        // Nothing is destroyed here: the dialog stays until its procedure acts on the posted
        // command.
        return 0;
    case PLAT_WM_ERASEBKGND: {
        PlatRect client{};
        if (!wparam || !plat_get_client_rect(hwnd, &client))
            return 0;
        PlatHbrush brush = plat_create_solid_brush(plat_get_sys_color(15 /* COLOR_BTNFACE */));
        plat_fill_rect(reinterpret_cast<PlatHdc>(wparam), &client, brush);
        plat_delete_object(brush);
        return 1;
    }
    case PLAT_WM_NCDESTROY:
        (void)plat_remove_prop_w(hwnd, BASE_UNITS_PROPERTY);
        // The dialog owns the font made from its template, while the controls merely hold its
        // handle. Taking the property off as it is read leaves no stale handle behind.
        if (intptr_t font = plat_remove_prop_w(hwnd, u"PlatDialogFont"))
            plat_delete_object(reinterpret_cast<PlatHfont>(font));
        return plat_def_window_proc_w(hwnd, message, wparam, lparam);
    default:
        return plat_def_window_proc_w(hwnd, message, wparam, lparam);
    }
}

PlatHwnd plat_create_dialog_indirect_param_w(PlatHinstance instance, const void* dialog_template, PlatHwnd owner,
                                             PlatDlgProc dialog_proc, PlatLparam init)
{
    if (!dialog_template) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    TemplateReader in(dialog_template);
    const DialogHeader header = read_header(in);
    // Refused before the font or a window exists, so there is nothing to release.
    if (header.menu.present) {
        plat_set_last_error(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ensure_dialog_class(instance);

    PlatHfont font = nullptr;
    if (header.has_font) {
        PlatLogFontW logfont{};
        // A negative height asks for the character height rather than the cell height. Points are
        // 1/72 inch: 8 points at 96 dpi are 768 / 72, rounded to 11, hence -11.
        logfont.lfHeight = -scale(header.point_size, static_cast<int32_t>(plat_get_dpi_for_system()), 72);
        logfont.lfWeight = header.weight;
        logfont.lfItalic = header.italic;
        logfont.lfCharSet = header.charset;
        // Cut to leave the last unit of the zeroed field as the terminator.
        const size_t length = std::min<size_t>(header.face.size(), PLAT_LF_FACESIZE - 1);
        std::memcpy(logfont.lfFaceName, header.face.data(), length * sizeof(char16_t));
        font = plat_create_font_indirect_w(&logfont);
    }
    // Without a font, or when it could not be made, the system font's units are used and the
    // dialog is still created.
    const PlatSize base = base_units_of_font(font);

    // The client area in pixels, placed against the screen (DS_ABSALIGN)
    // or the owner's client area, then grown by the frame.
    PlatRect rect = to_pixels(base, header.x, header.y, header.cx, header.cy);
    uint32_t ex_style = header.ex_style;
    if (header.style & PLAT_DS_MODALFRAME)
        ex_style |= PLAT_WS_EX_DLGMODALFRAME;
    // Kept hidden until the controls exist and WM_INITDIALOG has run; the template's own style
    // decides at the end whether to show it.
    const uint32_t style = header.style & ~PLAT_WS_VISIBLE;
    (void)plat_adjust_window_rect_ex(&rect, style, 0, ex_style);
    if (!(header.style & PLAT_DS_ABSALIGN) && owner && !(style & PLAT_WS_CHILD)) {
        PlatPoint origin{0, 0};
        if (plat_client_to_screen(owner, &origin))
            rect = PlatRect{rect.left + origin.x, rect.top + origin.y, rect.right + origin.x, rect.bottom + origin.y};
    }
    // Replaces the position worked out above but keeps the size, frame included. A width of 400 in
    // an area from 0 to 1920 gives left (1920 - 400) / 2 = 760.
    if (header.style & PLAT_DS_CENTER) {
        PlatRect area = plat_screen_primary_rect();
        if (owner && !(style & PLAT_WS_CHILD))
            (void)plat_get_window_rect(owner, &area);
        const int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
        rect.left = area.left + (area.right - area.left - width) / 2;
        rect.top = area.top + (area.bottom - area.top - height) / 2;
        rect.right = rect.left + width;
        rect.bottom = rect.top + height;
    }

    const std::u16string title = header.title;
    // The dialog procedure is stored after this call returns, so messages sent during creation do
    // not reach it.
    PlatHwnd dialog = plat_create_window_ex_w(ex_style, class_name_of(header.window_class, DIALOG_CLASS),
                                              title.c_str(), style, rect.left, rect.top, rect.right - rect.left,
                                              rect.bottom - rect.top, owner, 0, instance, nullptr);
    if (!dialog) {
        // No window has taken over the font yet, so it has to be deleted here; once it is a
        // property of the dialog, plat_def_dlg_proc_w deletes it at WM_NCDESTROY.
        if (font)
            plat_delete_object(font);
        return nullptr;
    }
    (void)plat_set_window_long_ptr_w(dialog, PLAT_DWLP_DLGPROC, reinterpret_cast<intptr_t>(dialog_proc));
    (void)plat_set_prop_w(dialog, BASE_UNITS_PROPERTY, base.cx | (static_cast<intptr_t>(base.cy) << 16));
    if (font) {
        (void)plat_set_prop_w(dialog, u"PlatDialogFont", reinterpret_cast<intptr_t>(font));
        plat_send_message_w(dialog, WM_SETFONT, reinterpret_cast<PlatWparam>(font), 0);
    }

    PlatHwnd first_tabstop = nullptr;
    for (uint16_t i = 0; i < header.items; ++i) {
        const ItemTemplate item = read_item(in, header.extended);
        const PlatRect place = to_pixels(base, item.x, item.y, item.cx, item.cy);
        // A title given by ordinal names a resource, not a text, and the control starts with an
        // empty one.
        const std::u16string text = item.title.present && item.title.ordinal == 0 ? item.title.text : u"";
        PlatHwnd control = plat_create_window_ex_w(
            item.ex_style | 0x00000004 /* WS_EX_NOPARENTNOTIFY */, class_name_of(item.window_class, nullptr),
            text.c_str(), item.style | PLAT_WS_CHILD, place.left, place.top, place.right - place.left,
            place.bottom - place.top, dialog, item.id, instance, const_cast<void*>(item.creation_data));
        if (!control) {
            if (header.style & PLAT_DS_NOFAILCREATE)
                continue;
            // Saved first, as destroying the dialog may set another error and hide why the control
            // failed.
            const uint32_t error = plat_get_last_error();
            plat_destroy_window(dialog);
            plat_set_last_error(error);
            return nullptr;
        }
        if (font)
            plat_send_message_w(control, WM_SETFONT, reinterpret_cast<PlatWparam>(font), 0);
        if (!first_tabstop && (item.style & WS_TABSTOP))
            first_tabstop = control;
    }

    // Sent after the last control is made, so that the procedure can reach them all. wParam is the
    // first control in template order with WS_TABSTOP, or null when there is none.
    const PlatLresult focus_default =
        plat_send_message_w(dialog, PLAT_WM_INITDIALOG, reinterpret_cast<PlatWparam>(first_tabstop), init);
    // The procedure may have ended the dialog while initialising it; the caller then gets null,
    // not a dead handle.
    if (!plat_is_window(dialog))
        return nullptr;
    // A zero answer means that the procedure has placed the focus itself, and it is left there.
    if (focus_default && first_tabstop && (header.style & PLAT_WS_VISIBLE))
        plat_set_focus(first_tabstop);
    if (header.style & PLAT_WS_VISIBLE) {
        plat_show_window(dialog, PLAT_SW_SHOWNORMAL);
        plat_update_window(dialog);
    }
    return dialog;
}
