// The handlers of the parser tables and what they share. Main thread.
#pragma once

#include <cstdint>

#include "ui/resources/res_parser.h"

// ---- Definitions, declarations and lists ------------------------------------------
ui_parse_node* res_definition_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_reference_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_names_declaration_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_plain_declaration_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_components_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_resources_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);

// ---- Grids ---------------------------------------------------------------------------
ui_parse_node* res_grid_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_strips_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_position_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);
ui_parse_node* res_span_handler(ui_parser_context* context, ui_parse_node* head, int32_t count);

// ---- Shared -----------------------------------------------------------------------------
// The row of a type code (following the class aliases), or null.
[[nodiscard]] const ui_parser_keyword* res_row_of_code(int32_t code);
// The row named exactly like name, or null.
[[nodiscard]] const ui_parser_keyword* res_row_of_name(const char* name);
// The setting entry row for an attribute reference (head type 2), or null
// after its message.
const void* res_attribute_reference(ui_parser_context* context, const char* word, int32_t cluster);
// A new component node of a type code named name (class name given, or
// the code's row name when null) in cluster: null on no memory.
ui_parse_node* _ui_NewComponentCF(ui_parser_context* context, const char* name, int32_t code,
                                  const char* class_name, int32_t cluster);
// The component list on top of the components lists stack, or null after
// "%s: Empty components lists stack.".
ui_parse_node* _ui_CurrentLayoutComponentsList(ui_parser_context* context);
