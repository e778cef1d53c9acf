// Shared private pieces of the reader and its handlers. Main thread.
#pragma once

#include <cstdint>

#include "ui/resources/res_parser.h"

// A copy of text in cluster (null on no memory).
[[nodiscard]] char* res_cluster_strdup(ui_parser_context* context, int32_t cluster, const char* text);

// Frees a node (and its text) recorded in the node's cluster.
void res_free_node(ui_parser_context* context, ui_parse_node* node);
// Frees the arguments of a head (head->next becomes null).
void res_free_arguments(ui_parser_context* context, ui_parse_node* head);

// An unquoted word argument.
inline bool res_is_word(const ui_parse_node* node)
{
    return node != nullptr && node->kind == UI_NODE_ARGUMENT && node->type == UI_ARG_WORD;
}

// The cluster a node is recorded in.
inline int32_t res_cluster_of(const ui_parse_node* node)
{
    return static_cast<int32_t>(node->cluster);
}

// The list of names declared as ScrolledLayout components.
int res_scrolled_names_add(const char* name);
[[nodiscard]] int res_scrolled_names_has(const char* name);
void res_scrolled_names_free();

// The attribute-value handler (the func of every setting entry).
ui_parse_node* res_attribute_value_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);

// Reads an optional sign and digits from the start of word (characters
// after the digits ignored): 0 and *value, or -1 when no integer is there.
int res_leading_int(const char* word, int32_t* value);
