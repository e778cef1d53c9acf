// The graph's records: the graph itself, node and link pools in blocks, the
// node and node-type hash tables, and the allocation and freeing of nodes,
// links and node types.
#include <cstddef>
#include <cstring>
#include <initializer_list>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_key.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_operation.h"
#include "ui/trees/internal/graph_internal.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

using namespace graph;

// The sizes must stay in ascending order, because next_prime_above returns the first one that is
// larger. Each is about twice the one before, so growing a table roughly halves its chains.
constexpr int32_t kPrimes[] = {53,     97,     193,     389,     769,     1543,    3079,    6151,     12289,    24593,
                               49157,  98317,  196613,  393241,  786433,  1572869, 3145739, 6291469, 12582917, 25165843};
constexpr int32_t kDefaultBlock = 50;
constexpr int32_t kFirstLinkBlock = 100;
constexpr int32_t kLaterLinkBlock = 50;
constexpr int32_t kTypeBuckets = 53;
// The block header's size rounded up to a multiple of 16, so the elements after it start at an
// aligned offset. A 40-byte header would give (40 + 15) & ~15 = 48.
constexpr size_t kBlockHeader = (sizeof(uiGraphBlock) + 15) & ~static_cast<size_t>(15);

// The comparison is strict, so passing a table's present size gives the next larger one: 53 gives
// 97, and 769 gives 1543. Past the end of the table the answer is HASH_PRIME_MAX, which is why
// callers stop growing once they have reached it.
int32_t next_prime_above(int32_t n)
{
    for (int32_t prime : kPrimes) {
        if (prime > n)
            return prime;
    }
    return HASH_PRIME_MAX;
}

// Gives the hash link of an entry by reference, so that one set of table templates can both read
// and rewrite the chains of nodes and of node types. The hash link is separate from the next
// pointer of the graph's own lists.
template <typename T>
T*& chain_of(T* entry);
template <>
uiGraphNode*& chain_of(uiGraphNode* entry)
{
    return entry->hash_next;
}
template <>
uiGraphNodeType*& chain_of(uiGraphNodeType* entry)
{
    return entry->hash_next;
}

// Re-inserts every chain bucket by bucket from the first, each entry pushed
// at the head of its new bucket. False (table unchanged) without memory.
template <typename T>
bool grow_table(T*** buckets, int32_t* count)
{
    const int32_t grown = next_prime_above(*count);
    // The loop below reads each new bucket head before writing it, so it relies on this memory
    // arriving zeroed.
    auto** fresh = static_cast<T**>(getmem_null(sizeof(T*) * static_cast<size_t>(grown)));
    if (fresh == nullptr)
        return false;
    for (int32_t i = 0; i < *count; ++i) {
        T* entry = (*buckets)[i];
        while (entry != nullptr) {
            // The chain link is about to be overwritten with the new bucket's head, so the rest of
            // the old chain has to be remembered first.
            T* following = chain_of(entry);
            T*& head = fresh[_ui_graph_hash(entry->name) % static_cast<uint32_t>(grown)];
            chain_of(entry) = head;
            head = entry;
            entry = following;
        }
    }
    // Just the bucket array is replaced. The entries stay where they are in memory, so pointers to
    // nodes and types held elsewhere remain good.
    freemem(*buckets);
    *buckets = fresh;
    *count = grown;
    return true;
}

// Pushes at the head without looking for an equal name. With duplicates, hash_find returns the one
// hashed last, and the older one shows again once that is taken out.
template <typename T>
void hash_in(T** buckets, int32_t count, T* entry)
{
    T*& head = buckets[_ui_graph_hash(entry->name) % static_cast<uint32_t>(count)];
    chain_of(entry) = head;
    head = entry;
}

// Walks by the address of the link, so the first entry of a bucket needs no special case. The
// bucket is computed from the entry's present name, so an entry must be taken out before its name
// is changed or freed. An entry that is not found leaves the chain as it was.
template <typename T>
void hash_out(T** buckets, int32_t count, T* entry)
{
    T** at = &buckets[_ui_graph_hash(entry->name) % static_cast<uint32_t>(count)];
    while (*at != nullptr && *at != entry)
        at = &chain_of(*at);
    if (*at == entry)
        *at = chain_of(entry);
    chain_of(entry) = nullptr;
}

