// This module implements trail variable substitution: two passes over the
// references of a line, the first measuring the result so that an
// overflowing line is left as it was, the second building it.
#include "ui/trails/trl_variables.h"

#include <algorithm>
#include <vector>

#include "coretools/services/ct_diag.h"

namespace {

// Both texts are stored inside the entry with their terminating zero, so each holds at most one
// character fewer than its array has places.
struct variable {
    char16_t name[TRL_VARIABLE_NAME_PLACES];
    char16_t value[TRL_VARIABLE_VALUE_PLACES];
};

// The table is created on first use and stays sorted by name without duplicates. Both binary
// searches below rely on that order, so entries may be added only at the position the search
// returns.
std::vector<variable>& table()
{
    static std::vector<variable> variables;
    return variables;
}

int32_t wide_length(const char16_t* text)
{
    int32_t length = 0;
    while (text[length] != 0)
        ++length;
    return length;
}

// Orders a stored name against length characters of a key, by their 16-bit
// values.
int compare(const char16_t* stored, const char16_t* key, int32_t length)
{
    // The key need not end in a zero, since it may be a slice of a line. A stored name that ends
    // first sorts lower: "AB" against "ABC" gives -1 at index 2.
    for (int32_t i = 0; i < length; ++i) {
        if (stored[i] == 0)
            return -1;
        if (stored[i] != key[i])
            return stored[i] < key[i] ? -1 : 1;
    }
    // All characters matched, so the stored name is equal only if it ends here; "ABC" against the
    // key "AB" gives 1.
    return stored[length] == 0 ? 0 : 1;
}

// One reference at or after from: where its "$" stands and where its "}"
// stands; false when the line holds no complete reference after from.
bool next_reference(const char16_t* line, int32_t from, int32_t* dollar, int32_t* close)
{
    for (int32_t at = from; line[at] != 0; ++at) {
        if (line[at] != u'$' || line[at + 1] != u'{')
            continue;
        // The first "}" closes the reference and nesting is not recognised: "${A${B}" is one
        // reference named "A${B".
        for (int32_t end = at + 2; line[end] != 0; ++end)
            if (line[end] == u'}') {
                *dollar = at;
                *close = end;
                return true;
            }
        // With no "}" left in the line, a later "${" could not be closed either, so the search
        // ends.
        return false;
    }
    return false;
}

} // namespace

// The result points into the table, so it must be used before the next set or clear, which can
// move or remove entries.
const char16_t* trl_variable_lookup(const char16_t* name, int32_t length)
{
    // An empty reference "${}" arrives with length 0 and counts as unknown.
    if (length <= 0)
        return nullptr;
    auto& variables = table();
    auto found = std::lower_bound(variables.begin(), variables.end(), 0, [&](const variable& entry, int) {
        return compare(entry.name, name, length) < 0;
    });
    // The search yields the first name not below the key, which may be a greater one, so equality
    // is checked separately.
    if (found == variables.end() || compare(found->name, name, length) != 0)
        return nullptr;
    return found->value;
}

int trl_set_variable(const char16_t* name, const char16_t* value)
{
    if (name == nullptr || value == nullptr)
        return -1;
    const int32_t name_length = wide_length(name);
    const int32_t value_length = wide_length(value);
    // Lengths exclude the terminating zero, hence the >= tests. An empty value is allowed, an
    // empty name is not, and a refusal leaves the table unchanged.
    if (name_length == 0 || name_length >= TRL_VARIABLE_NAME_PLACES || value_length >= TRL_VARIABLE_VALUE_PLACES)
        return -1;
    auto& variables = table();
    auto found = std::lower_bound(variables.begin(), variables.end(), 0, [&](const variable& entry, int) {
        return compare(entry.name, name, name_length) < 0;
    });
    // A known name keeps its entry and gets the new value; a new one is inserted where the order
    // is preserved.
    if (found == variables.end() || compare(found->name, name, name_length) != 0)
        found = variables.insert(found, variable{});
    std::copy_n(name, name_length + 1, found->name);
    std::copy_n(value, value_length + 1, found->value);
    return 0;
}

void trl_clear_variables()
{
    table().clear();
}

// Works in place, so the caller's buffer needs TRL_VARIABLE_LINE_PLACES places for a line that
// grows. Inserted values are not searched again: a "${B}" inside a value stays as text.
void trl_substitute_variables(char16_t* line, int32_t line_number)
{
    if (line == nullptr)
        return;
    int32_t length = 0;
    int32_t resolved = 0;
    int32_t from = 0;
    int32_t dollar = 0;
    int32_t close = 0;
    // Measuring "a${X}b" with X set to "123": dollar is 1 and close 4, giving 1 plain character, a
    // name of length 1 and 3 value characters; the tail adds 1, for a total of 5.
    while (next_reference(line, from, &dollar, &close)) {
        length += dollar - from;
        const char16_t* value = trl_variable_lookup(line + dollar + 2, close - dollar - 2);
        if (value != nullptr) {
            length += wide_length(value);
            ++resolved;
        } else {
            // An unknown reference stays in the line whole, so its "$", braces and name all count.
            length += close - dollar + 1;
        }
        from = close + 1;
    }
    // Without a known reference the text would come out identical, so the length limit is not
    // applied either.
    if (resolved == 0)
        return;
    length += wide_length(line + from);
    if (length > TRL_VARIABLE_LINE_PLACES - 1) {
        dbg_err_crash("trl_substitute_variables", "overflow in line %d, '%ws'", line_number, line);
        return;
    }
    // A separate buffer is needed because a long value written into the line would overwrite text
    // still to be read. The writes below carry no bounds checks; they rely on this pass making the
    // same choices as the measuring one.
    char16_t result[TRL_VARIABLE_LINE_PLACES];
    int32_t out = 0;
    from = 0;
    while (next_reference(line, from, &dollar, &close)) {
        for (int32_t at = from; at < dollar; ++at)
            result[out++] = line[at];
        const char16_t* value = trl_variable_lookup(line + dollar + 2, close - dollar - 2);
        if (value != nullptr)
            for (const char16_t* c = value; *c != 0; ++c)
                result[out++] = *c;
        else
            for (int32_t at = dollar; at <= close; ++at)
                result[out++] = line[at];
        from = close + 1;
    }
    for (int32_t at = from; line[at] != 0; ++at)
        result[out++] = line[at];
    result[out] = 0;
    std::copy_n(result, out + 1, line);
}
