// This module implements what an application reads and runs on an
// HTMLWindow: the selected text, the items of the document by index or
// name with their attributes, the check of attributes that cannot be
// set, the inquire of the computed attributes, naming the focus item or
// the item to show, and the operations (replacing part of the text, the
// selection, the items and their attributes, the item under a point).
#include <algorithm>
#include <cstring>
#include <string>

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_mbconv.h"
#include "coretools/services/ct_strdup.h"
#include "ui/components/internal/htmlwin_internal.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"
#include "ui/database/ui_msg.h"
#include "ui/graphics/gfx_font.h"
#include "ui/kernel/krn_actions.h"
#include "ui/kernel/krn_trace.h"
#include "ui/richtext/rt_html.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace htmlwin {

namespace {

// As an offset this stands for the end of a run rather than a count of characters, so
// text_position compares it before doing any arithmetic with it.
constexpr int32_t PAST_END = 0x7FFFFFFF;

// The copy lets callers pass the buffer of a temporary string, as inquire does with selected_text.
// Null becomes an empty string, so the receiver gets text in either case.
char16_t* new_wide(const char16_t* text)
{
    return wcstr_dup(text != nullptr ? text : u"");
}

char* new_text(const char* text)
{
    return cstr_dup(text != nullptr ? text : "");
}

// String as wide text.
std::u16string wide_string(db_handle window)
{
    const char* text = text_or_null(window, ATTR_STRING);
    if (text == nullptr || text[0] == 0)
        return {};
    // One unit is reserved for each byte of String plus the terminator; the resize after the
    // conversion cuts the result to the length really written.
    std::u16string wide(std::char_traits<char>::length(text) + 1, u'\0');
    if (ct_strtows(wide.data(), text) == nullptr)
        return {};
    wide.resize(std::char_traits<char16_t>::length(wide.c_str()));
    return wide;
}

// The character position in the plain text of a point at offset in the
// box at item index (a box without text stands for where the next text
// begins, or the end).
int32_t text_position(const int32_t* lengths, const int32_t* serials, int32_t runs, int32_t item, int32_t offset,
                      bool end)
{
    // The walk relies on serials rising, as it stops at the first run of a later item. position
    // counts the characters of all runs passed, in_item only those of the item looked for. With
    // lengths 5, 3, 4 and serials 2, 2, 4, item 2 at offset 6 passes the first run and lands 1
    // into the second, giving 6. Item 3 has no run and gives 8, where item 4 begins.
    int32_t position = 0;
    int32_t in_item = 0;
    for (int32_t i = 0; i < runs; ++i) {
        if (serials[i] == item) {
            const int32_t left = offset == PAST_END ? lengths[i] : offset - in_item;
            // A negative offset depends on the side asked for. As a start it is raised to 0 and
            // gives the item's beginning; as an end it fits no run, so the walk goes on past the
            // item. With the runs 5, 3, 4 of items 2, 2, 4, offset -1 in item 2 gives 0 as a start
            // and 8 as an end.
            if (left <= lengths[i] && (left >= 0 || !end))
                return position + std::max(left, 0);
            in_item += lengths[i];
        } else if (serials[i] > item) {
            return position;
        }
        position += lengths[i];
    }
    return position;
}

bool same_name(const char* a, const char* b)
{
    // The cast keeps bytes above 127 from reaching the conversion as negative numbers where char
    // is signed.
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (ct_char_tolower(static_cast<unsigned char>(*a)) != ct_char_tolower(static_cast<unsigned char>(*b)))
            return false;
    // The loop ends as soon as one name does, so the names are equal only if both stand at their
    // terminator: "item" and "items" differ here.
    return *a == *b;
}

} // namespace

int store_wide_text(db_handle window, const char16_t* text)
{
    const std::u16string wide = text != nullptr ? text : u"";
    // Room for three bytes for each UTF-16 unit and the terminator; the string is cut to its real
    // length after the conversion.
    std::string narrow(wide.size() * 3 + 1, '\0');
    // A failed conversion returns before String is touched. The encoding attribute is likewise set
    // only once the new String has been stored.
    if (ct_wstostr(narrow.data(), wide.c_str()) == nullptr)
        return -1;
    narrow.resize(std::char_traits<char>::length(narrow.c_str()));
    if (_ui_attr_modify_str(window, ATTR_STRING, narrow.c_str()) == -1)
        return -1;
    (void)_ui_attr_modify_int(window, ATTR_HTML_ENCODING, 1);
    return 0;
}