// A null name or a table that does not exist counts as not found, so callers need not test for
// either.
template <typename T>
T* hash_find(T** buckets, int32_t count, const char* name)
{
    if (name == nullptr || buckets == nullptr)
        return nullptr;
    for (T* entry = buckets[_ui_graph_hash(name) % static_cast<uint32_t>(count)]; entry != nullptr;
         entry = chain_of(entry)) {
        if (std::strcmp(entry->name, name) == 0)
            return entry;
    }
    return nullptr;
}

// Appends a block of count elements to a list; its elements chained in
// address order in front of the old free list. Null without memory.
uiGraphBlock* new_block(uiGraphBlock** list, uiGraphBlock** last, int32_t kind, int32_t count, int32_t elem_size)
{
    auto* block = static_cast<uiGraphBlock*>(
        getmem_null(kBlockHeader + static_cast<size_t>(count) * static_cast<size_t>(elem_size)));
    if (block == nullptr)
        return nullptr;
    block->kind = kind;
    // Blocks are numbered from 1 in the order they were added to their list.
    block->sequence = *last != nullptr ? (*last)->sequence + 1 : 1;
    block->count = count;
    block->elem_size = elem_size;
    if (*last != nullptr)
        (*last)->next = block;
    else
        *list = block;
    *last = block;
    return block;
}

// The elements follow the padded header directly. _ui_graph_block_of uses the same offset to find
// the block of an element, so the two must change together.
template <typename T>
T* block_elements(uiGraphBlock* block)
{
    return reinterpret_cast<T*>(reinterpret_cast<char*>(block) + kBlockHeader);
}

// The first block takes the size chosen in _ui_graph_alloc_top from the expected number of nodes,
// later ones the smaller standard size. Slots stay in place when the pool grows, since a further
// block is added instead of moving the old one.
bool grow_node_pool(uiGraphTop* graph)
{
    const int32_t count = graph->node_blocks == 0 ? graph->first_node_block : graph->later_node_block;
    uiGraphBlock* block = new_block(&graph->node_block_list, &graph->node_block_last, GRAPH_BLOCK_NODES, count,
                                    static_cast<int32_t>(sizeof(uiGraphNode)));
    if (block == nullptr)
        return false;
    auto* nodes = block_elements<uiGraphNode>(block);
    for (int32_t i = 0; i < count; ++i) {
        nodes[i].ring.p_next = nodes[i].ring.p_prev = &nodes[i].ring;
        nodes[i].ring.parent = &nodes[i];
        // Free slots are chained through next. In a block of 50, slot 0 leads to slot 1 and so on,
        // and slot 49 leads to whatever was free before, so new nodes are handed out in address
        // order.
        nodes[i].next = i + 1 < count ? &nodes[i + 1] : graph->free_nodes;
    }
    graph->free_nodes = nodes;
    ++graph->node_blocks;
    graph->node_slots += count;
    return true;
}

// Works as grow_node_pool does, but free links are chained through p_next, the same field that
// joins a link in use to its parent's ring.
bool grow_link_pool(uiGraphTop* graph)
{
    const int32_t count = graph->link_blocks == 0 ? graph->first_link_block : graph->later_link_block;
    uiGraphBlock* block = new_block(&graph->link_block_list, &graph->link_block_last, GRAPH_BLOCK_LINKS, count,
                                    static_cast<int32_t>(sizeof(uiGraphLink)));
    if (block == nullptr)
        return false;
    auto* links = block_elements<uiGraphLink>(block);
    for (int32_t i = 0; i < count; ++i)
        links[i].p_next = i + 1 < count ? &links[i + 1] : graph->free_links;
    graph->free_links = links;
    ++graph->link_blocks;
    graph->link_slots += count;
    return true;
}

