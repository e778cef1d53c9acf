// The API trace of operations and the walk over an operation's arguments
// that it shares with the dispatcher: one walk reads the arguments by their
// type codes, printing each when a trace asks for it, and tells where they
// end. Text arguments of a password component print masked, as the
// attribute trace's values do: the trace goes to logs.
#include "ui/kernel/krn_operation.h"

#include <cstring>

#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/internal/krn_list.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_trace.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

enum : int32_t {
    LIST_CREATE = 1,
    LIST_MODIFY = 2,
    LIST_INQUIRE = 3,
    NESTED_OPERATION = 4,
    NODE_LIST = 5,
};

bool is_trailing(int32_t code)
{
    return code >= LIST_CREATE && code <= NODE_LIST;
}

// Codes whose printing waits until the operation ran.
bool waits_for_outputs(int32_t code)
{
    static constexpr int32_t kOutputs[] = {3,  8,  9,  14, 15, 17, 21,  26,  28,  29,  31,  34,  36,  37,
                                           39, 47, 49, 52, 57, 59, 63,  68,  73,  78,  83,  85,  97,  98,
                                           103, 104, 109, 110, 112, 116, 117, 119, 123, 124, 126};
    for (int32_t output : kOutputs) {
        if (output == code)
            return true;
    }
    return false;
}

int32_t code_count(const krn_operation_row& row)
{
    int32_t count = 0;
    while (count < KRN_OPERATION_CODES && row.codes[count] != 0)
        ++count;
    return count;
}

const void* as_value(int32_t number)
{
    return reinterpret_cast<const void*>(static_cast<intptr_t>(number));
}

const void* slot_pointer(ui_attr_slot slot)
{
    return reinterpret_cast<const void*>(static_cast<intptr_t>(slot));
}

char16_t* op_trace_buffer()
{
    static char16_t* s_buffer = nullptr;
    if (s_buffer == nullptr)
        s_buffer = static_cast<char16_t*>(getmem(KRN_TRACE_BUFFER_SIZE * sizeof(char16_t)));
    return s_buffer;
}

// Reads arguments from a cursor; prints each as an argument line when
// printing.
struct ArgumentWalk {
    const ui_attr_slot* cursor;
    bool printing = false;
    bool lines = true; // false: the printed form only stays in the buffer
    bool masked = false;
    int32_t audience = 0;
    int32_t number = 0;
    char16_t* buffer = nullptr;

    ui_attr_slot take() { return *cursor++; }

    void line()
    {
        if (lines)
            uimsg_info(audience, "    Arg [%d]: %ws", number++, buffer);
    }
    void print(const void* value, int32_t code)
    {
        if (!printing)
            return;
        if (masked && code >= 25 && code <= 39)
            write("********");
        else
            _ui_krn_format_trace_value(value, code, buffer);
        line();
    }
    void print_text(const char* text)
    {
        if (!printing)
            return;
        write(text);
        line();
    }
    void write(const char* text)
    {
        int32_t i = 0;
        for (; text[i] != '\0' && i < KRN_TRACE_BUFFER_SIZE - 1; ++i)
            buffer[i] = static_cast<unsigned char>(text[i]);
        buffer[i] = 0;
    }
    // An output read through the address the slot holds; a null address
    // prints "NULL" without the output prefix.
    template <typename T>
    void print_through(ui_attr_slot slot, int32_t code)
    {
        const void* address = slot_pointer(slot);
        if (address == nullptr) {
            print_text("NULL");
            return;
        }
        const T held = *static_cast<const T*>(address);
        if constexpr (sizeof(T) == sizeof(int32_t))
            print(as_value(held), code);
        else
            print(held, code);
    }

    void regular(int32_t code);
    void trailing(int32_t code);
    void nested();
    void list(bool inquire);
    void attribute_value(int32_t attribute, bool inquire);
};

void ArgumentWalk::regular(int32_t code)
{
    ui_attr_slot slot = take();
    switch (code) {
    case 6: case 12: case 40: case 95: case 101: case 107: case 114: case 121: case 128:
        print(as_value(static_cast<int32_t>(slot)), code);
        return;
    case 19: {
        double value = 0;
        std::memcpy(&value, &slot, sizeof value);
        print(&value, code);
        return;
    }
    case 50: case 61:
        print(&slot, code);
        return;
    case 45: case 81: case 87: case 91: {
        const void* copy = slot_pointer(slot);
        print(&copy, code);
        return;
    }
    case 8: case 9: case 14: case 15: case 97: case 98: case 103: case 104: case 109: case 110: case 116:
    case 117: case 123: case 124:
        print_through<int32_t>(slot, code);
        return;
    case 28: case 29: case 36: case 37:
        print_through<const void*>(slot, code);
        return;
    default:
        print(slot_pointer(slot), code);
        return;
    }
}

void ArgumentWalk::trailing(int32_t code)
{
    switch (code) {
    case LIST_CREATE:
    case LIST_MODIFY:
        list(false);
        return;
    case LIST_INQUIRE:
        list(true);
        return;
    case NESTED_OPERATION:
        nested();
        return;
    default:
        // A tree node list: id and value pairs up to the id 0, not printed.
        while (static_cast<int32_t>(take()) != 0)
            (void)take();
        return;
    }
}