std::u16string selected_text(db_handle window)
{
    rt_box* document = document_of(window);
    rt_box* const* boxes = nullptr;
    // This runs before the anchor and caret items are read below, since both are used as indexes
    // into boxes without a further test.
    const int32_t count = drop_stale_indexes(window);
    if (document == nullptr || display_list(window, &boxes) == 0 || count == 0)
        return {};
    const int32_t anchor_item = int_of(window, ATTR_HTML_SEL_ANCHOR_POS);
    const int32_t caret_item = int_of(window, ATTR_HTML_CARET_POS);
    int32_t anchor = 0;
    int32_t unused = 0;
    int32_t caret = 0;
    // The anchor takes the first offset of its box and the caret the second offset of its own; the
    // other value of each call is not needed.
    if (_ui_html_get_selection(boxes[anchor_item], &anchor, &unused) != 0 ||
        _ui_html_get_selection(boxes[caret_item], &unused, &caret) != 0)
        return {};
    // An anchor and caret at the same place select nothing, so the plain text of the document need
    // not be fetched.
    if (anchor_item == caret_item && anchor == caret)
        return {};
    char16_t* characters = nullptr;
    int32_t* lengths = nullptr;
    int32_t* serials = nullptr;
    if (_ui_html_get_text(document, &characters, nullptr, &lengths, &serials) != 0)
        return {};
    // The lengths and serials run in parallel, one entry for each run of text, so the count of one
    // serves for both.
    const int32_t runs = xar_count(&lengths);
    int32_t from = text_position(lengths, serials, runs, anchor_item, anchor, false);
    int32_t to = text_position(lengths, serials, runs, caret_item, caret, true);
    // The caret may lie before the anchor. Positions 8 and 3 are swapped to 3 and 8, as the copy
    // below needs its start first.
    if (from > to)
        std::swap(from, to);
    std::u16string text(characters + from, characters + to);
    // The text is already copied into the result, and the three arrays handed out by
    // _ui_html_get_text are released here.
    xar_free(&characters);
    xar_free(&lengths);
    xar_free(&serials);
    return text;
}

int32_t find_item(db_handle window, const char* name)
{
    if (name == nullptr || name[0] == 0 || document_of(window) == nullptr)
        return -1;
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(window, &boxes);
    // The search goes from the last box to the first, so of several boxes with the same name the
    // last one is found. Names are compared without regard to case, and boxes without a name are
    // passed over.
    for (int32_t i = count - 1; i >= 0; --i) {
        const char* own = _ui_html_box_name(boxes[i]);
        if (own != nullptr && same_name(own, name))
            return i;
    }
    return -1;
}

// ---- Check, inquire and the named items -------------------------------------------------------

int validate(db_handle window, int32_t attribute, const void*, int32_t)
{
    // Link is refused only while no trail is playing; during playback it may be set. The other
    // four attributes are refused at any time.
    const bool refused = attribute == ATTR_VALUE || attribute == ATTR_NAME || attribute == ATTR_RICH_TEXT ||
                         attribute == ATTR_RICH_VALUE ||
                         (attribute == ATTR_LINK && _ui_krn_trail_is_playing() == 0);
    if (!refused)
        return 0;
    uimsg_error(UIMSG_APPLICATION, "Cannot modify %s on HTMLWindow: %s", _ui_krn_attr_name(window, attribute),
                path(window));
    return -1;
}