// Adds at the tail, so a type lists its nodes in the order they joined. The node's type links are
// overwritten, so it must have left its former type first.
void append_to_type(uiGraphNodeType* type, uiGraphNode* node)
{
    node->type = type;
    node->type_next = nullptr;
    node->type_prev = type->last;
    if (type->last != nullptr)
        type->last->type_next = node;
    else
        type->first = node;
    type->last = node;
    ++type->node_count;
}

// Asks the maker, then the component's node-type operation, for a type.
uiGraphNodeType* make_missing_type(uiGraphTop* graph, const char* type_name, GraphNodeTypeMakerFn* maker)
{
    uiGraphNodeInfo record{};
    record.name = type_name;
    char device[256] = "";
    (void)_ui_krn_get_device_name(graph->component, device);
    const char* component_name = graph->component != DB_HANDLE_ERROR ? db_key_name(graph->component) : nullptr;
    // A maker that returns 0 has its record passed on to the component's operation. With another
    // result the operation is skipped.
    if (maker(device, component_name != nullptr ? component_name : "", &record) == 0) {
        const ui_attr_slot arguments[] = {krn_slot(static_cast<void*>(&record)), 0};
        (void)_ui_krn_class_do_voperation(graph->component, NODE_TYPE_ADD_OPERATION,
                                          const_cast<ui_attr_slot*>(arguments));
    }
    // Success is judged by looking the name up again, not by what the maker or the operation
    // returned, so a type registered under a different name still counts as missing.
    return _ui_graph_find_node_type(graph, type_name);
}

// Releases the memory alone. The type must already be out of the list and the hash, or their links
// would point at freed memory.
void free_type_record(uiGraphNodeType* type)
{
    freemem(type->name);
    freemem(type->help);
    freemem(type->prefix);
    freemem(type->append);
    freemem(type->expanded_image);
    freemem(type->collapsed_image);
    freemem(type);
}

// The strings of a node and of its outgoing links (each link is freed once,
// from its parent's side).
void free_node_strings(uiGraphNode* node)
{
    for (uiGraphLink* link = node->ring.p_next; link != &node->ring; link = _ui_graph_ring_next(node, link)) {
        if (link->parent == node) {
            freemem_and_null(&link->name);
            freemem_and_null(&link->label);
        }
    }
    freemem_and_null(&node->name);
    freemem_and_null(&node->label);
    freemem_and_null(&node->help);
    freemem_and_null(&node->style_name);
}

} // namespace

// The shift-and-fold hash known from ELF symbol tables. For "ab" h goes from 97 to 97 * 16 + 98 =
// 1650, which lands in bucket 112 of 769. An empty name hashes to 0.
uint32_t _ui_graph_hash(const char* name)
{
    uint32_t h = 0;
    // Reading the bytes as signed char gives the same hash whether or not plain char is signed on
    // the platform. A byte of 0x80 or more is sign-extended, so 0x80 adds 0xFFFFFF80.
    for (const auto* c = reinterpret_cast<const signed char*>(name); *c != 0; ++c) {
        h = (h << 4) + static_cast<uint32_t>(static_cast<int32_t>(*c));
        const uint32_t g = h & 0xF0000000u;
        // The top four bits are folded into bits 4 to 7 and then cleared, which keeps h below 2^28
        // so that the next shift by four loses nothing.
        if (g != 0)
            h = h ^ (g >> 24) ^ g;
    }
    return h;
}

