// This module implements the red-black tree and its node pool. Blocks never
// move, so node addresses stay fixed for the tree's life; the tree keeps one
// node size, so a freed node always goes back to a block of its own size.
#include "coretools/services/ct_btree.h"

#include "coretools/services/ct_console.h"
#include "zarevud/rtlcore/xar.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace {

constexpr int32_t POOL_GROWTH = 5;
constexpr int32_t NO_FREE_NODE = -1;

// ---- Pool ------------------------------------------------------------------

btree_block* append_block(btree* tree, btree_block** pool, int32_t capacity, int32_t node_size)
{
    // The block's storage is a separate allocation, because the pool array may move when it grows
    // while node addresses must not. Hold a btree_block pointer or reference only until the next
    // append.
    auto* storage = static_cast<unsigned char*>(
        memmgr_getmem(tree->clump, static_cast<size_t>(capacity) * static_cast<size_t>(node_size)));
    if (!storage)
        return nullptr;
    btree_block block{capacity, 0, storage, NO_FREE_NODE};
    auto* added = static_cast<btree_block*>(xar_alloc_or_append(pool, 1, sizeof block, POOL_GROWTH, &block));
    // The storage is recorded nowhere else yet, so without this btree_free could not reach it.
    if (!added)
        freemem(storage);
    return added;
}

btree_node* node_at(const btree_block& block, int32_t index, int32_t node_size)
{
    return reinterpret_cast<btree_node*>(block.storage + static_cast<size_t>(index) * node_size);
}

// Pops a freed node, searching the blocks from the last one that may have
// some; clears the freed flag when no block has one.
btree_node* pop_freed_node(btree* tree)
{
    // Blocks above free_hint have no freed nodes, so the search starts there and goes down.
    for (int32_t i = tree->free_hint; i >= 0; i--) {
        btree_block& block = tree->pool[i];
        if (block.free_head == NO_FREE_NODE)
            continue;
        // Besides shortening the next search, this tells btree_node_alloc which block the node
        // came from.
        tree->free_hint = i;
        btree_node* node = node_at(block, block.free_head, tree->node_size);
        // The first four bytes of a freed node hold the index of the next freed one, written by
        // btree_node_release. They must be read before the caller clears the node.
        std::memcpy(&block.free_head, node, sizeof block.free_head);
        return node;
    }
    tree->freed = 0;
    tree->free_hint = -1;
    return nullptr;
}

// The index of the block whose handed-out nodes include node, or -1.
int32_t block_holding(const btree* tree, const btree_node* node)
{
    const auto* address = reinterpret_cast<const unsigned char*>(node);
    const int32_t count = xar_count(&tree->pool);
    const auto holds = [&](int32_t i) {
        const btree_block& block = tree->pool[i];
        // The bound is used, not capacity, so a slot that was never handed out is not taken for a
        // node.
        return address >= block.storage && address < block.storage + static_cast<size_t>(block.used) * tree->node_size;
    };
    // A node of the pool names its block; anything else is searched for.
    int32_t named = -1;
    // The block number lies outside the four bytes that a free link overwrites. It is still only a
    // hint: the range test in holds decides, and a plain node's -1 falls through to the search.
    std::memcpy(&named, address + offsetof(btree_node, block), sizeof named);
    if (named >= 0 && named < count && holds(named))
        return named;
    for (int32_t i = count - 1; i >= 0; i--) {
        if (holds(i))
            return i;
    }
    return -1;
}

// Takes the next unused slot of the last block and appends a block when that one is full. Freed
// nodes are not considered here; btree_node_alloc tries them first.
btree_node* take_new_node(btree* tree, btree_block** pool, int32_t cap, int32_t node_size, int32_t* block_index)
{
    const int32_t count = xar_count(pool);
    btree_block* last = count > 0 ? &(*pool)[count - 1] : nullptr;
    if (!last || last->used >= last->capacity) {
        // With no block yet, half the default is assumed, so that doubling gives a first block of
        // 512 if the cap allows.
        const int32_t previous = last ? last->capacity : BTREE_DEFAULT_BLOCK / 2;
        // Testing against cap / 2 first keeps the doubling from overflowing. With cap 3276, a
        // block of 512 is followed by 1024 and 2048; 2048 exceeds 1638, so the next one and those
        // after it hold 3276.
        const int32_t capacity = previous > cap / 2 || 2 * previous > cap ? cap : 2 * previous;
        last = append_block(tree, pool, capacity, node_size);
        if (!last)
            return nullptr;
    }
    *block_index = xar_count(pool) - 1;
    return node_at(*last, last->used++, node_size);
}