int inquire(db_handle window, int32_t attribute, void* out, int32_t* count)
{
    // The strings handed out by these cases are new copies, since their sources are temporaries or
    // belong to the window or its boxes. count is left alone by them and only passed on to the
    // general class inquire.
    switch (attribute) {
    case ATTR_VALUE:
    case ATTR_RICH_VALUE:
        if (out == nullptr)
            return -1;
        *static_cast<char16_t**>(out) = new_wide(selected_text(window).c_str());
        return 0;
    case ATTR_FOCUS: {
        rt_box* const* boxes = nullptr;
        const int32_t items = display_list(window, &boxes);
        // The stored focus index may be missing or lie beyond the current display list, so it is
        // tested against the list before use; either case gives an empty name.
        const int32_t focus = int_or(window, ATTR_FOCUS_ITEM, -1);
        *static_cast<char**>(out) = new_text(focus >= 0 && focus < items ? _ui_html_box_name(boxes[focus]) : "");
        return 0;
    }
    case ATTR_ITEM_VISIBLE:
        *static_cast<char**>(out) = new_text("");
        return 0;
    case ATTR_WIDE_STRING:
        *static_cast<char16_t**>(out) = new_wide(wide_string(window).c_str());
        return 0;
    // Name is answered from Link. validate refuses to set Name, so this is a read-only view of
    // that attribute.
    case ATTR_NAME:
        *static_cast<char**>(out) = new_text(text_or_null(window, ATTR_LINK));
        return 0;
    case ATTR_RICH_TEXT:
        *static_cast<int32_t*>(out) = 2;
        return 0;
    default:
        break;
    }
    // Attributes not handled above go to the general class, and an error is reported only if that
    // fails too.
    if (_ui_genclass_inquire(window, attribute, out, count) == 0)
        return 0;
    uimsg_error(UIMSG_UI_INTERNAL, "%s - failed to inquire attribute: %s, of component: %s", "htmlwin_inquire",
                _ui_krn_attr_name(window, attribute), path(window));
    return -1;
}

int show_item(db_handle window, int32_t attribute, const char* name)
{
    // An unknown or empty name ends here, before the focus, the selection or the scroll position
    // has changed.
    const int32_t item = find_item(window, name);
    if (item < 0)
        return -1;
    // Taking the focus also puts the anchor and the caret back to item 0; making an item visible
    // leaves both alone.
    if (attribute == ATTR_FOCUS) {
        set_int(window, ATTR_FOCUS_ITEM, item);
        set_int(window, ATTR_HTML_SEL_ANCHOR_POS, 0);
        set_int(window, ATTR_HTML_CARET_POS, 0);
    }
    rt_box* const* boxes = nullptr;
    (void)display_list(window, &boxes);
    ui_rect rect{};
    if (_ui_html_box_rect(boxes[item], &rect) == 0) {
        const int32_t top = int_of(window, ATTR_HTML_V_SCROLL_POS);
        const int32_t height = int_of(window, ATTR_HTML_HEIGHT);
        // Into view for the focus, to the top for ItemVisible.
        int32_t wanted = rect.y;
        // Worked for the focus with top 100 and height 200: a box at 150 of height 20 lies fully
        // in view and keeps 100. One at 350 ends at 370 and gives 370 - 200 = 170, so its lower
        // edge meets the bottom. One at 40 lies above and gives 40.
        if (attribute == ATTR_FOCUS && rect.y >= top && rect.y + rect.height <= top + height)
            wanted = top;
        else if (attribute == ATTR_FOCUS && rect.y > top)
            wanted = rect.y + rect.height - height;
        // A box near the end of the document can ask for more than the scroll range allows, and a
        // short one near the start for less than 0.
        wanted = std::clamp(wanted, 0, int_of(window, ATTR_HTML_V_SCROLL_MAX));
        set_int(window, ATTR_HTML_V_SCROLL_POS, wanted);
    }
    (void)refresh(window, REFRESH_REDRAW | REFRESH_VERT_BAR);
    return 0;
}

// ---- Operations --------------------------------------------------------------------------------------

