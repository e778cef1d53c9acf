// The API trace of one inquired or modified attribute. The shown value of a
// password component's Value and RichValue is masked: the trace goes to
// standard error and to logs, which must not hold what a user typed.
#include "ui/kernel/krn_modify.h"

#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_trace.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Writes one inquired or modified attribute to the message trace as a headline, followed by one
// line per item for an array. The attribute's registered data type decides between a scalar, whose
// value goes into the headline, and an array, whose headline shows only the item count. An inquire
// passes the address where the result was stored, while a modify passes the value itself, and the
// formatting helpers level out that difference. All text passes through one shared wide buffer, so
// each line must be sent before the next is formatted.
constexpr int32_t VALUE = 15;
constexpr int32_t RICH_VALUE = 508;
constexpr int32_t MAX_TRACED_ITEMS = 256;

char16_t* trace_buffer()
{
    // Allocated on first use and kept for later traces. If the allocation fails the pointer stays
    // null and the next trace tries again.
    static char16_t* s_buffer = nullptr;
    if (s_buffer == nullptr)
        s_buffer = static_cast<char16_t*>(getmem(KRN_TRACE_BUFFER_SIZE * sizeof(char16_t)));
    return s_buffer;
}

void write_ascii(char16_t* buffer, const char* text)
{
    int32_t i = 0;
    // Stops one short of the buffer size to leave room for the terminator. The cast to unsigned
    // char keeps bytes above 127 from being sign-extended: 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; text[i] != '\0' && i < KRN_TRACE_BUFFER_SIZE - 1; ++i)
        buffer[i] = static_cast<unsigned char>(text[i]);
    buffer[i] = 0;
}

bool is_hidden(db_handle component, int32_t attribute)
{
    return (attribute == VALUE || attribute == RICH_VALUE) && _ui_krn_trace_masks_text(component) != 0;
}

template <typename T>
T read_through(const void* address)
{
    // A null address reads as zero or a null pointer, so an inquire without a result can still be
    // traced.
    return address != nullptr ? *static_cast<const T*>(address) : T{};
}

// A scalar's code and the value the formatter takes for it.
void format_scalar(int32_t attribute, int32_t data_type, const void* value, int inquire, char16_t* buffer)
{
    // The pointer code takes the address of a pointer. An inquire already has one; a modify uses
    // the address of this function's own parameter, valid only until it returns.
    const void* const* pointer_address = inquire != 0 ? static_cast<const void* const*>(value) : &value;
    switch (data_type) {
    case KRN_TYPE_DOUBLE:
        // Passed on unchanged in both directions, since a modify also hands over a double by
        // address.
        _ui_krn_format_trace_value(value, KRN_CODE_DOUBLE, buffer);
        return;
    case KRN_TYPE_STRING:
    case KRN_TYPE_WSTRING:
        _ui_krn_format_trace_value(inquire != 0 ? read_through<const void*>(value) : value,
                                   data_type == KRN_TYPE_STRING ? KRN_CODE_TEXT : KRN_CODE_WIDE_TEXT, buffer);
        return;
    case KRN_TYPE_DATA:
        // Message ids are shown as numbers, so the word itself goes to the formatter; other data
        // goes by address.
        if (attribute == UI_ATTR_LABEL_MSG_ID || attribute == UI_ATTR_HELP_TEXT_MSG_ID)
            _ui_krn_format_trace_value(inquire != 0 ? read_through<const void*>(value) : value, KRN_CODE_LONG_WORD,
                                       buffer);
        else
            _ui_krn_format_trace_value(pointer_address, KRN_CODE_POINTER, buffer);
        return;
    default: {
        // A modify carries the integer in the pointer's bits, so it is cut to 32 bits and then
        // widened with its sign: -1 remains -1.
        const int32_t number = inquire != 0 ? read_through<int32_t>(value)
                                            : static_cast<int32_t>(reinterpret_cast<intptr_t>(value));
        _ui_krn_format_trace_value(reinterpret_cast<const void*>(static_cast<intptr_t>(number)),
                                   data_type == KRN_TYPE_BOOLEAN ? KRN_CODE_BOOLEAN : KRN_CODE_INTEGER, buffer);
        return;
    }
    }
}