btree_node* alloc_plain_node(btree* tree)
{
    // Plain nodes have a fixed size of 40 bytes and a pool of their own, so the tree's node size
    // does not matter here. They stay allocated until btree_free.
    int32_t block = -1;
    btree_node* node = take_new_node(tree, &tree->plain_pool, BTREE_PLAIN_BLOCK_CAP, BTREE_NODE_SIZE, &block);
    if (node) {
        std::memset(node, 0, sizeof *node);
        // Not a node of the pool: releasing it finds no block.
        node->block = -1;
    }
    return node;
}

// ---- Balancing ---------------------------------------------------------------

void replace_child(btree* tree, btree_node* parent, btree_node* old_child, btree_node* new_child)
{
    // A null parent means old_child was the root. Only the downward link changes here; setting
    // new_child's parent is left to the callers.
    if (!parent)
        tree->root = new_child;
    else if (parent->left == old_child)
        parent->left = new_child;
    else
        parent->right = new_child;
}

// Lifts x's right child y into x's place, keeping the in-order sequence. y must exist. Its left
// subtree holds the keys between x and y, so it becomes x's right subtree.
void btree_rotate_left(btree* tree, btree_node* x)
{
    btree_node* y = x->right;
    x->right = y->left;
    if (y->left)
        y->left->parent = x;
    y->parent = x->parent;
    // This needs x's old parent, so x->parent may be overwritten only afterwards.
    replace_child(tree, x->parent, x, y);
    y->left = x;
    x->parent = y;
}

// The mirror image of btree_rotate_left: x must have a left child, whose right subtree moves under
// x.
void btree_rotate_right(btree* tree, btree_node* x)
{
    btree_node* y = x->left;
    x->left = y->right;
    if (y->right)
        y->right->parent = x;
    y->parent = x->parent;
    replace_child(tree, x->parent, x, y);
    y->right = x;
    x->parent = y;
}

// A missing child counts as black, which lets the fix-ups test nephews and uncles without null
// checks.
bool is_red(const btree_node* node)
{
    return node && node->colour == BTREE_RED;
}

// Repairs a red node under a red parent, the one rule that linking a red node can break. For
// example, adding 1, 2, 3 puts red 3 under red 2 with no uncle: 2 turns black, 1 red, and a left
// rotation at 1 makes 2 the root.
void insert_fixup(btree* tree, btree_node* node)
{
    while (node != tree->root && is_red(node->parent)) {
        btree_node* parent = node->parent;
        // The loop runs only under a red parent. The root is black, so that parent is not the root
        // and a grandparent exists.
        btree_node* grandparent = parent->parent;
        if (parent == grandparent->left) {
            btree_node* uncle = grandparent->right;
            // With a red uncle, recolouring keeps the black count of every path, but the
            // grandparent is now red and may clash with its own parent, so the check moves up two
            // levels.
            if (is_red(uncle)) {
                parent->colour = BTREE_BLACK;
                uncle->colour = BTREE_BLACK;
                grandparent->colour = BTREE_RED;
                node = grandparent;
                continue;
            }
            // An inner grandchild is first turned into an outer one, since a single rotation at
            // the grandparent mends only the outer shape. The rotation changes node's parent, so
            // it is read again.
            if (node == parent->right) {
                node = parent;
                btree_rotate_left(tree, node);
                parent = node->parent;
            }
            parent->colour = BTREE_BLACK;
            grandparent->colour = BTREE_RED;
            btree_rotate_right(tree, grandparent);
        } else {
            btree_node* uncle = grandparent->left;
            if (is_red(uncle)) {
                parent->colour = BTREE_BLACK;
                uncle->colour = BTREE_BLACK;
                grandparent->colour = BTREE_RED;
                node = grandparent;
                continue;
            }
            if (node == parent->left) {
                node = parent;
                btree_rotate_right(tree, node);
                parent = node->parent;
            }
            parent->colour = BTREE_BLACK;
            grandparent->colour = BTREE_RED;
            btree_rotate_left(tree, grandparent);
        }
    }
    // The recolouring may have climbed to the root and left it red, and a first node also arrives
    // red.
    tree->root->colour = BTREE_BLACK;
}