uiGraphTop* _ui_graph_alloc_top(int32_t expected_nodes)
{
    auto* graph = static_cast<uiGraphTop*>(getmem_null(sizeof(uiGraphTop)));
    if (graph == nullptr)
        return nullptr;
    graph->component = DB_HANDLE_ERROR;
    // The caller's estimate can raise the first block above 50 slots but not lower it.
    graph->first_node_block = expected_nodes > kDefaultBlock ? expected_nodes : kDefaultBlock;
    graph->later_node_block = kDefaultBlock;
    graph->first_link_block = kFirstLinkBlock;
    graph->later_link_block = kLaterLinkBlock;
    // At least 769 buckets. A first block of 1000 nodes gives 1543, the next size in the table.
    graph->node_buckets = graph->first_node_block < 769
                              ? 769
                              : next_prime_above(graph->first_node_block);
    graph->node_hash = static_cast<uiGraphNode**>(getmem_null(sizeof(uiGraphNode*) * graph->node_buckets));
    graph->type_buckets = kTypeBuckets;
    graph->type_hash = static_cast<uiGraphNodeType**>(getmem_null(sizeof(uiGraphNodeType*) * kTypeBuckets));
    graph->collapsed_marker = wcstr_dup(u"...");
    if (graph->node_hash == nullptr || graph->type_hash == nullptr || graph->collapsed_marker == nullptr) {
        // The cleanup works on a half-built graph: active is still null here, so the walk over the
        // nodes is skipped, and the block and type lists are empty.
        _ui_graph_free_top(graph);
        return nullptr;
    }
    graph->header_node.flags = NODE_HEADER;
    // The header is the sentinel of a circular list, so an empty graph is a header linked to
    // itself. Loops run from active->next until they are back at active, and insertion and removal
    // need no null tests.
    graph->header_node.next = graph->header_node.prev = &graph->header_node;
    graph->header_node.ring.p_next = graph->header_node.ring.p_prev = &graph->header_node.ring;
    graph->header_node.ring.parent = &graph->header_node;
    graph->active = &graph->header_node;
    graph->policy = 3;
    graph->child_order = 1;
    graph->link_style = 2;
    graph->link_style_created = 2;
    graph->h_step = -1;
    // Neither 0 nor 1, so the first _ui_graph_update_scrolling reports a change for both bars
    // whatever it decides.
    graph->h_bar_shown = graph->v_bar_shown = -1;
    // Not a usable height yet: the default layout uses the nodes' own heights while this is not
    // above zero.
    graph->row_height = -1;
    for (db_handle& image : graph->check_images)
        image = UI_GRAPH_NO_HANDLE;
    // The hooks left null are optional, and their callers test for them. Without first_visible and
    // last_visible, line scrolling searches the node list itself, while _ui_graph_visible_nodes
    // reports no nodes.
    graph->hooks = uiGraphHooks{
        .link_link = _ui_graph_link_link_end,
        .node_redraw = _ui_graph_default_node_redraw,
        .link_redraw = _ui_graph_default_link_redraw,
        .layout = _ui_graph_default_layout,
        .node_at = _ui_graph_default_node_at,
        .expander_at = nullptr,
        .link_in_rect = _ui_graph_default_link_in_rect,
        .label_changed = _ui_graph_default_label_changed,
        .redraw_rect = _ui_graph_default_redraw_rect,
        .first_visible = nullptr,
        .last_visible = nullptr,
        .free_node_data = nullptr,
    };
    // Created before any other type, so it becomes the head of graph->types, where
    // _ui_graph_alloc_node looks for its fallback.
    uiGraphNodeType* fallback = _ui_graph_alloc_node_type(graph, "Default");
    if (fallback == nullptr) {
        _ui_graph_free_top(graph);
        return nullptr;
    }
    // The mark by which unlink_node_type recognises the default type.
    fallback->flags = 0x1;
    return graph;
}

