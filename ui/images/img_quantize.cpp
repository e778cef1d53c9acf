// The octree quantiser. Level l of the tree splits by bit 7 - l of each
// channel; nodes made at the last level are leaves, and reduction merges the
// newest reducible node of the deepest level until the leaves fit.
#include "ui/images/img_quantize.h"

#include "zarevud/rtlcore/memmgr.h"

// Reduces a picture's colours by growing a tree of colour bits and folding branches together until
// few leaves remain. _ui_image_quantize makes two passes: it adds each pixel to the tree, reduces
// it, then looks each pixel up again and writes its leaf's average colour. Reduction has to come
// before lookup, because it is what numbers the leaves. Null children and empty sums are never set
// here, so they depend on getmem_null giving zeroed memory. Nodes are owned through root; the
// reducible lists and last_leaf merely point into the tree.
struct ui_octree_node {
    bool leaf;
    uint32_t pixels;
    uint64_t red;
    uint64_t green;
    uint64_t blue;
    int32_t index; // palette index of a leaf
    ui_octree_node* children[8];
    ui_octree_node* next_reducible; // link in its level's list
};

struct ui_octree {
    // Doubles as the index of the transparent slot when keep_transparent is zero: 16 colours give
    // a limit of 15, so leaves take 0 to 14 and transparent pixels 15.
    int32_t leaf_limit;
    int32_t levels;
    int32_t keep_transparent;
    int32_t colors;
    int32_t leaves;
    ui_octree_node* reducible[8]; // newest first, per level
    ui_octree_node* root;
    uint32_t last_color;
    ui_octree_node* last_leaf;
};

namespace {

constexpr int32_t MAX_COLORS = 256;
// One level per bit of an 8-bit channel; a higher count would make the shift in child_index
// negative and overrun reducible.
constexpr int32_t MAX_LEVELS = 8;

// Packs one bit of each channel into a child number from 0 to 7; alpha plays no part. For
// 0xFF00FF80 at level 0 the top bits are red 1, green 1, blue 0, giving 6; at level 1 red's bit is
// 0, giving 2.
int child_index(uint32_t color, int level)
{
    const int shift = 7 - level;
    const int red = (color >> shift) & 1;
    const int green = (color >> (8 + shift)) & 1;
    const int blue = (color >> (16 + shift)) & 1;
    return red << 2 | green << 1 | blue;
}

ui_octree_node* _ui_image_quantize_octree_node(ui_octree* tree, int level)
{
    auto* node = static_cast<ui_octree_node*>(getmem_null(sizeof(ui_octree_node)));
    if (node == nullptr)
        return nullptr;
    if (level == tree->levels) {
        node->leaf = true;
        ++tree->leaves;
    } else {
        node->next_reducible = tree->reducible[level];
        tree->reducible[level] = node;
    }
    return node;
}

void _ui_image_quantize_octree_free_node(ui_octree_node* node)
{
    if (node == nullptr)
        return;
    for (ui_octree_node* child : node->children)
        _ui_image_quantize_octree_free_node(child);
    freemem(node);
}

// Walks from node at level down to the colour's leaf, making the nodes
// missing on the way; null when out of memory.
ui_octree_node* _ui_image_quantize_octree_insert(ui_octree* tree, ui_octree_node* node, uint32_t color, int level)
{
    while (!node->leaf) {
        // A reference to the slot itself, so a new node is linked in at once. If a later
        // allocation fails, the nodes made so far still hang from the root and are freed with the
        // tree.
        ui_octree_node*& child = node->children[child_index(color, level)];
        if (child == nullptr) {
            child = _ui_image_quantize_octree_node(tree, level + 1);
            if (child == nullptr)
                return nullptr;
        }
        node = child;
        ++level;
    }
    return node;
}

// Folds the children's sums into node, which must be a parent of leaves only: inner nodes carry no
// sums of their own. Returns the net drop in leaves, as node becomes one itself: three children
// give 2, a single child gives 0.
int32_t _ui_image_quantize_octree_merge(ui_octree_node* node)
{
    int32_t merged = 0;
    for (ui_octree_node*& child : node->children) {
        if (child == nullptr)
            continue;
        node->pixels += child->pixels;
        node->red += child->red;
        node->green += child->green;
        node->blue += child->blue;
        _ui_image_quantize_octree_free_node(child);
        child = nullptr;
        ++merged;
    }
    node->leaf = true;
    return merged - 1;
}

void _ui_image_quantize_octree_palette(ui_octree_node* node, uint32_t* palette, int32_t* counter, int32_t room)
{
    if (node == nullptr)
        return;
    if (node->leaf) {
        node->index = *counter;
        // Averages are truncated: reds 10 and 13 over two pixels give 11. The leaf is numbered
        // even when there is no room to store its entry.
        if (*counter < room && node->pixels > 0) {
            const auto red = static_cast<uint32_t>(node->red / node->pixels);
            const auto green = static_cast<uint32_t>(node->green / node->pixels);
            const auto blue = static_cast<uint32_t>(node->blue / node->pixels);
            palette[*counter] = 0xFF000000u | blue << 16 | green << 8 | red;
        }
        ++*counter;
        return;
    }
    for (ui_octree_node* child : node->children)
        _ui_image_quantize_octree_palette(child, palette, counter, room);
}

int32_t _ui_image_quantize_octree_lookup(const ui_octree_node* node, uint32_t color, int level)
{
    while (node != nullptr && !node->leaf) {
        node = node->children[child_index(color, level)];
        ++level;
    }
    // A colour whose path was never built falls back to entry 0.
    return node != nullptr ? node->index : 0;
}

} // namespace

