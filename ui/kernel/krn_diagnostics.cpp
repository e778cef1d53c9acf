// Kernel diagnostics: the check of a child's new geometry against its
// minimum size and the visible area, the warning about user data left on a
// destroyed component, and the readable name of a callback function.
#include "ui/kernel/krn_input.h"

#include <cstring>

#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_stacktrace.h"
#include "ui/database/db_key.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_attr_ids.h"
#include "ui/kernel/krn_geometry.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int32_t UI_ATTR_MIN_WIDTH = 192;
constexpr int32_t UI_ATTR_MIN_HEIGHT = 193;
constexpr int32_t UI_ATTR_USER_DATA = 260;
constexpr int32_t UI_ATTR_ITEM_USER_DATA = 472;
constexpr uintptr_t SMALL_NUMBER_LIMIT = 0x10000; // values below it are numbers, not pointers

constexpr ui_hidden_name s_resize_policy_switch = ui_hide_name("UI_RESIZE_POLICY");

// Turns a null key name into an empty string, because the results go straight into the %s
// arguments of the refusal messages.
const char* name_of(db_handle key)
{
    const char* name = db_key_name(key);
    return name != nullptr ? name : "";
}

// The refusal goes to the serious-error report too when the policy asks.
bool refusals_crash()
{
    // The static is initialised on the first refusal, so the setting is read once and a later
    // change to it has no effect in this process. The match is by substring: any value with
    // "resize" somewhere in it turns the extra report on.
    static const bool s_crash = [] {
        const char* policy = _ui_getenv_hidden(s_resize_policy_switch);
        return policy != nullptr && std::strstr(policy, "resize") != nullptr;
    }();
    return s_crash;
}

// Some edge of the visible area lies strictly inside the span.
bool cuts(int32_t start, int32_t length, int32_t edge)
{
    // Both comparisons are strict, so a child that only touches an edge is not cut by it. With
    // start 10 and length 20, edge 29 cuts, while edges 10 and 30 do not. A zero or negative
    // length is never cut.
    return start < edge && edge < start + length;
}

} // namespace

// Returns 1 when the geometry is acceptable and 0 once a refusal has been reported. It only judges
// and changes nothing on the child, so the caller has to act on the answer. Size is tested before
// position, so a child failing both gets the size message alone.
int _ui_child_can_be_resized(db_handle parent, const ui_rect* visible, db_handle child, const ui_rect* geometry)
{
    static const char* const name = "_ui_child_can_be_resized";
    int32_t width = geometry->width;
    int32_t height = geometry->height;
    // Both dimensions negative means that the request carries no size, and the child's current one
    // is judged instead. If just one is negative, it is kept and goes into the minimum test as it
    // is.
    if (width < 0 && height < 0) {
        width = _ui_attr_retrieve_int(child, KRN_ATTR_WIDTH);
        height = _ui_attr_retrieve_int(child, KRN_ATTR_HEIGHT);
    }
    const int32_t min_width = _ui_attr_retrieve_int(child, UI_ATTR_MIN_WIDTH);
    const int32_t min_height = _ui_attr_retrieve_int(child, UI_ATTR_MIN_HEIGHT);
    if (width < min_width || height < min_height) {
        static const char* const format =
            "Parent %s resizing child %s (%dx%d) smaller than its minimum size (%dx%d)";
        uimsg_error(UIMSG_APPLICATION, format, name_of(parent), name_of(child), width, height, min_width, min_height);
        if (refusals_crash())
            dbg_err_crash(name, format, name_of(parent), name_of(child), width, height, min_width, min_height);
        return 0;
    }
    // Without a visible area, or with either coordinate unplaced, there is no position to compare,
    // so passing the minimum size is enough.
    if (visible == nullptr || geometry->x == UI_UNPLACED || geometry->y == UI_UNPLACED)
        return 1;
    const int32_t x = geometry->x;
    const int32_t y = geometry->y;
    // Each axis is tested on its own against both edges of the visible area. For a visible span of
    // 0 to 100, a child at 90 with width 20 is refused, since 100 lies between 90 and 110. A child
    // at 100 or beyond is wholly outside on that axis and passes there: partial visibility is what
    // gets refused.
    if (cuts(x, width, visible->x) || cuts(y, height, visible->y) || cuts(x, width, visible->x + visible->width) ||
        cuts(y, height, visible->y + visible->height)) {
        static const char* const format =
            "Parent %s resizing child %s (%d,%d) (%dx%d) to be partially viewable in (%x,%d) (%dx%d)";
        uimsg_error(UIMSG_APPLICATION, format, name_of(parent), name_of(child), x, y, width, height, visible->x,
                    visible->y, visible->width, visible->height);
        if (refusals_crash())
            dbg_err_crash(name, format, name_of(parent), name_of(child), x, y, width, height, visible->x, visible->y,
                          visible->width, visible->height);
        return 0;
    }
    return 1;
}