namespace {

// Fills the caller's addresses from one box. The list holds pairs of attribute and address and
// ends at attribute 0. Values are written as the list is walked, so when an attribute that is not
// known here ends it with -1, the earlier addresses are already filled.
int item_inquire(db_handle window, int32_t index, const ui_attr_slot* list, bool retrieve)
{
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(window, &boxes);
    // This test also catches the -1 that find_item returns for an unknown name, which do_operation
    // passes on unchecked.
    if (index < 0 || index >= count)
        return -1;
    const rt_box* box = boxes[index];
    for (const ui_attr_slot* at = list; at[0] != 0; at += 2) {
        const auto attribute = static_cast<int32_t>(at[0]);
        void* address = out_arg<void>(at[1]);
        // A pair with a null address is skipped, and the pairs after it are still answered.
        if (address == nullptr)
            continue;
        // Cases that store a number or a rectangle clear this. What remains set is a newly made
        // string, the only kind of value the retrieve step below may treat as a pointer.
        bool text = true;
        const char* link = nullptr;
        const char16_t* title = nullptr;
        _ui_html_box_link(box, &link, &title);
        switch (attribute) {
        case ATTR_INDEX:
            *static_cast<int32_t*>(address) = index;
            text = false;
            break;
        case ATTR_NAME:
            *static_cast<char**>(address) = new_text(_ui_html_box_name(box));
            break;
        case ATTR_LINK:
            *static_cast<char**>(address) = new_text(link);
            break;
        case ATTR_POPUP_MENU:
        case ATTR_BITMAP:
            *static_cast<char**>(address) = new_text("");
            break;
        case ATTR_LABEL:
            *static_cast<char16_t**>(address) = new_wide(_ui_html_box_text(box));
            break;
        case ATTR_HELP_TEXT:
            *static_cast<char16_t**>(address) = new_wide(title);
            break;
        case ATTR_FOREGROUND:
        case ATTR_BACKGROUND:
            *static_cast<int32_t*>(address) = -1;
            text = false;
            break;
        case ATTR_RECTANGLE: {
            ui_rect rect = {0, 0, 0, 0};
            if (is_managed(window) && _ui_html_box_rect(box, &rect) == 0) {
                // Document coordinates become component coordinates: the origin of the HTML area
                // is added and the scroll position taken off. A box at y 500 with the area at 4
                // and a scroll position of 450 is reported at 54.
                rect.x += int_of(window, ATTR_HTML_X) - int_of(window, ATTR_HTML_H_SCROLL_POS);
                rect.y += int_of(window, ATTR_HTML_Y) - int_of(window, ATTR_HTML_V_SCROLL_POS);
            } else {
                rect = {0, 0, 0, rect.height};
            }
            *static_cast<ui_rect*>(address) = rect;
            text = false;
            break;
        }
        default:
            uimsg_error(UIMSG_APPLICATION, "ItemInquire: Cannot inquire %s", _ui_krn_attr_name(window, attribute));
            return -1;
        }
        // Only the retrieve operations register the string with the kernel; after a plain inquire
        // this step is left out.
        if (retrieve && text)
            (void)_ui_krn_save_inquired_value(attribute, *static_cast<void**>(address), 1);
    }
    return 0;
}

// Characters [min(start, end), max(start, end)) of String replaced by the
// text; start is held to the text, a negative end means its length.
int replace_text(db_handle window, int32_t start, int32_t end, const char16_t* text)
{
    // Null text means no change and counts as success. To delete characters the caller passes an
    // empty string.
    if (text == nullptr)
        return 0;
    std::u16string whole = wide_string(window);
    const auto length = static_cast<int32_t>(whole.size());
    // Both ends are brought into the text before they are put in order, so the unsigned casts
    // below get no negative value. In "abcdef", start 4 and end 2 with "X" become 2 and 4 and give
    // "abXef"; start 99 with end -1 becomes 6 and 6 and appends.
    start = std::clamp(start, 0, length);
    end = end < 0 ? length : std::clamp(end, 0, length);
    if (start > end)
        std::swap(start, end);
    whole.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), text);
    // The new String is stored before the document is freed, so a failed conversion leaves both
    // the text and the document as they were.
    if (store_wide_text(window, whole.c_str()) != 0)
        return -1;
    // The scroll positions and the selection stay; the selection is held
    // to the new list where it is used.
    free_document(window, false);
    (void)_ui_attr_modify_int(window, ATTR_HTML_WIDTH, 0);
    (void)refresh(window, REFRESH_ALL);
    return 0;
}

// Only the address is checked. An empty selection is no error and stores an empty string, so
// callers must look at the text rather than at the result.
int get_selection(db_handle window, char16_t** out)
{
    if (out == nullptr) {
        uimsg_error(UIMSG_APPLICATION, "%s - NULL pointer to store selected text: %s", "htmlwin_do_operation",
                    path(window));
        return -1;
    }
    *out = new_wide(selected_text(window).c_str());
    return 0;
}

int set_font(db_handle window, const ui_attr_slot* arguments)
{
    double size = 0;
    // The slots hold the bits of a double, not an integer value, so they are copied as bytes; a
    // cast of the slot would convert the bit pattern as if it were a number.
    std::memcpy(&size, &arguments[2], sizeof size);
    // Any result but 1 leaves the document and its layout in place, and the operation still
    // reports 0.
    if (_ui_font_update_component(window, text_arg(arguments[0]), int_arg(arguments[1]), size) != 1)
        return 0;
    free_document(window, false);
    (void)_ui_attr_modify_int(window, ATTR_HTML_WIDTH, 0);
    (void)refresh(window, REFRESH_ALL);
    return 0;
}

