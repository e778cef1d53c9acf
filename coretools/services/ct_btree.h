// The core services' ordered map: a red-black tree of opaque keys ordered by
// a caller's three-way compare, with nodes handed out from blocks the tree
// owns (freed nodes go back to their block's free list, never to the heap
// before btree_free). Also a plain unbalanced insertion with duplicate
// modes, nearest-neighbour search, in-order walks and a sideways print.
// A tree has no lock: it belongs to one thread or is guarded by its user.
#pragma once

#include <cstdint>

#include "zarevud/rtlcore/memmgr.h"

// Negative when first sorts before second. Searches pass (search key, node
// key); insertions pass (node key, new key).
using btree_compare_fn = int(const void* first, const void* second);
// Prints one key for print_btree.
using btree_key_print_fn = void(const void* key);

enum : int32_t {
    BTREE_RED = 0,
    BTREE_BLACK = 1,
};

// A node. A tree may hand out larger nodes; the bytes after this record
// belong to the caller.
struct btree_node {
    btree_node* parent;
    btree_node* left;
    btree_node* right;
    void* key;
    int32_t colour; // BTREE_BLACK or BTREE_RED
    int32_t block; // the pool block the node came from (the tree's own)
};
static_assert(sizeof(btree_node) == 40);

// A block of nodes.
struct btree_block {
    int32_t capacity; // nodes
    int32_t used; // nodes handed out from the start of storage, never given back
    unsigned char* storage;
    int32_t free_head; // index of the first freed node, -1 when none
};

struct btree {
    btree_node* root; // null when empty
    btree_block* pool; // growable array (xar) of the tree's blocks
    int32_t freed; // set when a block's free list may hold nodes
    int32_t node_size; // bytes per node, fixed for the tree's life
    int32_t block_cap; // most nodes in one block
    btree_block* plain_pool; // blocks of nodes that insert_into_btree made itself
    memmgr_clump* clump; // where the record and its blocks live
    int32_t free_hint; // no block above this index has freed nodes
};

inline constexpr int32_t BTREE_NODE_SIZE = 40;
inline constexpr int32_t BTREE_BLOCK_CAP = 3276;
inline constexpr int32_t BTREE_PLAIN_BLOCK_CAP = 4096;
inline constexpr int32_t BTREE_DEFAULT_BLOCK = 512;

// ---- Life -----------------------------------------------------------------
// A tree of 40-byte nodes whose first block holds min(3276, hint) nodes (512
// for hint 0); later blocks double up to 3276.
[[nodiscard]] btree* btree_create(int32_t hint);
// A tree of node_size-byte nodes (at least 40, rounded up to 8) in the
// clump (null: the calling thread's); the first block holds min(cap, hint)
// nodes, or min(cap, 512) for hint 0; later blocks double up to cap.
[[nodiscard]] btree* btree_create_in(int32_t hint, int32_t cap, int32_t node_size, memmgr_clump* clump);
// Frees every block and the tree, and nulls *tree; null or *tree null does
// nothing.
void btree_free(btree** tree);

// ---- Balanced insertion and removal ----------------------------------------
// The new node holding key, or null when an equal key is present.
btree_node* btree_add(btree* tree, void* key, btree_compare_fn* compare);
// The same for a node of node_size bytes: null also when node_size exceeds
// the tree's node size (a tree keeps one node size).
btree_node* btree_add_sized(btree* tree, void* key, int32_t node_size, btree_compare_fn* compare);
// Removes the key of node from the tree; 1. When node has two children its
// in-order successor's node is the one given back, and node takes over the
// successor's key: a pointer to the successor no longer names a live node.
int32_t delete_from_btree(btree* tree, btree_node* node);

// ---- Searches and walks ------------------------------------------------------
// The node with an equal key, or null (also for a null tree).
[[nodiscard]] btree_node* find_in_btree(const btree* tree, const void* key, btree_compare_fn* compare);
// 1 with *node the equal key's node; else 0 with the nearest nodes below and
// above the key (either may be null). Outputs may be null.
int32_t find_in_btree_near(const btree* tree, const void* key, btree_compare_fn* compare, btree_node** node,
                           btree_node** lower, btree_node** higher);
// Mode 0: in-order successor (the smallest node for null); mode 1:
// predecessor (the largest for null); null past the end. Other modes print
// "Unknown mode in next_btree_node()\n" and give null.
[[nodiscard]] btree_node* next_btree_node(const btree* tree, btree_node* node, int32_t mode);

// ---- Plain insertion ----------------------------------------------------------
// Links *node_ref (a node of the tree's pool or one the call makes from the
// tree's plain pool when *node_ref is null) holding key without balancing.
// On an equal key: mode 0 refuses (0, and *node_ref receives the equal node
// when it was null), 1 goes left, 2 goes right, any other mode prints
// "Illegal mode in insert_into_btree().\n" and refuses. 1 when inserted; a
// node made here is stored into *node_ref.
int32_t insert_into_btree(btree* tree, btree_node** node_ref, void* key, btree_compare_fn* compare, int32_t mode);

// Prints the tree sideways on standard output: larger keys above smaller,
// indented three places per level, colour as [B] or [R].
void print_btree(const btree* tree, btree_key_print_fn* print_key);

// ---- Node pool (for the tree's users that manage nodes themselves) -----------
// A node of the tree's size from its pool (free lists first); zero-filled.
btree_node* btree_node_alloc(btree* tree);
// Gives a node back to its block's free list; 0 when node is not a
// handed-out node of the tree's pool.
int32_t btree_node_release(btree* tree, btree_node* node);
