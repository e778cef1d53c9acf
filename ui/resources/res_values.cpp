// The attribute-value handler: the values of a setting checked and stored
// by the parser value type of its attribute.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_validate.h"
#include "ui/resources/internal/res_handlers.h"
#include "ui/resources/internal/res_parse.h"

namespace {

// Checks the values given to an attribute and stores them in the setting its keyword carries, in
// the form the parser value type asks for. The handler wraps the context, the node list and the
// setting in a reader, which chooses the scalar or the array path. Input of the wrong shape is
// reported and makes the handler return null, while a well-formed value the kernel refuses is
// reported and only voids the setting. On success the argument nodes are freed and one setting
// node is returned in their place.
const char* const BOOLEAN_WORDS = "'Yes', 'No', 'On', 'Off', 'True' or 'False'";

struct named_value {
    const char* word;
    int32_t value;
};

// The Boolean path uses this table as well, so a Boolean can also be stored as 2, for example from
// "Mixed".
constexpr named_value INTEGER_WORDS[] = {
    {"Yes", 1}, {"On", 1}, {"True", 1}, {"No", 0}, {"Off", 0}, {"False", 0}, {"Maybe", 2}, {"Neither", 2}, {"Mixed", 2},
};
constexpr named_value DIGIT_WORDS[] = {{"1", 1}, {"0", 0}, {"2", 2}};

// Matching is case-sensitive, and value is left alone when nothing matches. Booleans set digits to
// accept "1", "0" and "2"; the integer path passes false because whole_integer reads its numbers.
bool named(const char* word, bool digits, int32_t* value)
{
    for (const named_value& entry : INTEGER_WORDS) {
        if (std::strcmp(entry.word, word) == 0) {
            *value = entry.value;
            return true;
        }
    }
    for (const named_value& entry : DIGIT_WORDS) {
        if (digits && std::strcmp(entry.word, word) == 0) {
            *value = entry.value;
            return true;
        }
    }
    return false;
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The decimal value of digits after an optional sign (allowed signs given),
// saturated to the int32 range; false when another character is there.
bool whole_integer(const char* word, const char* signs, int32_t* value)
{
    const char* at = word;
    bool negative = false;
    if (*at != 0 && std::strchr(signs, *at) != nullptr) {
        negative = *at == '-';
        ++at;
    }
    int64_t total = 0;
    for (; *at != 0; ++at) {
        if (!is_digit(*at))
            return false;
        // Adding stops once total has passed INT32_MAX, which keeps the int64_t from overflowing
        // however long the word is, while the remaining characters are still checked.
        // "99999999999" stops growing at 9999999999 and is stored as 2147483647.
        if (total <= INT32_MAX)
            total = total * 10 + (*at - '0');
    }
    // The sign is applied before the clamp, so "-2147483648" is first read as 2147483648 and then
    // lands exactly on INT32_MIN.
    if (negative)
        total = -total;
    *value = total > INT32_MAX ? INT32_MAX : total < INT32_MIN ? INT32_MIN : static_cast<int32_t>(total);
    return true;
}

bool whole_double(const char* word, double* value)
{
    char* end = nullptr;
    errno = 0;
    // strtod stops at the first character it cannot use. "1.5" ends at the terminator and passes;
    // "1.5x" leaves a rest and is refused, as is a word in which no number was found.
    const double read = std::strtod(word, &end);
    if (end == word || *end != 0)
        return false;
    *value = read;
    return true;
}

bool is_message_id(const ui_attr_setting* entry)
{
    return entry->id == 455 || entry->id == 456 || entry->id == 457 || entry->id == 458;
}

// Carries the setting being filled along with what error messages and allocations need. read is
// the way in: it checks the shape of the value list first, and scalar depends on that for a first
// node that is not null.
struct value_reader {
    ui_parser_context* context;
    ui_parse_node* head;
    ui_attr_setting* entry;
    int32_t cluster;

    // The format must take one more string after the file name and line exactly when text is
    // given.
    void* fail(const char* format, const char* text = nullptr)
    {
        if (text != nullptr)
            uimsg_error(UIMSG_USER, format, context->file_name, context->line, text);
        else
            uimsg_error(UIMSG_USER, format, context->file_name, context->line);
        return nullptr;
    }
    // A word argument where one is required.
    bool word_argument(const ui_parse_node* node)
    {
        if (node->kind == UI_NODE_ARGUMENT && node->type == UI_ARG_WORD)
            return true;
        fail(node->kind == UI_NODE_ARGUMENT ? "%s Line %d: Invalid argument type (expecting a keyword)"
                                            : "%s Line %d: Invalid argument type (must be a value)");
        return false;
    }
    // Asks for room for at least one element, so a count of zero does not turn into a request for
    // zero bytes. The memory comes from the setting's cluster, and no failure path here frees it.
    template <typename T>
    T* cluster_array(int32_t count)
    {
        return static_cast<T*>(ClusterAlloc(context, cluster, sizeof(T) * static_cast<size_t>(count > 0 ? count : 1)));
    }
    // A value the kernel refuses voids the setting, which then has no effect.
    void refuse_value() { entry->id = UI_ATTR_VOID; }
    bool scalar(int32_t count);
    bool arrays(int32_t count);
    bool read(int32_t count);
};

bool value_reader::scalar(int32_t count)
{
    ui_parse_node* value = head->next;
    if (count != 1) {
        fail("%s Line %d: Invalid arguments number (must be 1)");
        return false;
    }
    switch (entry->value_type) {
    case UI_PVAL_INT:
        if (!word_argument(value))
            return false;
        // Words are tried first, so "On" stores 1. The number reader gets only words that begin
        // with a digit or a sign, so "abc" is refused without reaching it.
        if (!named(value->text, false, &entry->int_value) &&
            !((is_digit(value->text[0]) || value->text[0] == '+' || value->text[0] == '-') &&
              whole_integer(value->text, "+-", &entry->int_value))) {
            fail("%s Line %d: Invalid attribute format. (Must be %s)", "integer value");
            return false;
        }
        // A refused value still returns true: the syntax was right, so the handler goes on to
        // build its marker for a setting that is now void. The same holds for refused doubles and
        // texts.
        if (_ui_krn_validate_int(entry->id, entry->int_value) != 0) {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid value: %d, found for attribute: %s", context->file_name,
                        context->line, entry->int_value, entry->name);
            refuse_value();
        }
        return true;
    case UI_PVAL_BOOL:
        if (!word_argument(value))
            return false;
        if (!named(value->text, true, &entry->int_value)) {
            fail("%s Line %d: Invalid attribute format. Must be %s.", BOOLEAN_WORDS);
            return false;
        }
        return true;
    case UI_PVAL_DOUBLE:
        if (!word_argument(value))
            return false;
        if (!whole_double(value->text, &entry->double_value)) {
            fail("%s Line %d: Invalid argument type (must be float value)");
            return false;
        }
        if (_ui_krn_validate_double(entry->id, entry->double_value) != 0) {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid value: %lf, found for attribute: %s", context->file_name,
                        context->line, entry->double_value, entry->name);
            refuse_value();
        }
        return true;
    case UI_PVAL_TEXT: {
        const bool want_word = is_message_id(entry);
        // Message id attributes must be given as a keyword and other text attributes must not, so
        // one comparison covers both mistakes and want_word picks the message.
        if (value->kind == UI_NODE_ARGUMENT && (value->type == UI_ARG_WORD) != want_word) {
            fail(want_word ? "%s Line %d: Invalid argument type (expecting a keyword)"
                           : "%s Line %d: Invalid argument type (expecting a value)");
            return false;
        }
        entry->string_value = res_cluster_strdup(context, cluster, value->text);
        if (entry->string_value == nullptr)
            return false;
        if (_ui_krn_validate_data(entry->id, entry->string_value) != 0) {
            uimsg_error(UIMSG_USER, "%s Line %d: Invalid value: %s, found for attribute: %s", context->file_name,
                        context->line, entry->string_value, entry->name);
            refuse_value();
        }
        return true;
    }
    case UI_PVAL_GRID:
        if (value->kind != UI_NODE_GRID) {
            fail("%s Line %d: Invalid argument type (must be Grid definition)");
            return false;
        }
        // The grid is taken over by pointer, not copied, so it has to live as long as the setting
        // does.
        entry->grid = value->payload;
        return true;
    default:
        return false;
    }
}