void ArgumentWalk::nested()
{
    const auto operation = static_cast<int32_t>(take());
    const krn_operation_row* row = krn_find_operation_row(operation);
    if (printing) {
        char text[96];
        if (row != nullptr)
            btk_snprintf(text, sizeof text, "Execute UI_%s_Op", row->name);
        else
            btk_snprintf(text, sizeof text, "%d", operation);
        print_text(text);
    }
    if (row == nullptr)
        return;
    for (int32_t i = 0; i < code_count(*row); ++i) {
        if (is_trailing(row->codes[i]))
            trailing(row->codes[i]);
        else
            regular(row->codes[i]);
    }
}

void ArgumentWalk::list(bool inquire)
{
    for (;;) {
        const auto attribute = static_cast<int32_t>(take());
        if (attribute == 0)
            return;
        print(as_value(attribute), 107);
        attribute_value(attribute, inquire);
    }
}

void ArgumentWalk::attribute_value(int32_t attribute, bool inquire)
{
    if (attribute == KRN_ATTR_OPERATION) {
        nested();
        return;
    }
    if (attribute == KRN_ATTR_ACTION) {
        regular(12);
        regular(81);
        regular(45);
        regular(45);
        return;
    }
    const int32_t data_type = krn_data_type_of(attribute);
    if (krn_is_array_type(data_type)) {
        regular(inquire ? 14 : 12);
        regular(inquire ? 47 : 13);
        return;
    }
    switch (data_type) {
    case KRN_TYPE_INT:
    case KRN_TYPE_BYTE:
    case KRN_TYPE_SHORT:
        regular(inquire ? 14 : 12);
        return;
    case KRN_TYPE_BOOLEAN:
        regular(inquire ? 8 : 6);
        return;
    case KRN_TYPE_DOUBLE:
        // Every list holds the double's address.
        print(slot_pointer(take()), inquire ? 21 : 19);
        return;
    case KRN_TYPE_STRING:
        regular(inquire ? 28 : 25);
        return;
    case KRN_TYPE_WSTRING:
        regular(inquire ? 36 : 33);
        return;
    case KRN_TYPE_DATA:
        if (attribute == UI_ATTR_LABEL_MSG_ID || attribute == UI_ATTR_HELP_TEXT_MSG_ID) {
            if (inquire)
                print_through<int32_t>(take(), 40);
            else
                regular(40);
        } else {
            regular(inquire ? 47 : 45);
        }
        return;
    default:
        print_text("(arg)");
        return;
    }
}

} // namespace

int32_t krn_operation_span(int32_t operation, const ui_attr_slot* arguments)
{
    const krn_operation_row* row = krn_find_operation_row(operation);
    if (row == nullptr || arguments == nullptr)
        return 0;
    ArgumentWalk walk{arguments};
    for (int32_t i = 0; i < code_count(*row); ++i) {
        if (is_trailing(row->codes[i]))
            walk.trailing(row->codes[i]);
        else
            walk.regular(row->codes[i]);
    }
    return static_cast<int32_t>(walk.cursor - arguments);
}

int _ui_krn_trace_api(db_handle component, int after, int32_t operation, const ui_attr_slot** cursor)
{
    const int32_t audience =
        (krn_is_sub_component(component) != 0 ? UIMSG_UI_INTERNAL : UIMSG_APPLICATION) | UIMSG_CONTINUATION;
    const char* type_name = _ui_krn_get_type_name(component);
    if (type_name == nullptr)
        type_name = "";
    const char* path = _ui_msg_component_path(component);
    const krn_operation_row* row = krn_find_operation_row(operation);
    const int32_t count = row != nullptr ? code_count(*row) : 0;
    int answer = 0;
    if (row == nullptr) {
        uimsg_info(audience, "Execute %s <%s> private operation %d", type_name, path, operation);
    } else if (count == 0) {
        uimsg_info(audience, "Execute %s <%s> UI_%s_Op", type_name, path, row->name);
    } else if (after == 0 && [&] {
                   for (int32_t i = 0; i < count; ++i) {
                       if (waits_for_outputs(row->codes[i]))
                           return true;
                   }
                   return false;
               }()) {
        answer = 1;
    } else if (char16_t* buffer = op_trace_buffer(); buffer != nullptr) {
        const int32_t last = row->codes[count - 1];
        const int32_t regular = is_trailing(last) ? count - 1 : count;
        ArgumentWalk walk{cursor != nullptr ? *cursor : nullptr};
        walk.printing = true;
        walk.masked = _ui_krn_trace_masks_text(component) != 0;
        walk.audience = audience;
        walk.buffer = buffer;
        if (regular == 1 && count == 1) {
            walk.lines = false;
            walk.regular(row->codes[0]);
            uimsg_info(audience, "Execute %s <%s> UI_%s_Op: %ws", type_name, path, row->name, buffer);
        } else {
            uimsg_info(audience, "Execute %s <%s> UI_%s_Op", type_name, path, row->name);
            for (int32_t i = 0; i < regular; ++i)
                walk.regular(row->codes[i]);
            if (regular < count)
                walk.trailing(last);
        }
    }
    uimsg_info(audience, nullptr);
    return answer;
}
