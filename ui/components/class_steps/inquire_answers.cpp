// This module implements the inquire answers and resource count checks the
// kinds share.
#include "ui/components/class_steps/internal/inquire_answers.h"

#include <algorithm>
#include <cstring>

#include "ui/components/class_steps/internal/comp_attrs.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"

namespace comp {

// Copies text into memory the caller then owns, and reports arrays whose length differs from the
// list they follow. answer_text hands out what copy_text makes; report_resource_count compares the
// counts itself, while report_insert_count reports unconditionally, so its caller must already
// have found the mismatch.
char* copy_text(const char* text)
{
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    auto* copy = static_cast<char*>(getmem(length + 1));
    if (copy == nullptr)
        return nullptr;
    // memcpy may not get a null source even for zero bytes, so null and "" skip it and leave one
    // byte, the terminator.
    if (length > 0)
        std::memcpy(copy, text, length);
    copy[length] = 0;
    return copy;
}

int answer_text(const char* text, void* out, int32_t* count)
{
    char* copy = copy_text(text);
    // The copy exists before out is checked, so a null out must release it here. On failure *out
    // and *count stay untouched.
    if (copy == nullptr || out == nullptr) {
        freemem(copy);
        return -1;
    }
    *static_cast<char**>(out) = copy;
    if (count != nullptr)
        *count = 1;
    return 0;
}

bool report_resource_count(db_handle component, int32_t attribute, int32_t master, const char* kind,
                           bool empty_allowed)
{
    // Negative counts become 0, so -1 matches a master of 0. Against 3 names, 2 elements are
    // reported, but 0 elements only when empty_allowed is false.
    const int32_t count = std::max(0, _ui_attr_count(component, attribute));
    if (count == std::max(0, _ui_attr_count(component, master)) || (empty_allowed && count == 0))
        return false;
    uimsg_error(UIMSG_USER, "Number of: %s, does not match number of: %s, for %s resource: %s",
                _ui_krn_attr_name(component, attribute), _ui_krn_attr_name(component, master), kind,
                path(component));
    return true;
}

void report_insert_count(db_handle component, int32_t attribute, int32_t master, const char* prefix,
                         const char* kind)
{
    uimsg_error(UIMSG_APPLICATION, "%sNumber of: %s, does not match number of: %s, for %s: %s", prefix,
                _ui_krn_attr_name(component, attribute), _ui_krn_attr_name(component, master), kind,
                path(component));
}

} // namespace comp