bool value_reader::arrays(int32_t count)
{
    const int32_t type = entry->value_type;
    entry->count = count;
    if (type == UI_PVAL_INT_ARRAY || type == UI_PVAL_BOOL_ARRAY) {
        if ((entry->ints = cluster_array<int32_t>(count)) == nullptr)
            return false;
    } else if (type == UI_PVAL_DOUBLE_ARRAY) {
        if ((entry->doubles = cluster_array<double>(count)) == nullptr)
            return false;
    } else if ((entry->strings = cluster_array<char*>(count)) == nullptr) {
        return false;
    }
    int32_t at = 0;
    for (ui_parse_node* node = head->next; node != nullptr && at < count; node = node->next, ++at) {
        const bool word = node->kind == UI_NODE_ARGUMENT && node->type == UI_ARG_WORD;
        switch (type) {
        case UI_PVAL_INT_ARRAY:
        case UI_PVAL_BOOL_ARRAY:
            if (!word) {
                fail("%s Line %d: Invalid argument type (must be a value)");
                return false;
            }
            // Turns away an empty word and a lone "-", both of which whole_integer would read as
            // 0. Only a minus sign is allowed here, so "+5" fails in an array although it passes
            // as a scalar. Boolean arrays come this way too and take numbers, not words such as
            // "Yes".
            if (node->text[node->text[0] == '-' ? 1 : 0] == 0 || !whole_integer(node->text, "-", &entry->ints[at])) {
                fail("%s Line %d: Invalid value type. (Must be an integer)");
                return false;
            }
            // The kernel judges the array as a whole, so the check waits for the last element;
            // before that the tail is not filled in.
            if (at + 1 == count && _ui_krn_validate_items(entry->id, entry->ints, count) != 0) {
                uimsg_error(UIMSG_USER, "%s Line %d: Invalid value(s) in array for attribute: %s", context->file_name,
                            context->line, entry->name);
                refuse_value();
            }
            break;
        case UI_PVAL_DOUBLE_ARRAY:
            if (!word || !whole_double(node->text, &entry->doubles[at])) {
                fail("%s Line %d: Invalid argument type (must be float value)");
                return false;
            }
            break;
        default: {
            // The same keyword rule as for a single text, applied to each element.
            const bool want_word = is_message_id(entry);
            if (node->kind != UI_NODE_ARGUMENT || word != want_word) {
                fail("%s Line %d: Invalid argument type (must be a value)");
                return false;
            }
            if ((entry->strings[at] = res_cluster_strdup(context, cluster, node->text)) == nullptr)
                return false;
            break;
        }
        }
    }
    return true;
}