// Returns 0 when leftover data was found and 1 when there was none. Plain user data counts as soon
// as it is non-zero, but a value below the limit gives 0 without a message. Item data below the
// limit is ignored altogether.
int krn_warn_user_data_on_destroy(db_handle component)
{
    int result = 1;
    if (krn_has_attr(component, UI_ATTR_USER_DATA)) {
        const auto data = reinterpret_cast<uintptr_t>(_ui_attr_retrieve_ptr(component, UI_ATTR_USER_DATA));
        if (data != 0) {
            result = 0;
            if (data >= SMALL_NUMBER_LIMIT)
                uimsg_info(UIMSG_APPLICATION, "Non-NULL user-data on %s: %s, which is being destroyed",
                           _ui_krn_get_type_name(component), _ui_msg_component_path(component));
        }
    }
    if (!krn_has_attr(component, UI_ATTR_ITEM_USER_DATA))
        return result;
    void** items = nullptr;
    const int count = _ui_attr_retrieve(component, UI_ATTR_ITEM_USER_DATA, &items);
    // Stops at the first pointer-like entry, counting from the end, so a component gets at most
    // one item message however many items hold data. A count of zero or less skips the loop, and
    // the items pointer is then never read.
    for (int i = count - 1; i >= 0; --i) {
        if (reinterpret_cast<uintptr_t>(items[i]) >= SMALL_NUMBER_LIMIT) {
            uimsg_info(UIMSG_APPLICATION, "Non-NULL item-user-data on %s: %s, which is being destroyed",
                       _ui_krn_get_type_name(component), _ui_msg_component_path(component));
            return 0;
        }
    }
    return result;
}

// Takes over the text, which must be a block that freemem accepts. The caller gets back either
// that same block or a new one from getmem, and has to free whichever it is. For "0x10 draw(int)"
// the part between the first blank and the parenthesis gives "draw"; text without that shape comes
// back unchanged.
char* krn_function_name_of_symbol(char* text)
{
    if (text == nullptr)
        return nullptr;
    const char* start = text;
    // Leading blanks are stepped over so that the next search finds the blank after the first
    // word, not the indentation.
    while (*start == ' ')
        ++start;
    const char* blank = std::strchr(start, ' ');
    if (blank == nullptr)
        return text;
    const char* open = std::strchr(blank + 1, '(');
    if (open == nullptr)
        return text;
    // The extra byte allocated below holds the terminator. A parenthesis right after the blank
    // gives length 0 and an empty name.
    const auto length = static_cast<size_t>(open - (blank + 1));
    auto* name = static_cast<char*>(getmem(length + 1));
    std::memcpy(name, blank + 1, length);
    name[length] = '\0';
    // The text can go only after the copy, because the blank and parenthesis pointers point into
    // it.
    freemem(text);
    return name;
}

char* _ui_function_name(const void* function)
{
    char* text = nullptr;
    // The text is used only when the lookup returns non-zero; from there the next call owns it and
    // decides whether it is kept or replaced.
    if (function == nullptr || stack_trace_symbol_name(function, &text) == 0)
        return nullptr;
    return krn_function_name_of_symbol(text);
}
