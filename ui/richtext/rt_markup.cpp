// This module implements the markup element tree parser: splitting text
// and tags, tokens and attributes, the tree with its implicit ends, and the
// lookups. One pass over the input; every piece of a pooled tree is bumped
// from the caller's area.
#include "ui/richtext/rt_markup.h"

#include <cstring>
#include <strings.h>

#include "coretools/services/ct_case.h"
#include "coretools/services/ct_strdup.h"
#include "ui/richtext/internal/rt_engine.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/memmgr_managed.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Growth steps of the two arrays; a heap child array grows by its own size
// (the runtime's proportional growth code), as an element may hold many
// thousands of children.
constexpr int32_t MARKUP_CHILD_GROWTH = 4;
constexpr int32_t CHILD_HEAP_GROWTH = 128;
constexpr int32_t ATTR_GROWTH = 2;

// Sorted, compared byte for byte (so they hold for upper-cased names only).
const char* const s_empty_names[] = {"AREA", "BASE", "BASEFONT", "BR", "COL", "FRAME", "HR",
                                     "IMG", "INPUT", "ISINDEX", "LINK", "META", "PARAM"};
// Open elements that an outer end tag may close on its way: close_element walks past these names
// and gives up at the first open element that is neither listed here nor an instruction.
const char* const s_implicit_end_names[] = {"A", "BODY", "COLGROUP", "DD", "DT", "HEAD", "HI", "HTML", "LI",
                                            "OPTION", "P", "TBODY", "TD", "TFOOT", "TH", "THEAD", "TR"};