bool value_reader::read(int32_t count)
{
    const int32_t type = entry->value_type;
    ui_parse_node* first = head->next;
    if (first == nullptr) {
        // No value: an array becomes empty, a scalar is refused.
        if (type >= UI_PVAL_INT_ARRAY && type <= UI_PVAL_TEXT_ARRAY) {
            entry->count = 0;
            return true;
        }
        fail("%s Line %d: Invalid arguments number (must be 1)");
        return false;
    }
    const bool plain = first->kind == UI_NODE_ARGUMENT;
    // This test and the array tests compare value types by order, so the array types must stay
    // together in the enumeration, from UI_PVAL_INT_ARRAY to UI_PVAL_TEXT_ARRAY.
    if (plain && (type == UI_PVAL_NONE || type > UI_PVAL_TEXT_ARRAY)) {
        fail("%s Line %d: Invalid attribute type. Must be %s.", entry->name);
        return false;
    }
    if (first->kind == UI_NODE_GRID && type != UI_PVAL_GRID) {
        fail("%s Line %d: Invalid argument type (must be Grid definition)");
        return false;
    }
    if (!plain && first->kind != UI_NODE_GRID)
        return true; // the class default stays
    if (type >= UI_PVAL_INT_ARRAY && type <= UI_PVAL_TEXT_ARRAY)
        return arrays(count);
    return scalar(count);
}

} // namespace

// A null return leaves the node list as it was, with none of its nodes freed. On success the
// setting is reached through the marker's payload.
ui_parse_node* res_attribute_value_handler(ui_parser_context* context, ui_parse_node* head, int32_t count)
{
    auto* entry = static_cast<ui_attr_setting*>(static_cast<const ui_parser_keyword*>(head->payload)->templates);
    value_reader reader{context, head, entry, static_cast<int32_t>(head->cluster)};
    if (!reader.read(count))
        return nullptr;
    // The marker is allocated before any node is freed, so a failed allocation leaves the list
    // whole.
    auto* marker = static_cast<ui_parse_node*>(ClusterAlloc(context, reader.cluster, sizeof(ui_parse_node)));
    if (marker == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: No memory", "_ui_parse_object");
        return nullptr;
    }
    *marker = ui_parse_node{};
    marker->kind = UI_NODE_SETTING;
    marker->payload = entry;
    marker->cluster = head->cluster;
    for (ui_parse_node* node = head->next; node != nullptr;) {
        // The link is read first because the node may be gone after the next step. Only argument
        // nodes are freed; a grid node is left alone, since the setting points to its payload.
        ui_parse_node* next = node->next;
        if (node->kind == UI_NODE_ARGUMENT)
            res_free_node(context, node);
        node = next;
    }
    // Cuts the head loose from the nodes just freed, so a later walk from it cannot reach them.
    head->next = nullptr;
    return marker;
}