// The classic deletion fix-up from child (possibly null) under parent.
void delete_fixup(btree* tree, btree_node* child, btree_node* parent)
{
    // Paths through child are one black node short. The parent is passed separately because child
    // may be null. A red child ends the loop, as painting it black makes up the shortage.
    while (child != tree->root && !is_red(child)) {
        if (child == parent->left) {
            btree_node* sibling = parent->right;
            // A red sibling is rotated above the parent, which gives child a black sibling without
            // changing the black counts, so the cases below can assume one. The sibling is never
            // null, as its side has more black nodes than child's.
            if (is_red(sibling)) {
                sibling->colour = BTREE_BLACK;
                parent->colour = BTREE_RED;
                btree_rotate_left(tree, parent);
                sibling = parent->right;
            }
            // Making the sibling red shortens its side as well, so the shortage now belongs to the
            // whole subtree and moves up to parent.
            if (!is_red(sibling->left) && !is_red(sibling->right)) {
                sibling->colour = BTREE_RED;
                child = parent;
                parent = child->parent;
                continue;
            }
            // Only the near nephew is red here; this rotation makes the far one red, as the final
            // rotation needs.
            if (!is_red(sibling->right)) {
                sibling->left->colour = BTREE_BLACK;
                sibling->colour = BTREE_RED;
                btree_rotate_right(tree, sibling);
                sibling = parent->right;
            }
            // The sibling takes over the parent's place and colour while the parent adds the
            // missing black node on child's side. The far nephew turns black to replace the
            // sibling on its own side, so the loop can stop.
            sibling->colour = parent->colour;
            parent->colour = BTREE_BLACK;
            sibling->right->colour = BTREE_BLACK;
            btree_rotate_left(tree, parent);
        } else {
            btree_node* sibling = parent->left;
            if (is_red(sibling)) {
                sibling->colour = BTREE_BLACK;
                parent->colour = BTREE_RED;
                btree_rotate_right(tree, parent);
                sibling = parent->left;
            }
            if (!is_red(sibling->left) && !is_red(sibling->right)) {
                sibling->colour = BTREE_RED;
                child = parent;
                parent = child->parent;
                continue;
            }
            if (!is_red(sibling->left)) {
                sibling->right->colour = BTREE_BLACK;
                sibling->colour = BTREE_RED;
                btree_rotate_left(tree, sibling);
                sibling = parent->left;
            }
            sibling->colour = parent->colour;
            parent->colour = BTREE_BLACK;
            sibling->left->colour = BTREE_BLACK;
            btree_rotate_right(tree, parent);
        }
        child = tree->root;
        break;
    }
    if (child)
        child->colour = BTREE_BLACK;
}

btree_node* leftmost(btree_node* node)
{
    while (node->left)
        node = node->left;
    return node;
}

btree_node* rightmost(btree_node* node)
{
    while (node->right)
        node = node->right;
    return node;
}

void print_subtree(const btree_node* node, int32_t depth, btree_key_print_fn* print_key)
{
    if (!node)
        return;
    // The right subtree goes first, which puts larger keys on the upper lines.
    print_subtree(node->right, depth + 1, print_key);
    // The width only pads, so depth 0 still prints one space; depth 2 pads to six columns.
    console_printf("%*s [%c] ", 3 * depth, " ", node->colour == BTREE_BLACK ? 'B' : 'R');
    if (print_key)
        print_key(node->key);
    console_printf("\n");
    print_subtree(node->left, depth + 1, print_key);
}

int32_t first_block_size(int32_t hint, int32_t cap)
{
    if (hint <= 0)
        return cap < BTREE_DEFAULT_BLOCK ? cap : BTREE_DEFAULT_BLOCK;
    return hint < cap ? hint : cap;
}

} // namespace

btree* btree_create(int32_t hint)
{
    return btree_create_in(hint, BTREE_BLOCK_CAP, BTREE_NODE_SIZE, nullptr);
}

