// The text resource reader: resource texts of nested parenthesised
// definitions (and the files they include) read into trees of parse nodes,
// with the definition keywords, component declarations, typed attribute
// settings and grids checked by the handlers of the parser tables. Every
// block of a parse is recorded in a memory cluster of its context, so a
// failed object or parse frees all it made. The parser tables and the list
// of ScrolledLayout names are process-wide: one parse at a time, main
// thread only. A context belongs to the caller, who sets it up and releases it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/database/db_handle.h"

// ---- Parse nodes -------------------------------------------------------------
enum : int32_t {
    UI_NODE_HEAD = 1,
    UI_NODE_ARGUMENT = 2,
    UI_NODE_COMPONENT = 3,
    UI_NODE_SETTING = 4, // also an ignored object (type -1)
    UI_NODE_COMPONENT_LIST = 5,
    UI_NODE_SETTINGS_LIST = 6,
    UI_NODE_GRID = 7,
    UI_NODE_POSITION = 8,
    UI_NODE_ROWS = 9,
    UI_NODE_COLUMNS = 10,
    UI_NODE_SPAN = 11,
    UI_NODE_DUMMY_LAYOUT = -13,
};

// Argument types.
enum : int32_t {
    UI_ARG_WORD = 1,
    UI_ARG_STRING = 2,
};

struct ui_parse_node {
    int32_t kind;
    int32_t type;            // argument: word or string; head: 1 keyword, 2 attribute; component: type code
    char* text;              // head word, argument text or component name
    const char* class_name;  // component: its class name
    int32_t count;           // head: arguments read; component: settings made
    void* payload;           // head: keyword row or setting; component: settings table; others: their record
    void* extra;             // component: referenced names (char** xar), later the resolved children
    ui_parse_node* next;
    uint32_t cluster;
};

// ---- Attribute settings ------------------------------------------------------
// Parser value types.
enum : int32_t {
    UI_PVAL_NONE = 0,
    UI_PVAL_INT = 1,
    UI_PVAL_BOOL = 2,
    UI_PVAL_DOUBLE = 3,
    UI_PVAL_TEXT = 4,
    UI_PVAL_INT_ARRAY = 5,
    UI_PVAL_BOOL_ARRAY = 6,
    UI_PVAL_DOUBLE_ARRAY = 7,
    UI_PVAL_TEXT_ARRAY = 8,
    UI_PVAL_GRID = 9,
};

inline constexpr int32_t UI_ATTR_VOID = 599; // the id of a setting whose value was rejected

// An attribute template of a class, and a setting made from it.
struct ui_attr_setting {
    const char* name;
    int32_t id;
    const char* name2;
    int32_t value_type;
    int32_t int_value;
    double double_value;
    char* string_value;
    void* grid;
    int32_t count;
    int32_t* ints;
    double* doubles;
    char** strings;
    db_handle value_handle;
};

// ---- Memory clusters ---------------------------------------------------------
inline constexpr int32_t UI_CLUSTER_SLOTS = 256;

// Releases a recorded block that is more than one allocation.
using ClusterReleaseFn = void(void* block);

struct ui_cluster_entry {
    void* block;
    int32_t next_free;
    ClusterReleaseFn* release; // null: the block is freed with freemem
};

struct ui_cluster {
    int32_t capacity;           // entries; 0 while the slot holds no cluster
    int32_t first_free;         // -1 when every entry is in use
    ui_cluster_entry* entries;
};

// ---- Parse context -----------------------------------------------------------
inline constexpr int32_t UI_PARSER_FILE_NAME_SIZE = 1560;
inline constexpr int32_t UI_PARSER_KEYWORD_SIZE = 260;
inline constexpr int32_t UI_COMPONENTS_STACK_SIZE = 8;
inline constexpr int32_t UI_GRID_STACK_SIZE = 128;
inline constexpr int32_t UI_MAX_LAYOUTS = 512;
inline constexpr int32_t UI_MAX_WORD = 255; // characters of a head word, unquoted argument or include name

struct ui_layout_entry {
    int32_t type;
    const char* name;
    ui_parse_node* node;
    int32_t references;
};

