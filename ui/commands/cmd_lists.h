// The two list shapes of the command manager. A function list is a
// circular doubly linked list of named functions whose head node lives
// inside its owner (a command's bracket, pre, post, listen and update
// functions; a palette's runners); its nodes belong to the list. A
// reference list is a circular list of references addressed by its first
// node (a palette's commands, a context's palettes and super-contexts, a
// group's sub-commands); its nodes belong to the list, the references to
// their owners. Main thread only.
#pragma once

#include <cstdint>

namespace uicmd {

// A function of any list; each list's runner casts it to the list's type.
using uicmd_func = void (*)();

struct uicmd_func_node {
    uicmd_func_node* next;
    uicmd_func_node* previous;
    int32_t head;       // 1 in the head node
    char* name;         // for messages; may be absent
    uicmd_func function;
    int32_t tk_app_id;  // pre and post: nonzero for a toolkit function; brackets: the trace id
    int32_t tk_func_id; // the toolkit function's id
    int64_t user_data;
};

struct uicmd_list_node {
    void* value;
    uicmd_list_node* next;
    uicmd_list_node* previous;
};

// ---- Function lists ---------------------------------------------------------------
// Makes an empty list: both links on the head, head flag 1, nothing else.
void _uicmd_func_list_init(uicmd_func_node* head);
// Appends a node holding a copy of the name: the node, or null when memory
// ran out.
uicmd_func_node* func_list_append(uicmd_func_node* head, const char* name, uicmd_func function, int32_t tk_app_id,
                                  int32_t tk_func_id, int64_t user_data);
// Frees every node and leaves the list empty.
void func_list_clear(uicmd_func_node* head);
[[nodiscard]] bool func_list_is_empty(const uicmd_func_node* head);
// A node's name for messages, "<NO NAME>" when it has none.
[[nodiscard]] const char* func_node_name(const uicmd_func_node* node);

// ---- Reference lists ----------------------------------------------------------------
using UicmdListFn = int(void* value, void* datum);

// Adds the reference at the tail (in front of the first node). 0, or -1
// for a null address (reported) or when memory ran out.
int _uicmd_list_add(uicmd_list_node** first, void* value);
// Calls function(value, datum) from the first node on: -1 from a call is
// reported and gives -1, 0 stops with 0, any other result goes on. After
// the last node: 0 when the last call gave 1, else that last result. An
// empty list gives 0.
int _uicmd_list_enum(uicmd_list_node* first, UicmdListFn* function, void* datum);
// The node's reference and the next node (the first after the last); both
// report and give null for no node.
[[nodiscard]] void* _uicmd_list_value(const uicmd_list_node* node);
[[nodiscard]] uicmd_list_node* _uicmd_list_next(const uicmd_list_node* node);
// The number of nodes.
[[nodiscard]] int32_t list_count(const uicmd_list_node* first);
// 1 when the reference is in the list.
[[nodiscard]] bool list_holds(const uicmd_list_node* first, const void* value);
// Takes the first node holding the reference out of the list: 1, or 0
// when there is none.
int list_remove(uicmd_list_node** first, const void* value);
// Frees every node; the first-node variable becomes null.
void list_clear(uicmd_list_node** first);

} // namespace uicmd