btree* btree_create_in(int32_t hint, int32_t cap, int32_t node_size, memmgr_clump* clump)
{
    if (cap < 1)
        cap = 1;
    // Rounding keeps the pointers in each node of a block aligned: 41 bytes become 48.
    node_size = node_size < BTREE_NODE_SIZE ? BTREE_NODE_SIZE : (node_size + 7) & ~7;
    if (!clump)
        clump = memmgr_current_clump();
    auto* tree = static_cast<btree*>(memmgr_getmem(clump, sizeof(btree)));
    if (!tree)
        return nullptr;
    tree->node_size = node_size;
    tree->block_cap = cap;
    tree->free_hint = -1;
    tree->clump = clump;
    tree->pool = static_cast<btree_block*>(xar_alloc_clump(clump, 0, sizeof(btree_block), POOL_GROWTH));
    // A failing append_block has already released its own storage, so only the array and the
    // record remain to be freed.
    if (!tree->pool || !append_block(tree, &tree->pool, first_block_size(hint, cap), node_size)) {
        xar_free(&tree->pool);
        freemem(tree);
        return nullptr;
    }
    return tree;
}

void btree_free(btree** tree)
{
    if (!tree || !*tree)
        return;
    btree* doomed = *tree;
    // The block records hold the only pointers to the node storage, so it is freed before the
    // arrays. The keys are not touched; they remain the caller's business.
    for (btree_block** pool : {&doomed->pool, &doomed->plain_pool}) {
        for (int32_t i = 0; i < xar_count(pool); i++)
            freemem((*pool)[i].storage);
        xar_free(pool);
    }
    freemem(doomed);
    *tree = nullptr;
}

btree_node* btree_node_alloc(btree* tree)
{
    int32_t block = -1;
    btree_node* node = tree->freed ? pop_freed_node(tree) : nullptr;
    if (node)
        block = tree->free_hint; // the block it came from
    else
        node = take_new_node(tree, &tree->pool, tree->block_cap, tree->node_size, &block);
    if (node) {
        // Clears the caller's bytes behind the record too, and the free link left in a reused
        // node.
        std::memset(node, 0, static_cast<size_t>(tree->node_size));
        node->block = block;
    }
    return node;
}

int32_t btree_node_release(btree* tree, btree_node* node)
{
    const int32_t index = block_holding(tree, node);
    if (index < 0)
        return 0;
    btree_block& block = tree->pool[index];
    const size_t offset = static_cast<size_t>(reinterpret_cast<unsigned char*>(node) - block.storage);
    // An address inside a node, rather than at its start, is refused.
    if (offset % tree->node_size != 0)
        return 0;
    // Pushes the node on its block's free list: releasing index 7 and then 3 leaves free_head at
    // 3, which links to 7, which links to -1. The link overwrites part of the parent pointer, so
    // the node must be out of the tree by now.
    std::memcpy(node, &block.free_head, sizeof block.free_head);
    block.free_head = static_cast<int32_t>(offset / tree->node_size);
    tree->freed = 1;
    if (index > tree->free_hint)
        tree->free_hint = index;
    return 1;
}

int32_t insert_into_btree(btree* tree, btree_node** node_ref, void* key, btree_compare_fn* compare, int32_t mode)
{
    btree_node* parent = nullptr;
    bool go_left = false;
    for (btree_node* at = tree->root; at;) {
        const int r = compare(at->key, key);
        if (r == 0) {
            if (mode == 0) {
                // A node supplied by the caller stays in *node_ref, so btree_add_sized can still
                // give it back.
                if (!*node_ref)
                    *node_ref = at;
                return 0;
            }
            if (mode != 1 && mode != 2) {
                console_printf("Illegal mode in insert_into_btree().\n");
                return 0;
            }
        }
        parent = at;
        // The descent goes on past equal keys down to an empty link, so in a walk mode 1 places
        // the new node before its equals and mode 2 after them.
        go_left = r > 0 || (r == 0 && mode == 1);
        at = go_left ? at->left : at->right;
    }
    btree_node* node = *node_ref;
    if (!node) {
        node = alloc_plain_node(tree);
        if (!node)
            return 0;
        node->colour = BTREE_BLACK;
        *node_ref = node;
    }
    // The colour of a supplied node is left alone; btree_add_sized sets it after this call.
    node->key = key;
    node->left = nullptr;
    node->right = nullptr;
    node->parent = parent;
    if (!parent)
        tree->root = node;
    else if (go_left)
        parent->left = node;
    else
        parent->right = node;
    return 1;
}