struct ui_parser_context {
    int32_t line;
    char file_name[UI_PARSER_FILE_NAME_SIZE];
    char top_keyword[UI_PARSER_KEYWORD_SIZE];
    ui_cluster clusters[UI_CLUSTER_SLOTS];
    ui_parse_node* components[UI_COMPONENTS_STACK_SIZE];
    int32_t components_top;
    void* grids[UI_GRID_STACK_SIZE]; // pairs: columns list, rows list
    int32_t grids_top;
    int32_t next_grid_number;
    ui_layout_entry layouts[UI_MAX_LAYOUTS];
    int32_t count;
    int32_t kept;
    char* pholder_file;
    char* pholder_resource;
    char** includes; // xar of owned names
};

// A handler of the parser tables: the object's result node, or null.
using ParserHandlerFn = ui_parse_node*(ui_parser_context* context, ui_parse_node* head, int32_t count);

struct ui_parser_keyword {
    const char* name;
    ParserHandlerFn* func;
    int32_t type;
    ui_attr_setting* templates;
    int32_t template_count;
};

// ---- Contexts and reading ----------------------------------------------------
void _ui_parser_init_context(ui_parser_context* context);
void _ui_parser_release_context(ui_parser_context* context);
void _ui_parser_set_file_name(const char* path, ui_parser_context* context);
// Reads text (length bytes, or up to its NUL for -1) and its included
// files into the context: 0, or -1 when an object or an included file failed.
int _ui_parse_resource(const char* name, const char* text, int32_t length, ui_parser_context* context);
// Reads one object at *cursor (advanced by what it consumed, *remaining
// lowered); cluster -1 takes a new one. The result node, or null (with
// *status -1 on failure, untouched at the end of the text).
ui_parse_node* _ui_parse_object(const char** cursor, int32_t* remaining, int32_t cluster, int32_t* status,
                                ui_parser_context* context, int32_t depth);

// ---- Include list ------------------------------------------------------------
int include_res_array_add(ui_parser_context* context, const char* name);
[[nodiscard]] int include_res_array_does_res_exist(const ui_parser_context* context, const char* name);
[[nodiscard]] int32_t include_res_array_count(const ui_parser_context* context);
[[nodiscard]] const char* include_res_array_get(const ui_parser_context* context, int32_t index);
void include_res_array_free(ui_parser_context* context);

// ---- Clusters ------------------------------------------------------------------
// The slot of a new cluster, -1 when all are in use.
int32_t CreateCluster(ui_parser_context* context);
[[nodiscard]] void* ClusterAlloc(ui_parser_context* context, int32_t cluster, size_t size);
int ClusterAdd(ui_parser_context* context, int32_t cluster, void* block);
// Records a block that release frees (DeleteCluster and ClusterFree call it).
int ClusterAddOwned(ui_parser_context* context, int32_t cluster, void* block, ClusterReleaseFn* release);
int ClusterFree(ui_parser_context* context, int32_t cluster, void* block);
int ReleaseClusterBlock(ui_parser_context* context, int32_t cluster, void* block);
int ClusterMerge(ui_parser_context* context, int32_t from, int32_t into);
int ReleaseCluster(ui_parser_context* context, int32_t cluster);
int DeleteCluster(ui_parser_context* context, int32_t cluster);
[[nodiscard]] int32_t ClusterByAddress(const ui_parser_context* context, const void* block);

// ---- Parser tables ---------------------------------------------------------------
// The tables (built by _ui_parser_init_context), or null.
[[nodiscard]] const ui_parser_keyword* _ui_parser_get_tables();
// The row named exactly like word (head type 1), else the setting entry of an
// attribute reference (head type 2), else null (head type 2 when the strict
// resource check is off, 0 when on).
const void* _ui_parser_lookup_function(ui_parser_context* context, const char* word, int32_t cluster,
                                       int32_t* head_type);
[[nodiscard]] const ui_attr_setting* _ui_parser_find_template(const char* class_name, const char* attribute);
// Frees the tables (the next context set-up builds them again).
void _ui_parser_free_tables();
// The strict resource check the reader follows (the toolkit's answer is 0;
// tests switch it on). The previous setting.
int _ui_parser_set_strict_check(int on);
[[nodiscard]] int _ui_strict_resource_check();

// ---- Grids -----------------------------------------------------------------------
// Detaches a grid kept beyond the parse from the clusters.
void _ui_parser_release_grid(ui_parser_context* context, void* grid);