ui_octree* _ui_image_quantize_octree_create(int32_t colors, int32_t levels, int32_t keep_transparent)
{
    if (colors > MAX_COLORS || colors < 1 || levels < 1 || levels > MAX_LEVELS)
        return nullptr;
    auto* tree = static_cast<ui_octree*>(getmem_null(sizeof(ui_octree)));
    if (tree == nullptr)
        return nullptr;
    tree->colors = colors;
    tree->levels = levels;
    tree->keep_transparent = keep_transparent;
    tree->leaf_limit = keep_transparent ? colors : colors - 1;
    // Needs levels to be set already, since node creation compares against it. With at least one
    // level the root is never made as a leaf.
    tree->root = _ui_image_quantize_octree_node(tree, 0);
    if (tree->root == nullptr) {
        freemem(tree);
        return nullptr;
    }
    return tree;
}

int _ui_image_quantize_octree_add(ui_octree* tree, uint32_t color)
{
    ui_octree_node* leaf = tree->last_leaf;
    // A run of equal colours reuses the last leaf and skips the walk down the tree.
    if (leaf == nullptr || color != tree->last_color) {
        leaf = _ui_image_quantize_octree_insert(tree, tree->root, color, 0);
        if (leaf == nullptr)
            return -1;
    }
    ++leaf->pixels;
    leaf->red += color & 0xFF;
    leaf->green += (color >> 8) & 0xFF;
    leaf->blue += (color >> 16) & 0xFF;
    tree->last_color = color;
    tree->last_leaf = leaf;
    return 0;
}

int32_t _ui_image_quantize_octree_reduce(ui_octree* tree, uint32_t* palette)
{
    // One merge can remove up to seven leaves, so the result may fall below the limit: with a
    // limit of 5, six leaves of which four share a parent become three.
    while (tree->leaves > tree->leaf_limit) {
        int level = tree->levels - 1;
        while (level >= 0 && tree->reducible[level] == nullptr)
            --level;
        // No inner node is left. A limit of 0, from one colour without keep_transparent, ends here
        // because the root remains as a leaf.
        if (level < 0)
            break;
        ui_octree_node* node = tree->reducible[level];
        tree->reducible[level] = node->next_reducible;
        tree->leaves -= _ui_image_quantize_octree_merge(node);
    }
    // Merging frees leaves, so the remembered one may no longer exist.
    tree->last_leaf = nullptr;
    int32_t counter = 0;
    _ui_image_quantize_octree_palette(tree->root, palette, &counter, tree->colors);
    if (!tree->keep_transparent) {
        // The size returned here counts the transparent slot and any entries left unfilled between
        // the last leaf and that slot.
        palette[tree->leaf_limit] = 0;
        return tree->colors;
    }
    return tree->leaves;
}

int32_t _ui_image_quantize_octree_index(const ui_octree* tree, uint32_t color)
{
    if ((color >> 24) != 0 || tree->keep_transparent)
        return _ui_image_quantize_octree_lookup(tree->root, color, 0);
    return tree->leaf_limit;
}

void _ui_image_quantize_octree_free(ui_octree* tree)
{
    if (tree == nullptr)
        return;
    _ui_image_quantize_octree_free_node(tree->root);
    freemem(tree);
}

int32_t _ui_image_quantize(uint8_t* out, int64_t count, const uint8_t* in, int32_t colors, int32_t levels,
                           int32_t keep_transparent)
{
    ui_octree* tree = _ui_image_quantize_octree_create(colors, levels, keep_transparent);
    if (tree == nullptr)
        return -1;
    auto color_at = [in](int64_t i) {
        const uint8_t* pixel = in + i * 4;
        return static_cast<uint32_t>(pixel[3]) << 24 | static_cast<uint32_t>(pixel[2]) << 16 |
               static_cast<uint32_t>(pixel[1]) << 8 | pixel[0];
    };
    for (int64_t i = 0; i < count; ++i) {
        if (_ui_image_quantize_octree_add(tree, color_at(i)) != 0) {
            _ui_image_quantize_octree_free(tree);
            return -1;
        }
    }
    uint32_t palette[MAX_COLORS] = {};
    const int32_t size = _ui_image_quantize_octree_reduce(tree, palette);
    // Starts only after every pixel has been counted, so a failed add leaves out untouched. Each
    // pixel is read before it is written, which is what lets out and in be the same buffer.
    for (int64_t i = 0; i < count; ++i) {
        const uint32_t color = color_at(i);
        const int32_t index = _ui_image_quantize_octree_index(tree, color);
        const uint32_t entry = index >= 0 && index < MAX_COLORS ? palette[index] : 0;
        uint8_t* pixel = out + i * 4;
        pixel[0] = static_cast<uint8_t>(entry);
        pixel[1] = static_cast<uint8_t>(entry >> 8);
        pixel[2] = static_cast<uint8_t>(entry >> 16);
        pixel[3] = static_cast<uint8_t>(color >> 24);
    }
    _ui_image_quantize_octree_free(tree);
    return size;
}