btree_node* btree_add(btree* tree, void* key, btree_compare_fn* compare)
{
    return btree_add_sized(tree, key, tree->node_size, compare);
}

btree_node* btree_add_sized(btree* tree, void* key, int32_t node_size, btree_compare_fn* compare)
{
    if (!tree || node_size > tree->node_size)
        return nullptr;
    // The node is taken before the search for an equal key, so a refused duplicate has to return
    // it to the pool.
    btree_node* node = btree_node_alloc(tree);
    if (!node)
        return nullptr;
    btree_node* placed = node;
    if (!insert_into_btree(tree, &placed, key, compare, 0)) {
        btree_node_release(tree, node);
        return nullptr;
    }
    // A red node adds no black to any path, so insert_fixup has only a red parent to deal with.
    node->colour = BTREE_RED;
    insert_fixup(tree, node);
    return node;
}

int32_t delete_from_btree(btree* tree, btree_node* node)
{
    // The node unlinked has at most one child, because the leftmost node of the right subtree has
    // no left child.
    btree_node* unlinked = node->left && node->right ? leftmost(node->right) : node;
    btree_node* child = unlinked->left ? unlinked->left : unlinked->right;
    btree_node* parent = unlinked->parent;
    if (child)
        child->parent = parent;
    replace_child(tree, parent, unlinked, child);
    // Only the key moves. node keeps its colour and links, and bytes that a caller stores behind
    // the successor's record are not carried over.
    if (unlinked != node)
        node->key = unlinked->key;
    // Unlinking a red node changes no black count. An empty tree has nothing left to repair.
    if (unlinked->colour == BTREE_BLACK && tree->root)
        delete_fixup(tree, child, parent);
    // For a plain node this finds no block and does nothing; such a node stays in the plain pool
    // until btree_free.
    btree_node_release(tree, unlinked);
    return 1;
}

btree_node* find_in_btree(const btree* tree, const void* key, btree_compare_fn* compare)
{
    for (btree_node* at = tree ? tree->root : nullptr; at;) {
        // The search key is the first argument here, the reverse of insertion, so a negative
        // result goes left.
        const int r = compare(key, at->key);
        if (r == 0)
            return at;
        at = r < 0 ? at->left : at->right;
    }
    return nullptr;
}

int32_t find_in_btree_near(const btree* tree, const void* key, btree_compare_fn* compare, btree_node** node,
                           btree_node** lower, btree_node** higher)
{
    // Each step left makes the node an upper bound and each step right a lower one, and later
    // steps only tighten them. With 20 over 10 and 30, searching for 25 sets below to 20, then
    // above to 30.
    btree_node* below = nullptr;
    btree_node* above = nullptr;
    for (btree_node* at = tree ? tree->root : nullptr; at;) {
        const int r = compare(key, at->key);
        if (r == 0) {
            if (node)
                *node = at;
            // On a match lower and higher are left unwritten.
            return 1;
        }
        if (r < 0) {
            above = at;
            at = at->left;
        } else {
            below = at;
            at = at->right;
        }
    }
    if (node)
        *node = nullptr;
    if (lower)
        *lower = below;
    if (higher)
        *higher = above;
    return 0;
}

btree_node* next_btree_node(const btree* tree, btree_node* node, int32_t mode)
{
    if (mode != 0 && mode != 1) {
        console_printf("Unknown mode in next_btree_node()\n");
        return nullptr;
    }
    const bool forward = mode == 0;
    if (!node) {
        if (!tree || !tree->root)
            return nullptr;
        return forward ? leftmost(tree->root) : rightmost(tree->root);
    }
    btree_node* down = forward ? node->right : node->left;
    if (down)
        return forward ? leftmost(down) : rightmost(down);
    // Without a subtree on that side, the next node is the first ancestor reached from its other
    // side. Climbing past the root gives null, the end of the walk.
    btree_node* from = node;
    btree_node* up = node->parent;
    while (up && from == (forward ? up->right : up->left)) {
        from = up;
        up = up->parent;
    }
    return up;
}

void print_btree(const btree* tree, btree_key_print_fn* print_key)
{
    if (tree)
        print_subtree(tree->root, 0, print_key);
    console_printf("\n\n");
}