// Binary search over the half-open range [low, high), so a new name must be put in at its strcmp
// position or lookups will miss. For "BR" among the 13 empty names the first probe is index 6,
// "HR", which sorts after it; high becomes 6 and the next probe, index 3, matches.
template <size_t N>
bool in_table(const char* const (&table)[N], const char* name)
{
    size_t low = 0;
    size_t high = N;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const int order = std::strcmp(table[middle], name);
        if (order == 0)
            return true;
        if (order < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

// A null pool means the heap throughout this parser: such blocks are released one by one with
// freemem, while pooled ones are left to the pool.
void* allocate(memmgr_area* pool, size_t size)
{
    return pool != nullptr ? managed_getmem(pool, size) : getmem(size);
}

// Takes a length because tokens point into the middle of the input, where no terminator follows
// them; the copy gets its own.
char* copy_text(memmgr_area* pool, const char* text, size_t length)
{
    if (pool != nullptr)
        return rt_pool_strdup(pool, text, length);
    auto* copy = static_cast<char*>(getmem(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Appends one element of size bytes to the array *array; the array's new
// count, or -1 when no memory could be had.
int32_t append_item(memmgr_area* pool, void** array, size_t size, int32_t growth, const void* item)
{
    // The address of the array pointer is passed because growing can move the block.
    if (pool != nullptr)
        return rt_pool_append(pool, array, size, growth, item);
    if (rt_xar_append(array, 1, static_cast<int32_t>(size), growth, item) == nullptr)
        return -1;
    return xar_count(array);
}

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A stretch of the input, not a copy, so it is valid no longer than the input is. An empty quoted
// value "" has found set and length 0, which sets it apart from no token at all.
struct Token {
    const char* start = nullptr;
    size_t length = 0;
    bool quoted = false;
    bool found = false;
};

// The next token of [*cursor, end) and the count of separators after it;
// a name token also stops at a separator.
Token next_token(const char** cursor, const char* end, bool is_name, bool colon_separates, int* separators)
{
    Token token;
    const char* at = *cursor;
    while (at < end && is_space(*at))
        ++at;
    if (at < end) {
        token.found = true;
        // The quotes stay out of the token, and everything up to the matching quote belongs to it,
        // spaces and "=" included. Without a closing quote the token runs to the end.
        if (*at == '"' || *at == '\'') {
            const char quote = *at++;
            token.start = at;
            while (at < end && *at != quote)
                ++at;
            token.length = static_cast<size_t>(at - token.start);
            token.quoted = true;
            if (at < end)
                ++at;
        } else {
            token.start = at;
            // A value stops at white space alone, so in href=a?b=c the value keeps its inner "="
            // and comes out as a?b=c.
            while (at < end && !is_space(*at) && !(is_name && (*at == '=' || (colon_separates && *at == ':'))))
                ++at;
            token.length = static_cast<size_t>(at - token.start);
        }
    }
    *separators = 0;
    // Spaces around a separator are swallowed but not counted: both a=b and a = b leave a count of
    // 1 after the name, and a==b leaves 2. The cursor ends on the first character of the next
    // token.
    while (at < end && (is_space(*at) || *at == '=' || (colon_separates && *at == ':'))) {
        if (!is_space(*at))
            ++*separators;
        ++at;
    }
    *cursor = at;
    return token;
}

// A tag or attribute name upper-cased. A capital can take more bytes than
// its small letter in UTF-8 (U+029D is two bytes, its capital U+A7B2
// three), so the name is mapped into room of its own (three bytes for each
// one is enough for any mapping) and replaced when it grew; the old name
// goes when it was on the heap (the pool frees its texts together).
char* upper_name(memmgr_area* pool, char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char small[256];
    // The stack buffer serves names of up to 85 bytes (85 * 3 + 1 = 256); a longer one takes a
    // heap block, released below. When that block can't be had the name keeps its case.
    const size_t room = length * 3 + 1;
    char* mapped = room <= sizeof small ? small : static_cast<char*>(getmem(room));
    if (mapped == nullptr)
        return text;
    ct_str_toupper(text, mapped);
    const size_t mapped_length = std::strlen(mapped);
    char* result = text;
    // A result that is no longer than the old name fits in the old block, terminator included. If
    // the longer copy fails, the old spelling is kept rather than losing the name.
    if (mapped_length <= length) {
        std::memcpy(text, mapped, mapped_length + 1);
    } else if (char* longer = copy_text(pool, mapped, mapped_length); longer != nullptr) {
        if (pool == nullptr)
            freemem(text);
        result = longer;
    }
    if (mapped != small)
        freemem(mapped);
    return result;
}

// The state of one parse. current is the innermost open element, the one that new children go to;
// it is null once the root has been closed or while there is no root. depth has to change together
// with current, as attach relies on it for the nesting limit.
struct Parser {
    memmgr_area* pool = nullptr;
    const char* at = nullptr;
    const char* end = nullptr;
    bool xml_mode = false;
    bool restarted = false; // an explicit HTML or xml root has been met
    bool root_closed = false;
    markup_element* root = nullptr;
    markup_element* current = nullptr;
    int32_t depth = 0; // of the current element, the root at 1
};

markup_element* new_element(Parser& parser, int32_t kind, const char* text, size_t length)
{
    auto* element = static_cast<markup_element*>(allocate(parser.pool, sizeof(markup_element)));
    if (element == nullptr)
        return nullptr;
    // Children, attributes, their counts and parent are not set here, though free_tree and attach
    // read them, so the block has to come zeroed from allocate.
    element->pool = parser.pool;
    element->kind = kind;
    element->keep_case = parser.xml_mode ? 1 : 0;
    element->text = copy_text(parser.pool, text, length);
    if (element->text == nullptr) {
        markup_element* lost = element;
        _markup_free(&lost);
        return nullptr;
    }
    return element;
}

// The element of a tag's text [text, text + length), or null when the tag
// is dropped.
markup_element* element_from_tag(Parser& parser, const char* text, size_t length)
{
    if (length == 0)
        return nullptr;
    int32_t kind = MARKUP_TAG;
    // The marks are cut off before the name is read: "br/" becomes an empty element "br", and
    // "?xml version=1?" an instruction whose text starts at "xml". The length test keeps a lone
    // "?" from counting as both of its marks.
    if (text[length - 1] == '/') {
        kind = MARKUP_EMPTY;
        --length;
    } else if (length >= 2 && text[0] == '?' && text[length - 1] == '?') {
        kind = MARKUP_INSTRUCTION;
        ++text;
        length -= 2;
    }
    const char* cursor = text;
    const char* end = text + length;
    int separators = 0;
    const Token name = next_token(&cursor, end, true, false, &separators);
    // A leading "!" drops comments and declarations such as !DOCTYPE. A quoted name, or one
    // followed by "=", is no tag either.
    if (!name.found || name.length == 0 || name.quoted || separators > 0 || name.start[0] == '!')
        return nullptr;
    // The mode is switched before new_element runs, so that the tag which switches it already
    // carries the new mode in keep_case. For the xml instruction this is what makes insert_tag
    // start a new tree with it.
    const bool is_html = name.length == 4 && strncasecmp(name.start, "HTML", 4) == 0;
    if (is_html)
        parser.xml_mode = false;
    if (kind == MARKUP_INSTRUCTION && name.length == 3 && std::memcmp(name.start, "xml", 3) == 0)
        parser.xml_mode = true;
    markup_element* element = new_element(parser, kind, name.start, name.length);
    if (element == nullptr)
        return nullptr;
    // Upper-casing here lets the name tables and close_element compare with plain strcmp; in XML
    // mode names keep their case and must match exactly.
    if (!parser.xml_mode && kind != MARKUP_INSTRUCTION)
        element->text = upper_name(parser.pool, element->text);
    markup_attr pair{};
    // Reading stops at the first malformed attribute; those before it stay on the element. Once
    // appended, the two strings belong to the element, so they are freed here just when a heap
    // append fails.
    while (_markup_next_attr(parser.pool, &cursor, end, 0, &pair) == 0) {
        if (!parser.xml_mode)
            pair.name = upper_name(parser.pool, pair.name);
        const int32_t count = append_item(parser.pool, reinterpret_cast<void**>(&element->attributes),
                                          sizeof(markup_attr), ATTR_GROWTH, &pair);
        if (count < 0) {
            if (parser.pool == nullptr) {
                freemem(pair.name);
                freemem(pair.value);
            }
            break;
        }
        element->attribute_count = count;
    }
    return element;
}

// With keep_case set the name table is not consulted: an XML element called BR can have children
// unless it is written with a closing slash.
bool is_empty_element(const markup_element* element)
{
    return element->kind == MARKUP_EMPTY || (element->keep_case == 0 && in_table(s_empty_names, element->text));
}

// Instructions count as open elements, so what follows an xml instruction becomes its children.
bool opens_element(const markup_element* element)
{
    return element->kind == MARKUP_INSTRUCTION || (element->kind == MARKUP_TAG && !is_empty_element(element));
}

void discard(markup_element* element)
{
    _markup_free(&element);
}

// Takes over the element, which ends up either in the tree or discarded; parser.current must not
// be null.
void attach(Parser& parser, markup_element* element)
{
    const int32_t count = append_item(parser.pool, reinterpret_cast<void**>(&parser.current->children),
                                      sizeof(markup_element*),
                                      parser.pool != nullptr ? MARKUP_CHILD_GROWTH : CHILD_HEAP_GROWTH, &element);
    if (count < 0) {
        discard(element);
        return;
    }
    parser.current->child_count = count;
    element->parent = parser.current;
    // At the depth limit an element is still added but does not become current, so its content
    // lands beside it. This bounds the recursion of free_tree and _markup_find.
    if (opens_element(element) && parser.depth < MARKUP_MAX_DEPTH) {
        parser.current = element;
        ++parser.depth;
    }
}

// Looks outward from the current element for the one named by the end tag. With HTML, TABLE, TR
// and TD open (depth 4), "/TABLE" passes TD and TR, matches at levels 2, and leaves HTML current
// at depth 4 - 3 = 1. With UL, LI and B open, "/UL" stops at B, which has no implicit end, and
// changes nothing. The end tag itself does not enter the tree.
void close_element(Parser& parser, markup_element* closing)
{
    const char* name = closing->text + 1;
    int32_t levels = 0;
    for (markup_element* at = parser.current; at != nullptr; at = at->parent, ++levels) {
        if (std::strcmp(at->text, name) == 0) {
            parser.current = at->parent;
            parser.depth -= levels + 1;
            if (parser.current == nullptr)
                parser.root_closed = true;
            break;
        }
        if (at->kind != MARKUP_INSTRUCTION && !is_empty_element(at) && !in_table(s_implicit_end_names, at->text))
            break;
    }
    discard(closing);
}

// Throws away what was built so far, the default root and any text before the real one included.
// The pointers must be cleared by hand, since discard works on its own copy of the pointer. An
// element that can't hold children is dropped, and insert_tag then lets the next opening element
// become the root.
void restart(Parser& parser, markup_element* element)
{
    discard(parser.root);
    parser.restarted = true;
    parser.root_closed = false;
    parser.root = nullptr;
    parser.current = nullptr;
    parser.depth = 0;
    if (opens_element(element)) {
        parser.root = element;
        parser.current = element;
        parser.depth = 1;
    } else {
        discard(element);
    }
}

void insert_tag(Parser& parser, markup_element* element, bool is_html)
{
    // End tags are handled first, so that one in XML mode can't set off a restart.
    if (element->kind == MARKUP_TAG && element->text[0] == '/') {
        if (parser.current != nullptr)
            close_element(parser, element);
        else
            discard(element);
        return;
    }
    // Happens once per parse; a later HTML tag is attached like any other element.
    if (!parser.restarted && (is_html || element->keep_case != 0)) {
        restart(parser, element);
        return;
    }
    if (parser.root_closed || parser.current == nullptr) {
        // Only the first element to become current can be the root, and
        // nothing after the root's end belongs to the result.
        if (!parser.root_closed && parser.root == nullptr && opens_element(element)) {
            parser.root = element;
            parser.current = element;
            parser.depth = 1;
        } else {
            discard(element);
        }
        return;
    }
    attach(parser, element);
}

void add_text(Parser& parser, const char* text, size_t length)
{
    if (length == 0 || parser.current == nullptr || parser.root_closed)
        return;
    markup_element* node = new_element(parser, MARKUP_TEXT, text, length);
    if (node != nullptr)
        attach(parser, node);
}

// The tag that starts at parser.at (just after its "<"): its text, and
// where scanning resumes.
void next_tag(Parser& parser, const char** tag, size_t* length)
{
    const char* start = parser.at;
    const char* end = parser.end;
    // Six characters are the shortest complete comment after the "<": "!--" and "-->". The comment
    // is handed on as a tag, and element_from_tag drops it for its leading "!".
    if (end - start >= 6 && std::memcmp(start, "!--", 3) == 0) {
        // A comment without its end runs to the end of the input.
        const char* at = start + 3;
        while (at + 3 <= end && std::memcmp(at, "-->", 3) != 0)
            ++at;
        *tag = start;
        *length = static_cast<size_t>((at + 3 <= end ? at : end) - start);
        parser.at = at + 3 <= end ? at + 3 : end;
        return;
    }
    char quote = '\0';
    const char* at = start;
    for (; at < end; ++at) {
        const char c = *at;
        // Inside quotes "<" and ">" are plain characters, so title="a>b" does not end the tag; a
        // zero byte does, even there.
        if (quote != '\0') {
            if (c == quote)
                quote = '\0';
            else if (c == '\0')
                break;
            continue;
        }
        if (c == '>' || c == '\0')
            break;
        // A new "<" abandons the unfinished tag: the length of 0 makes element_from_tag drop it,
        // and scanning resumes at this "<". From "<a <b>" just B results.
        if (c == '<') {
            *tag = start;
            *length = 0;
            parser.at = at;
            return;
        }
        if (c == '"' || c == '\'')
            quote = c;
    }
    *tag = start;
    *length = static_cast<size_t>(at - start);
    parser.at = at < end && *at == '>' ? at + 1 : at;
}

markup_element* parse(memmgr_area* pool, const char* text, const char* end)
{
    Parser parser;
    parser.pool = pool;
    parser.at = text;
    parser.end = end;
    // A default root lets fragments without an HTML tag, and bare text, have a parent; restart
    // replaces it when an explicit root appears.
    parser.root = new_element(parser, MARKUP_TAG, "HTML", 4);
    parser.current = parser.root;
    parser.depth = parser.root != nullptr ? 1 : 0;
    while (parser.at < parser.end) {
        const char* open = static_cast<const char*>(std::memchr(parser.at, '<', static_cast<size_t>(parser.end - parser.at)));
        const char* text_end = open != nullptr ? open : parser.end;
        add_text(parser, parser.at, static_cast<size_t>(text_end - parser.at));
        if (open == nullptr)
            break;
        parser.at = open + 1;
        const char* tag = nullptr;
        size_t length = 0;
        next_tag(parser, &tag, &length);
        markup_element* element = element_from_tag(parser, tag, length);
        if (element == nullptr)
            continue;
        const bool is_html = element->kind != MARKUP_INSTRUCTION && strcasecmp(element->text, "HTML") == 0;
        insert_tag(parser, element, is_html);
    }
    return parser.root;
}

// For heap trees only, as each string, array and element is freed singly. Children go before the
// array that holds their pointers.
void free_tree(markup_element* element)
{
    for (int32_t i = element->child_count - 1; i >= 0; --i)
        free_tree(element->children[i]);
    xar_free(&element->children);
    for (int32_t i = 0; i < element->attribute_count; ++i) {
        freemem(element->attributes[i].name);
        freemem(element->attributes[i].value);
    }
    xar_free(&element->attributes);
    freemem(element->text);
    freemem(element);
}

} // namespace

// Returns 0 with a pair, or -1 at the end, on a malformed name or without memory, leaving *pair
// untouched. From "width = 100 nowrap" it gives width with "100", then nowrap with "". Without a
// pool the caller owns both strings.
int _markup_next_attr(memmgr_area* pool, const char** cursor, const char* end, int colon_separates,
                      markup_attr* pair)
{
    int separators = 0;
    const Token name = next_token(cursor, end, true, colon_separates != 0, &separators);
    if (!name.found || name.length == 0 || name.quoted || separators > 1)
        return -1;
    Token value;
    if (separators == 1) {
        int after = 0;
        value = next_token(cursor, end, false, colon_separates != 0, &after);
    }
    char* name_copy = copy_text(pool, name.start, name.length);
    // A missing value becomes an empty string, not null, so _markup_find can compare it directly.
    char* value_copy = copy_text(pool, value.found ? value.start : "", value.found ? value.length : 0);
    if (name_copy == nullptr || value_copy == nullptr) {
        if (pool == nullptr) {
            freemem(name_copy);
            freemem(value_copy);
        }
        return -1;
    }
    pair->name = name_copy;
    pair->value = value_copy;
    return 0;
}

markup_element* _markup_parse(memmgr_area* pool, const char* text, int32_t length)
{
    if (text == nullptr)
        return nullptr;
    // A negative length means the text is zero-terminated.
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    return parse(pool, text, text + size);
}

markup_element* _markup_parse_text(memmgr_area* pool, const char* text)
{
    return _markup_parse(pool, text, -1);
}

markup_element* _markup_parse_wide(memmgr_area* pool, const char16_t* text)
{
    if (text == nullptr)
        return nullptr;
    char* narrow = pool != nullptr ? wstostr_dup_in(pool, text) : wstostr_dup(text);
    if (narrow == nullptr)
        return nullptr;
    markup_element* root = _markup_parse(pool, narrow, -1);
    // The elements hold copies of their text, so the narrow string can go as soon as parsing is
    // done.
    if (pool == nullptr)
        freemem(narrow);
    return root;
}

// Depth first, starting with the element itself, so the first match in document order is returned.
// Tag and attribute names ignore case, values do not; a null or empty tag or value matches
// anything.
markup_element* _markup_find(markup_element* element, const char* tag, const char* attribute, const char* value)
{
    if (element == nullptr)
        return nullptr;
    bool matches = tag == nullptr || tag[0] == '\0' ||
                   (element->kind != MARKUP_TEXT && strcasecmp(element->text, tag) == 0);
    if (matches && attribute != nullptr) {
        const markup_attr* pair = _markup_attr_get(element, attribute);
        matches = pair != nullptr && (value == nullptr || value[0] == '\0' || std::strcmp(pair->value, value) == 0);
    }
    if (matches)
        return element;
    for (int32_t i = 0; i < element->child_count; ++i) {
        if (markup_element* found = _markup_find(element->children[i], tag, attribute, value))
            return found;
    }
    return nullptr;
}

// With duplicate attributes the first one wins.
int32_t _markup_attr_index(const markup_element* element, const char* name)
{
    if (element == nullptr || name == nullptr)
        return -1;
    for (int32_t i = 0; i < element->attribute_count; ++i) {
        if (strcasecmp(element->attributes[i].name, name) == 0)
            return i;
    }
    return -1;
}

// The result points into the element's own array and must not be freed by the caller.
markup_attr* _markup_attr_get(const markup_element* element, const char* name)
{
    const int32_t index = _markup_attr_index(element, name);
    return index < 0 ? nullptr : &element->attributes[index];
}

// Clears the caller's pointer in both cases, but releases memory for heap elements only. The
// parent's child array is not updated, so pass a root or an element that was not attached.
void _markup_free(markup_element** element)
{
    if (element == nullptr || *element == nullptr)
        return;
    if ((*element)->pool == nullptr)
        free_tree(*element);
    *element = nullptr;
}
