// This module implements the command manager's function lists and
// reference lists.
#include "ui/commands/cmd_lists.h"

#include "coretools/services/ct_strdup.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"

namespace uicmd {

namespace {

const char* const kNullListHead = "%s: NULL passed as address of list head";

} // namespace

// The head is a node that holds no function and closes the ring; an empty list is a head pointing
// to itself. Existing links are overwritten without freeing, so a filled list must go through
// func_list_clear first.
void _uicmd_func_list_init(uicmd_func_node* head)
{
    *head = uicmd_func_node{};
    head->next = head;
    head->previous = head;
    head->head = 1;
}

// The list owns the node and its copy of the name, while user_data stays a plain number. On null
// from the node's allocation the list is unchanged.
uicmd_func_node* func_list_append(uicmd_func_node* head, const char* name, uicmd_func function, int32_t tk_app_id,
                                  int32_t tk_func_id, int64_t user_data)
{
    auto* node = static_cast<uicmd_func_node*>(getmem_null(sizeof(uicmd_func_node)));
    if (node == nullptr)
        return nullptr;
    node->name = cstr_dup(name);
    node->function = function;
    node->tk_app_id = tk_app_id;
    node->tk_func_id = tk_func_id;
    node->user_data = user_data;
    // The old last node is read from head->previous twice, so that link must be overwritten last.
    node->previous = head->previous;
    node->next = head;
    head->previous->next = node;
    head->previous = node;
    return node;
}

void func_list_clear(uicmd_func_node* head)
{
    if (head->next == nullptr) // never initialised
        return;
    // The next pointer is saved before its node is freed. The head itself is not freed and ends as
    // an empty list, ready for use.
    for (uicmd_func_node* node = head->next; node != head;) {
        uicmd_func_node* next = node->next;
        freemem(node->name);
        freemem(node);
        node = next;
    }
    head->next = head;
    head->previous = head;
}

bool func_list_is_empty(const uicmd_func_node* head)
{
    // A zeroed head that was never initialised also counts as empty.
    return head->next == nullptr || head->next == head;
}

const char* func_node_name(const uicmd_func_node* node)
{
    return node->name != nullptr ? node->name : "<NO NAME>";
}

// Unlike the function lists, these rings have no separate head: *first is a real node, and null
// means empty. The value is stored as given, without a check for duplicates.
int _uicmd_list_add(uicmd_list_node** first, void* value)
{
    if (first == nullptr) {
        uimsg_error(UIMSG_COMMAND, kNullListHead, "_uicmd_list_add");
        return -1;
    }
    auto* node = static_cast<uicmd_list_node*>(getmem_null(sizeof(uicmd_list_node)));
    if (node == nullptr)
        return -1;
    node->value = value;
    if (*first == nullptr) {
        node->next = node;
        node->previous = node;
        *first = node;
        return 0;
    }
    // Linking in ahead of the first node of a ring puts the new node last, so *first stays. Adding
    // C to A, B gives A, B, C and back to A.
    uicmd_list_node* head = *first;
    node->next = head;
    node->previous = head->previous;
    head->previous->next = node;
    head->previous = node;
    return 0;
}

int _uicmd_list_enum(uicmd_list_node* first, UicmdListFn* function, void* datum)
{
    if (first == nullptr)
        return 0;
    int result = 0;
    uicmd_list_node* node = first;
    do {
        // The callee may free the node it is handed.
        uicmd_list_node* next = node->next;
        result = function(node->value, datum);
        if (result == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: error calling function for list item", "_uicmd_list_enum");
            return -1;
        }
        if (result == 0)
            return 0;
        node = next;
    } while (node != first);
    // Answers other than -1 and 0 carry the walk on, and the last one decides: 1, 1, 1 gives 0,
    // while 1, 1, 2 gives 2.
    return result == 1 ? 0 : result;
}

void* _uicmd_list_value(const uicmd_list_node* node)
{
    if (node == nullptr) {
        uimsg_error(UIMSG_COMMAND, kNullListHead, "_uicmd_list_is_empty");
        return nullptr;
    }
    return node->value;
}

uicmd_list_node* _uicmd_list_next(const uicmd_list_node* node)
{
    if (node == nullptr) {
        uimsg_error(UIMSG_COMMAND, kNullListHead, "_uicmd_list_is_empty");
        return nullptr;
    }
    return node->next;
}

int32_t list_count(const uicmd_list_node* first)
{
    int32_t count = 0;
    if (first == nullptr)
        return 0;
    const uicmd_list_node* node = first;
    // The test comes after the step because the walk starts on the very node that ends it.
    do {
        ++count;
        node = node->next;
    } while (node != first);
    return count;
}

bool list_holds(const uicmd_list_node* first, const void* value)
{
    if (first == nullptr)
        return false;
    const uicmd_list_node* node = first;
    do {
        // Compares addresses, not what they point to.
        if (node->value == value)
            return true;
        node = node->next;
    } while (node != first);
    return false;
}

// Removes the first match only and answers 1, or 0 when nothing matched. The node is freed; the
// value it pointed to is left to its owner.
int list_remove(uicmd_list_node** first, const void* value)
{
    uicmd_list_node* const head = *first;
    if (head == nullptr)
        return 0;
    uicmd_list_node* node = head;
    while (node->value != value) {
        node = node->next;
        if (node == head)
            return 0;
    }
    // A node that is its own next is the last one left, so the list becomes empty. Otherwise, when
    // the first node goes, *first must move on or it would point to freed memory.
    if (node->next == node) {
        *first = nullptr;
    } else {
        node->previous->next = node->next;
        node->next->previous = node->previous;
        if (node == head)
            *first = node->next;
    }
    freemem(node);
    return 1;
}

// Frees the nodes but not their values.
void list_clear(uicmd_list_node** first)
{
    uicmd_list_node* const head = *first;
    if (head == nullptr)
        return;
    // The last node's next is the first: count the nodes before freeing.
    int32_t count = list_count(head);
    uicmd_list_node* node = head;
    while (count-- > 0) {
        uicmd_list_node* next = node->next;
        freemem(node);
        node = next;
    }
    *first = nullptr;
}

} // namespace uicmd