// The name of the box under a point of the component.
int item_from_position(db_handle window, const ui_point* point, char** name)
{
    rt_box* document = document_of(window);
    if (document == nullptr || point == nullptr || name == nullptr)
        return -1;
    // This is the reverse of the Rectangle step in item_inquire: the area's origin is taken off
    // and the scroll position added. With the area at 4 and a scroll position of 450, a point at y
    // 54 looks at 500 in the document.
    const rt_box* hit = _ui_html_hit_test(document,
                                          point->x - int_of(window, ATTR_HTML_X) + int_of(window, ATTR_HTML_H_SCROLL_POS),
                                          point->y - int_of(window, ATTR_HTML_Y) + int_of(window, ATTR_HTML_V_SCROLL_POS));
    rt_box* const* boxes = nullptr;
    const int32_t count = display_list(window, &boxes);
    // The hit test gives a box while item_inquire wants an index, so the box is looked up by
    // address. No hit, or a box that is not in the display list, ends in -1.
    for (int32_t i = 0; hit != nullptr && i < count; ++i) {
        if (boxes[i] == hit) {
            // A list of one pair and the closing 0. As retrieve is false, the new string goes to
            // the caller without being registered with the kernel.
            const ui_attr_slot list[] = {ATTR_NAME, reinterpret_cast<intptr_t>(name), 0};
            return item_inquire(window, i, list, false);
        }
    }
    return -1;
}

// Returning a reference lets keep_superclass_operations assign the pointer and do_operation read
// it through the same function. There is one value for the whole process, not one for each window.
KrnOperationFn*& superclass_do_operation()
{
    static KrnOperationFn* saved = nullptr;
    return saved;
}

} // namespace

// Must run before do_operation can pass on operations it does not handle itself; until then those
// return -1.
void keep_superclass_operations(KrnOperationFn* superclass)
{
    superclass_do_operation() = superclass;
}

// Slots are read by position, and their number and meaning depend on the operation, so each case
// must match what its callers pack.
int do_operation(db_handle window, int32_t operation, void* arguments)
{
    const auto* a = static_cast<const ui_attr_slot*>(arguments);
    switch (operation) {
    case OP_GET_SELECTION:
    case OP_GET_RICH_SELECTION:
        return get_selection(window, out_arg<char16_t*>(a[0]));
    case OP_REPLACE_TEXT:
        return replace_text(window, int_arg(a[0]), int_arg(a[1]),
                            reinterpret_cast<const char16_t*>(static_cast<intptr_t>(a[2])));
    case OP_ITEM_INQUIRE:
    case OP_ITEM_RETRIEVE:
        // Slot 0 names the item and the attribute list starts at slot 1. Inquire and retrieve
        // share the code and differ only in the last argument.
        return item_inquire(window, find_item(window, text_arg(a[0])), a + 1, operation == OP_ITEM_RETRIEVE);
    case OP_ITEM_INDEX_INQUIRE:
    case OP_ITEM_INDEX_RETRIEVE:
        (void)document_of(window);
        // Here slot 0 is the index itself. The document_of call before it mirrors the one
        // find_item makes on the way by name, so both ways ask for the document before the display
        // list is read.
        return item_inquire(window, int_arg(a[0]), a + 1, operation == OP_ITEM_INDEX_RETRIEVE);
    case OP_SET_FONT:
        return set_font(window, a);
    case OP_GET_ITEM_FROM_POSITION:
        return item_from_position(window, out_arg<const ui_point>(a[0]), out_arg<char*>(a[1]));
    case OP_IS_RESOURCE_ATTR:
        // Only String is answered here, with 0. Any other attribute leaves the switch and is put
        // to the superclass.
        if (int_arg(a[0]) == ATTR_STRING) {
            if (auto* flag_out = out_arg<int32_t>(a[1]))
                *flag_out = 0;
            return 0;
        }
        break;
    default:
        break;
    }
    // Reached by unknown operations and by resource questions about attributes other than String.
    // The arguments go on unchanged.
    return superclass_do_operation() != nullptr ? superclass_do_operation()(window, operation, arguments) : -1;
}

} // namespace htmlwin