// Creates a node at the end of the active list, hashed by name and joined to a type, but linked to
// no other node and without a position. The steps that can fail for lack of memory come before a
// slot is taken, so a failure leaves the lists and counts unchanged. Names are not checked for
// duplicates here.
uiGraphNode* _ui_graph_alloc_node(uiGraphTop* graph, const char* name, const char* type_name,
                                  GraphNodeTypeMakerFn* maker)
{
    if (name == nullptr) {
        report("%s: bad name (Null)", "_ui_graph_alloc_node");
        return nullptr;
    }
    if (graph->free_nodes == nullptr && !grow_node_pool(graph)) {
        report("%s: Node allocation failed", "_ui_graph_alloc_node");
        return nullptr;
    }
    char* copy = cstr_dup(name);
    if (copy == nullptr) {
        report("%s: Node allocation failed", "_ui_graph_alloc_node");
        return nullptr;
    }
    // Grows once there are more nodes than buckets: with 770 nodes in 769 buckets the next node
    // moves the table to 1543. The result is ignored because without memory the old table still
    // works, just with longer chains.
    if (graph->node_count > graph->node_buckets && graph->node_buckets < HASH_PRIME_MAX)
        (void)grow_table(&graph->node_hash, &graph->node_buckets);
    uiGraphNode* node = graph->free_nodes;
    // The free list runs through next, so it has to be advanced before the slot is cleared.
    graph->free_nodes = node->next;
    std::memset(static_cast<void*>(node), 0, sizeof *node);
    node->ring.p_next = node->ring.p_prev = &node->ring;
    node->ring.parent = node;
    node->ring.flags = LINK_HEADER;
    node->name = copy;
    hash_in(graph->node_hash, graph->node_buckets, node);
    uiGraphNode* header = graph->active;
    // Inserting in front of the sentinel puts the node last in the circular list.
    node->prev = header->prev;
    node->next = header;
    header->prev->next = node;
    header->prev = node;

    uiGraphNodeType* type = type_name == nullptr ? graph->types : _ui_graph_find_node_type(graph, type_name);
    if (type == nullptr && maker != nullptr)
        type = make_missing_type(graph, type_name, maker);
    if (type == nullptr) {
        report("%s: Unknown NodeType <%s> for node <%s>", "_ui_graph_alloc_node", type_name, name);
        // The node is still created, with the type at the head of the list. That list must not be
        // empty, since append_to_type writes to the type.
        type = graph->types;
    }
    append_to_type(type, node);
    node->image = UI_GRAPH_NO_HANDLE;
    for (db_handle& image : node->check_images)
        image = UI_GRAPH_NO_HANDLE;
    node->popup_menu = UI_GRAPH_NO_HANDLE;
    node->foreground = node->background = node->row_background = node->color_strip = -1;
    node->image_shown = 1;
    // -1 stands for not laid out: _ui_graph_recompute_extents leaves such nodes out, and a height
    // of -1 makes the layouts measure the node.
    node->x = node->y = node->target_x = node->target_y = -1;
    node->height = -1;
    node->flags = NODE_CREATION_FLAGS;
    ++graph->node_count;
    return node;
}

// Hands out a link that is in no ring and has neither parent nor child; connecting it is the
// caller's task. The name may be null, and then no copy is made.
uiGraphLink* _ui_graph_alloc_link(uiGraphTop* graph, const char* name)
{
    if (graph->free_links == nullptr && !grow_link_pool(graph)) {
        report("%s: Link allocation failed", "_ui_graph_alloc_link");
        return nullptr;
    }
    char* copy = nullptr;
    if (name != nullptr && (copy = cstr_dup(name)) == nullptr) {
        report("%s: Link allocation failed", "_ui_graph_alloc_link");
        return nullptr;
    }
    uiGraphLink* link = graph->free_links;
    // p_next still holds the free list here, and the reset that follows wipes it.
    graph->free_links = link->p_next;
    *link = uiGraphLink{};
    link->name = copy;
    link->flags = LINK_DRAWABLE;
    ++graph->link_count;
    return link;
}

uiGraphNodeType* _ui_graph_alloc_node_type(uiGraphTop* graph, const char* name)
{
    if (name == nullptr) {
        report("%s: name is NULL", "_ui_graph_alloc_node_type");
        return nullptr;
    }
    auto* type = static_cast<uiGraphNodeType*>(getmem_null(sizeof(uiGraphNodeType)));
    char* copy = type != nullptr ? cstr_dup(name) : nullptr;
    // A null copy covers both failures, since no copy is tried when the record itself could not be
    // had.
    if (copy == nullptr) {
        freemem(type);
        report("%s: memory allocation failed", "_ui_graph_alloc_node_type");
        return nullptr;
    }
    type->name = copy;
    type->graph = graph;
    if (graph->types == nullptr) {
        graph->types = type;
    } else {
        // New types go in behind the head, so the default type stays first. After "Default", A and
        // B the list reads Default, B, A.
        type->next = graph->types->next;
        graph->types->next = type;
    }
    ++graph->type_count;
    // The growth comes before the insertion, so the new type is hashed once, into the final table.
    // The count already includes it: the 54th type moves the table from 53 to 97 buckets.
    if (graph->type_count > graph->type_buckets && graph->type_buckets < HASH_PRIME_MAX)
        (void)grow_table(&graph->type_hash, &graph->type_buckets);
    hash_in(graph->type_hash, graph->type_buckets, type);
    return type;
}

