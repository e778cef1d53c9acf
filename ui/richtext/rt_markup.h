// The markup element tree: a tolerant parser of HTML-like and XML-like
// text into elements, text nodes and processing instructions, with
// case-insensitive lookups. Nothing is ever reported: what cannot be
// understood is dropped. A tree parsed into a managed-memory area dies with
// the area; one parsed without an area is freed with _markup_free. Trees are
// read-only after the parse; any thread may parse into its own area.
#pragma once

#include <cstdint>

struct memmgr_area;

// Element kinds.
enum : int32_t {
    MARKUP_TEXT = 0,        // a text node
    MARKUP_TAG = 1,         // a start tag (or, during the parse, an end tag)
    MARKUP_EMPTY = 2,       // written "<name/>"
    MARKUP_INSTRUCTION = 3, // written "<?name ...?>"
};

// Elements never nest deeper than this: a start tag below it is attached
// as a leaf, so unclosed markup cannot grow the tree (or its walks) without
// limit.
inline constexpr int32_t MARKUP_MAX_DEPTH = 256;

struct markup_attr {
    char* name;  // upper-cased in HTML mode
    char* value; // as written, "" for a bare name
};

struct markup_element {
    memmgr_area* pool;         // the area the element came from, null for the heap
    markup_element* parent;    // null for the root and for elements never attached
    markup_element** children; // in document order (see the array notes below)
    int32_t child_count;
    char* text;                // the tag name, or a text node's text
    markup_attr* attributes;   // in source order
    int32_t attribute_count;
    int32_t keep_case;         // 1 in XML mode
    int32_t kind;              // MARKUP_TEXT ...
};

// Arrays of a pooled tree carry an int32 count in front of element 0 and
// grow by copying into a larger block of the area; arrays of a heap tree
// are growable arrays of the runtime core.

// The root element, or null for a null text. A negative length parses up
// to the terminating NUL.
[[nodiscard]] markup_element* _markup_parse(memmgr_area* pool, const char* text, int32_t length);
[[nodiscard]] markup_element* _markup_parse_text(memmgr_area* pool, const char* text);
// The wide text in its narrow form (current conversion mode), parsed.
[[nodiscard]] markup_element* _markup_parse_wide(memmgr_area* pool, const char16_t* text);

// The first element of a pre-order walk whose name is tag ignoring case
// (any element for a null or empty tag), which has the attribute (ignoring
// case) when one is named and, when value is not empty, with exactly that
// value; null when none does.
[[nodiscard]] markup_element* _markup_find(markup_element* element, const char* tag, const char* attribute,
                                           const char* value);
// Index of the first attribute named name ignoring case, or -1.
[[nodiscard]] int32_t _markup_attr_index(const markup_element* element, const char* name);
[[nodiscard]] markup_attr* _markup_attr_get(const markup_element* element, const char* name);
// Frees a heap tree (a pooled one stays with its area) and clears *element.
void _markup_free(markup_element** element);

// Reads the next attribute of [*cursor, end) into pair (name and value in
// the area, or on the heap without one) and moves the cursor past it; with
// colon_separates, ":" separates name and value as "=" does (declarations
// of style sheets). 0, or -1 when the list ends.
int _markup_next_attr(memmgr_area* pool, const char** cursor, const char* end, int colon_separates,
                      markup_attr* pair);