void format_item(int32_t attribute, int32_t data_type, const void* items, int32_t index, char16_t* buffer)
{
    const int32_t element = data_type & ~KRN_TYPE_ARRAY;
    // Tested before the element type, so that message ids keep their whole word instead of being
    // cut to 32 bits like other data items.
    if (attribute == UI_ATTR_LABELS_MSG_IDS || attribute == UI_ATTR_ITEM_HELP_TEXT_MSG_IDS) {
        _ui_krn_format_trace_value(static_cast<const void* const*>(items)[index], KRN_CODE_LONG_WORD, buffer);
    } else if (element == KRN_TYPE_STRING || element == KRN_TYPE_WSTRING) {
        _ui_krn_format_trace_value(static_cast<const void* const*>(items)[index],
                                   element == KRN_TYPE_STRING ? KRN_CODE_TEXT : KRN_CODE_WIDE_TEXT, buffer);
    } else if (element == KRN_TYPE_DOUBLE) {
        _ui_krn_format_trace_value(static_cast<const double*>(items) + index, KRN_CODE_DOUBLE, buffer);
    } else if (element == KRN_TYPE_DATA) {
        // Items are pointer-sized in memory but shown as their low 32 bits: 0x100000005 prints as
        // 5. Reading them as int32_t would use the wrong stride.
        const intptr_t word = reinterpret_cast<intptr_t>(static_cast<const void* const*>(items)[index]);
        _ui_krn_format_trace_value(reinterpret_cast<const void*>(static_cast<intptr_t>(static_cast<int32_t>(word))),
                                   KRN_CODE_INTEGER, buffer);
    } else {
        const int32_t number = static_cast<const int32_t*>(items)[index];
        _ui_krn_format_trace_value(reinterpret_cast<const void*>(static_cast<intptr_t>(number)), KRN_CODE_INTEGER,
                                   buffer);
    }
}

} // namespace

int _ui_krn_trace_attr_value(db_handle component, int32_t attribute, const void* value, int32_t count, int inquire)
{
    char16_t* buffer = trace_buffer();
    // Without a buffer the trace is dropped, yet the result is still 0, so tracing does not make
    // an attribute call fail.
    if (buffer == nullptr)
        return 0;
    const int32_t audience =
        (krn_is_sub_component(component) != 0 ? UIMSG_UI_INTERNAL : UIMSG_APPLICATION) | UIMSG_CONTINUATION;
    // A failed lookup leaves this 0, the code of unused ids, which is why the result can be
    // ignored.
    int32_t data_type = 0;
    (void)krn_attr_type(attribute, &data_type);
    const bool array = krn_is_array_type(data_type);
    if (array) {
        char head[48];
        btk_snprintf(head, sizeof head, "%d %s", count, count == 1 ? "item" : "items");
        write_ascii(buffer, head);
    } else if (is_hidden(component, attribute)) {
        // The mask has a fixed length, so it does not reveal how long the text is.
        write_ascii(buffer, "********");
    } else {
        format_scalar(attribute, data_type, value, inquire, buffer);
    }
    const char* type_name = krn_get_type_name(component);
    const char* name = _ui_krn_attr_name(component, attribute);
    // Must be sent before the item loop, which overwrites the buffer. Missing names are replaced
    // by empty text because %s needs a valid string.
    uimsg_info(audience, "%s %s <%s> %s: %ws", inquire != 0 ? "Inquire" : "Modify", type_name != nullptr ? type_name : "",
               _ui_msg_component_path(component), name != nullptr ? name : "", buffer);
    // An inquired array arrives as the address of the array pointer and needs one more read; a
    // modified one is the array itself.
    const void* items = array && inquire != 0 ? read_through<const void*>(value) : value;
    if (array && count > 0 && items != nullptr) {
        const int32_t shown = count < MAX_TRACED_ITEMS ? count : MAX_TRACED_ITEMS;
        for (int32_t i = 0; i < shown; ++i) {
            format_item(attribute, data_type, items, i, buffer);
            uimsg_info(audience, "    Item [%d]: %ws", i, buffer);
        }
        if (count > MAX_TRACED_ITEMS)
            uimsg_info(audience, "    Item [%d] ... Item [%d]", MAX_TRACED_ITEMS, count - 1);
    }
    uimsg_info(audience, nullptr);
    return 0;
}