uiGraphNode* _ui_graph_find_node(uiGraphTop* graph, const char* name)
{
    return hash_find(graph->node_hash, graph->node_buckets, name);
}

uiGraphNodeType* _ui_graph_find_node_type(uiGraphTop* graph, const char* name)
{
    return hash_find(graph->type_hash, graph->type_buckets, name);
}

// Takes the node out of the active list and nothing else; its hash entry, type and links remain.
// The node must be on the list, because both neighbours are written without a test.
int unlink_active_node(uiGraphTop* graph, uiGraphNode* node)
{
    // The loops over the nodes end at the header, so it must not leave the list.
    if (node == graph->active || (node->flags & NODE_HEADER) != 0) {
        report("%s: Unlinking header", "unlink_active_node");
        return 0;
    }
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->next = node->prev = nullptr;
    return 1;
}

// Takes the type out of the singly linked list but leaves it in the hash; graph_forget_type does
// both. Removing the default type is reported, yet carried out.
int unlink_node_type(uiGraphNodeType* type)
{
    uiGraphTop* graph = type->graph;
    if (graph->types == nullptr) {
        inform("%s: queue already empty", "unlink_node_type");
        return 0;
    }
    if ((type->flags & 0x1) != 0)
        inform("%s: Unlinking default node type", "unlink_node_type");
    uiGraphNodeType** at = &graph->types;
    while (*at != nullptr && *at != type)
        at = &(*at)->next;
    if (*at == nullptr) {
        inform("%s: uiGraphNodeType %%x%x not on queue", "unlink_node_type",
               static_cast<unsigned>(reinterpret_cast<uintptr_t>(type)));
        return 0;
    }
    *at = type->next;
    type->next = nullptr;
    --graph->type_count;
    return 1;
}

namespace {

// Frees one block of the kind after the checks, lowering the counts.
int free_block(uiGraphTop* graph, uiGraphBlock* block, int32_t kind, const char* caller, const char* kind_name)
{
    if (graph == nullptr || block == nullptr) {
        report("%s: bad (Null) parameter", caller);
        return 0;
    }
    // The kind decides which pair of counters is lowered, so a block of the other pool is refused
    // before anything changes.
    if (block->kind != kind) {
        report("%s: Block not of type %s", caller, kind_name);
        return 0;
    }
    const bool nodes = kind == GRAPH_BLOCK_NODES;
    --(nodes ? graph->node_blocks : graph->link_blocks);
    (nodes ? graph->node_slots : graph->link_slots) -= block->count;
    // The block list is not touched, so the caller has to read the block's next pointer
    // beforehand.
    freemem(block);
    return 1;
}

} // namespace

int free_node_block(uiGraphTop* graph, uiGraphBlock* block)
{
    return free_block(graph, block, GRAPH_BLOCK_NODES, "free_node_block", "Node");
}

int free_link_block(uiGraphTop* graph, uiGraphBlock* block)
{
    return free_block(graph, block, GRAPH_BLOCK_LINKS, "free_link_block", "Link");
}

// Finds the block by address range, searching node blocks and then link blocks. A pointer into the
// middle of an element matches as well, one into the block header does not, and null comes back
// for memory outside the pools.
uiGraphBlock* _ui_graph_block_of(const uiGraphTop* graph, const void* element)
{
    const auto* at = static_cast<const char*>(element);
    for (uiGraphBlock* list : {graph->node_block_list, graph->link_block_list}) {
        for (uiGraphBlock* block = list; block != nullptr; block = block->next) {
            const char* first = reinterpret_cast<const char*>(block) + kBlockHeader;
            if (at >= first && at < first + static_cast<size_t>(block->count) * static_cast<size_t>(block->elem_size))
                return block;
        }
    }
    return nullptr;
}

// Accepts null and also a graph whose construction stopped halfway. Strings and node data are
// released while the nodes can still be walked, and the blocks that hold the nodes go afterwards.
void _ui_graph_free_top(uiGraphTop* graph)
{
    if (graph == nullptr)
        return;
    stop_auto_scroll(graph);
    xar_free(&graph->visible_cache);
    if (graph->active != nullptr) {
        for (uiGraphNode* node = graph->active->next; node != graph->active; node = node->next) {
            // The hook runs before the node's strings are freed, so it can still read the name.
            if (node->tree_node != nullptr && graph->hooks.free_node_data != nullptr)
                graph->hooks.free_node_data(graph, node);
            free_node_strings(node);
        }
    }
    freemem_and_null(&graph->node_hash);
    while (graph->node_block_list != nullptr) {
        uiGraphBlock* next = graph->node_block_list->next;
        (void)free_node_block(graph, graph->node_block_list);
        graph->node_block_list = next;
    }
    while (graph->link_block_list != nullptr) {
        uiGraphBlock* next = graph->link_block_list->next;
        (void)free_link_block(graph, graph->link_block_list);
        graph->link_block_list = next;
    }
    while (graph->types != nullptr) {
        uiGraphNodeType* type = graph->types;
        // The list is emptied directly, without unlink_node_type or the hash, because the whole
        // type table is freed right after.
        graph->types = type->next;
        free_type_record(type);
    }
    freemem_and_null(&graph->type_hash);
    freemem_and_null(&graph->collapsed_marker);
    free_offspring_array(&graph->selected_names);
    free_offspring_array(&graph->parents_names);
    free_offspring_array(&graph->children_names);
    freemem(graph);
}

namespace graph {

// Takes a type out of its graph's list and hash and frees it (its nodes,
// if any, must have left it).
void graph_forget_type(uiGraphNodeType* type)
{
    uiGraphTop* graph = type->graph;
    (void)unlink_node_type(type);
    // Needs the type's name to find the bucket, so it has to come before the record is freed.
    hash_out(graph->type_hash, graph->type_buckets, type);
    free_type_record(type);
}

// To rename a node, call this while the old name is still in place, change the name, then call
// graph_hash_node.
void graph_unhash_node(uiGraphTop* graph, uiGraphNode* node)
{
    hash_out(graph->node_hash, graph->node_buckets, node);
}

void graph_hash_node(uiGraphTop* graph, uiGraphNode* node)
{
    hash_in(graph->node_hash, graph->node_buckets, node);
}

// Does nothing for a node without a type, so a second call is harmless. The type itself stays,
// even when its last node has gone.
void graph_leave_type(uiGraphNode* node)
{
    uiGraphNodeType* type = node->type;
    if (type == nullptr)
        return;
    if (node->type_prev != nullptr)
        node->type_prev->type_next = node->type_next;
    else
        type->first = node->type_next;
    if (node->type_next != nullptr)
        node->type_next->type_prev = node->type_prev;
    else
        type->last = node->type_prev;
    node->type_next = node->type_prev = nullptr;
    node->type = nullptr;
    --type->node_count;
}

// Must follow graph_leave_type when the node already has a type, or the old list would keep
// pointing at it.
void graph_join_type(uiGraphNode* node, uiGraphNodeType* type)
{
    append_to_type(type, node);
}

// Puts the slot at the head of the free list, so the next node created reuses it. This overwrites
// next, so the node must already be off the active list, out of the hash and its type, and rid of
// its strings.
void graph_free_node_slot(uiGraphTop* graph, uiGraphNode* node)
{
    node->next = graph->free_nodes;
    graph->free_nodes = node;
    --graph->node_count;
}

// Reuses p_next for the free list, so the link must have left its parent's ring before this call.
void graph_free_link_slot(uiGraphTop* graph, uiGraphLink* link)
{
    link->p_next = graph->free_links;
    graph->free_links = link;
    --graph->link_count;
}

} // namespace graph
