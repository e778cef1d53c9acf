// Test helper: a data dictionary with every value type, fixed, growable and
// segmented arrays, an array with a length field, in-place and pointed
// structures, a structure array, a per-instance dictionary and a linked
// list; filling, comparing and freeing its structure.
#pragma once

#include "coretools/ugc/ugc_dict.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace ugc_test {

// Supplies one test structure that exercises the whole data dictionary, together with the
// dictionary describing it. everything_members holds a single static member table, and
// everything_dictionary wraps it in a top-level entry for a chosen number of members.
// make_everything fills an instance from the getmem, xar and har allocators, and free_everything
// releases each part with the matching call, so a new owned member has to be added to both.
// compare_everything returns the names of the members that differ.
struct Leaf {
    int32_t id;
    double weight;
};

// Both shapes start with their kind, which picks the dictionary.
struct Circle {
    int32_t kind; // 1
    double radius;
};
struct Square {
    int32_t kind; // 2
    double side;
    int32_t corners;
};

// Each node owns its label as well as its own block; free_everything releases the label first.
struct Node {
    int32_t value;
    char* label;
    Node* next;
};

// Offsets in the dictionary come from offsetof, but everything_members patches some entries by
// position. A new field therefore needs its entry, an updated EVERYTHING_MEMBERS and a check of
// those positions.
struct Everything {
    int32_t i;
    double d;
    char s[16];
    char c;
    int16_t h;
    float f;
    uint8_t uc;
    uint16_t us;
    uint32_t ui;
    char16_t w[12];
    int64_t slot;
    char* ps;
    char16_t* pw;
    int32_t fixed[2][3];
    double* grow; // growable array
    void* seg; // segmented array of int32
    int32_t count;
    int32_t* counted; // its length is count
    Leaf leaf;
    Leaf* pleaf;
    Leaf* leaves; // growable array of structures
    void* shape; // Circle or Square
    Node* list;
    int32_t defaulted; // absent from some writers
};

// The entry starts value-initialized, so children, length_field and choice stay null unless set
// afterwards. The default is the four-letter text "NULL", not a null pointer; the wide members
// pass nullptr and get their UTF-16 default later.
inline ugc_dd_entry member(const char* name, uint32_t flags, size_t offset, const char* default_text = "NULL",
                           int32_t d0 = 0, int32_t d1 = 0)
{
    ugc_dd_entry e{};
    e.name = name;
    e.flags = flags;
    e.default_value = default_text;
    e.dims[0] = d0;
    e.dims[1] = d1;
    e.offset = static_cast<int32_t>(offset);
    return e;
}

// Builds on member, so a structure also carries the default text "NULL" and zero dimensions.
inline ugc_dd_entry structure(const char* name, uint32_t flags, size_t offset, int32_t size, ugc_dd_entry* children,
                              int32_t count)
{
    ugc_dd_entry e = member(name, flags, offset);
    e.size = size;
    e.children = children;
    e.child_count = count;
    return e;
}

// Shared by the leaf, pleaf and leaves entries, so a change here affects all three.
inline ugc_dd_entry s_leaf_members[] = {
    member("id", UGC_TYPE_INT, offsetof(Leaf, id), "5"),
    member("weight", UGC_TYPE_DOUBLE, offsetof(Leaf, weight), "0.5"),
};
inline ugc_dd_entry s_circle_members[] = {
    member("kind", UGC_TYPE_INT, offsetof(Circle, kind)),
    member("radius", UGC_TYPE_DOUBLE, offsetof(Circle, radius)),
};
inline ugc_dd_entry s_square_members[] = {
    member("kind", UGC_TYPE_INT, offsetof(Square, kind)),
    member("side", UGC_TYPE_DOUBLE, offsetof(Square, side)),
    member("corners", UGC_TYPE_INT, offsetof(Square, corners), "4"),
};
// The order matters: choose_shape picks entry 0 for kind 1 and entry 1 for kind 2. The sizes live
// here because the shape member itself has size 0.
inline ugc_dd_entry s_shapes[] = {
    structure("circle", UGC_TYPE_STRUCT | UGC_DD_POINTER, 0, sizeof(Circle), s_circle_members, 2),
    structure("square", UGC_TYPE_STRUCT | UGC_DD_POINTER, 0, sizeof(Square), s_square_members, 3),
};
// The children of next are null at first, although their count is already 3. The table is complete
// only after everything_members has run once.
inline ugc_dd_entry s_node_members[] = {
    member("value", UGC_TYPE_INT, offsetof(Node, value)),
    member("label", UGC_TYPE_STRING | UGC_DD_POINTER, offsetof(Node, label)),
    structure("next", UGC_TYPE_STRUCT | UGC_DD_POINTER | UGC_DD_LINKED_LIST, offsetof(Node, next), sizeof(Node),
              nullptr, 3),
};

// Reads the kind from the first four bytes of the storage, which works for both shapes because
// kind is their first field. The chosen entry's address is returned as an integer: kind 2 gives
// the square entry, and a kind other than 1 or 2 gives 0.
inline intptr_t choose_shape(void* storage, const ugc_dd_entry*, ugc_struct_io*)
{
    const int32_t kind = *static_cast<int32_t*>(storage);
    return reinterpret_cast<intptr_t>(kind == 1 ? &s_shapes[0] : kind == 2 ? &s_shapes[1] : nullptr);
}

// Every call returns the same table, so a test that alters an entry alters it for later callers
// too.
inline ugc_dd_entry* everything_members()
{
    static ugc_dd_entry members[] = {
        member("i", UGC_TYPE_INT, offsetof(Everything, i), "-3"),
        member("d", UGC_TYPE_DOUBLE, offsetof(Everything, d), "2.25"),
        member("s", UGC_TYPE_STRING, offsetof(Everything, s), "dflt", 16),
        member("c", UGC_TYPE_CHAR, offsetof(Everything, c), "q"),
        member("h", UGC_TYPE_SHORT, offsetof(Everything, h), "-7"),
        member("f", UGC_TYPE_FLOAT, offsetof(Everything, f), "1.5"),
        member("uc", UGC_TYPE_UCHAR, offsetof(Everything, uc), "200"),
        member("us", UGC_TYPE_USHORT, offsetof(Everything, us), "9"),
        member("ui", UGC_TYPE_UINT, offsetof(Everything, ui), "7"),
        member("w", UGC_TYPE_WSTRING, offsetof(Everything, w), nullptr, 12),
        member("slot", UGC_TYPE_SLOT, offsetof(Everything, slot), "11"),
        member("ps", UGC_TYPE_STRING | UGC_DD_POINTER, offsetof(Everything, ps)),
        member("pw", UGC_TYPE_WSTRING | UGC_DD_POINTER, offsetof(Everything, pw), nullptr),
        member("fixed", UGC_TYPE_INT | UGC_DD_FIXED, offsetof(Everything, fixed), "0", 2, 3),
        member("grow", UGC_TYPE_DOUBLE | UGC_DD_GROWABLE, offsetof(Everything, grow)),
        member("seg", UGC_TYPE_INT | UGC_DD_SEGMENTED, offsetof(Everything, seg)),
        member("count", UGC_TYPE_INT, offsetof(Everything, count), "0"),
        member("counted", UGC_TYPE_INT | UGC_DD_LENGTH_ALLOC, offsetof(Everything, counted)),
        structure("leaf", UGC_TYPE_STRUCT, offsetof(Everything, leaf), sizeof(Leaf), s_leaf_members, 2),
        structure("pleaf", UGC_TYPE_STRUCT | UGC_DD_POINTER, offsetof(Everything, pleaf), sizeof(Leaf),
                  s_leaf_members, 2),
        structure("leaves", UGC_TYPE_STRUCT | UGC_DD_GROWABLE, offsetof(Everything, leaves), sizeof(Leaf),
                  s_leaf_members, 2),
        structure("shape", UGC_TYPE_STRUCT | UGC_DD_POINTER | UGC_DD_PER_INSTANCE, offsetof(Everything, shape), 0,
                  s_shapes, 2),
        structure("list", UGC_TYPE_STRUCT | UGC_DD_POINTER, offsetof(Everything, list), sizeof(Node), s_node_members,
                  3),
        member("defaulted", UGC_TYPE_INT, offsetof(Everything, defaulted), "77"),
    };
    static bool made = false;
    if (!made) {
        made = true;
        // Position 9 is w and 12 is pw. Their defaults are UTF-16, which the const char* parameter
        // of member cannot take.
        members[9].default_value = u"wide";
        members[12].default_value = u"NULL";
        // Position 17 is counted; its length is tied by name to the count member at position 16.
        members[17].length_field = "count";
        members[21].choice = choose_shape;
        // Points next back at its own table, so one description serves a list of any length.
        s_node_members[2].children = s_node_members;
    }
    return members;
}

// Must equal the number of entries in everything_members, positions 0 to 23.
inline constexpr int32_t EVERYTHING_MEMBERS = 24;

// Each member count has its own slot, so a full dictionary and a shorter one can be in use
// together. A count of 23 leaves out only defaulted, the last entry, while the structure size
// stays the same. The count must lie between 0 and 24.
inline ugc_dd_entry* everything_dictionary(int32_t member_count = EVERYTHING_MEMBERS)
{
    // One slot more than there are members, because the full count, 24, is itself an index.
    static ugc_dd_entry dictionary[EVERYTHING_MEMBERS + 1];
    ugc_dd_entry& d = dictionary[member_count];
    d = structure("Everything", UGC_TYPE_STRUCT | UGC_DD_POINTER, 0, sizeof(Everything), everything_members(),
                  member_count);
    return &d;
}

// The caller owns the copy and releases it with freemem.
inline char* copy_text(const char* text)
{
    auto* p = static_cast<char*>(getmem(std::strlen(text) + 1));
    std::strcpy(p, text);
    return p;
}

// A structure with a value in every member.
inline Everything* make_everything()
{
    auto* e = static_cast<Everything*>(getmem_null(sizeof(Everything)));
    e->i = -123456;
    e->d = 0.1;
    std::strcpy(e->s, "hello world");
    e->c = 'x';
    e->h = -300;
    e->f = 2.5f;
    e->uc = 250;
    // Like uc and ui, this value is above the signed maximum of its width, so reading it as signed
    // would turn it negative.
    e->us = 60000;
    e->ui = 4000000000u;
    // Ten bytes are four UTF-16 units and the terminator. The rest of w keeps what the allocation
    // left there, and the comparison covers the whole array.
    std::memcpy(e->w, u"w\u00e9de", 10);
    e->slot = 99;
    e->ps = copy_text("pointed, text");
    e->pw = static_cast<char16_t*>(getmem(8));
    std::memcpy(e->pw, u"pw!", 8);
    // Row 0 becomes 5, 5, 5 and row 1 becomes 10, 11, 12.
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 3; ++b)
            e->fixed[a][b] = a == 0 ? 5 : 10 * a + b;
    e->grow = static_cast<double*>(xar_alloc(5, sizeof(double), 4));
    const double grow[5] = {1.0, 1.0, 1.0, 0.25, -1e31};
    std::memcpy(e->grow, grow, sizeof grow);
    e->seg = har_alloc(nullptr, sizeof(int32_t), 4);
    // Appends one value at a time, leaving 0 to 5 in the array.
    for (int32_t k = 0; k < 6; ++k)
        har_append(&e->seg, 1, &k);
    // Must match the number of elements allocated for counted, since the comparison takes its byte
    // length from count.
    e->count = 3;
    e->counted = static_cast<int32_t*>(getmem(3 * sizeof(int32_t)));
    e->counted[0] = 4;
    e->counted[1] = 4;
    e->counted[2] = -4;
    e->leaf = Leaf{8, 3.75};
    e->pleaf = static_cast<Leaf*>(getmem(sizeof(Leaf)));
    *e->pleaf = Leaf{9, -2.0};
    e->leaves = static_cast<Leaf*>(xar_alloc(2, sizeof(Leaf), 4));
    e->leaves[0] = Leaf{1, 1.5};
    e->leaves[1] = Leaf{2, 2.5};
    // Kind 2 must go with a Square, because choose_shape trusts the number to select the layout.
    auto* square = static_cast<Square*>(getmem(sizeof(Square)));
    *square = Square{2, 7.5, 3};
    e->shape = square;
    Node* previous = nullptr;
    // Built from the tail forward, so the finished list reads 1, 2, 3 with labels "node 1" to
    // "node 3".
    for (int32_t k = 3; k >= 1; --k) {
        auto* node = static_cast<Node*>(getmem(sizeof(Node)));
        node->value = k;
        node->label = copy_text(("node " + std::to_string(k)).c_str());
        node->next = previous;
        previous = node;
    }
    e->list = previous;
    // Differs from the dictionary's default of 77, so a value that was not carried over shows up.
    e->defaulted = 1;
    return e;
}

// The outer array holds pointers to inner arrays. These go first, because their addresses are
// stored in the outer block.
inline void free_segmented(void** handle)
{
    auto** outer = static_cast<void**>(*handle);
    const int32_t n = xar_count(handle);
    for (int32_t k = 0; k < n; ++k)
        xar_free(&outer[k]);
    xar_free(handle);
}

inline void free_everything(Everything* e)
{
    if (!e)
        return;
    freemem(e->ps);
    freemem(e->pw);
    xar_free(&e->grow);
    if (e->seg)
        free_segmented(&e->seg);
    freemem(e->counted);
    freemem(e->pleaf);
    xar_free(&e->leaves);
    // Neither shape owns further memory, so one call suits both.
    freemem(e->shape);
    for (Node* n = e->list; n;) {
        // Read before the node is freed, as the link lies inside it.
        Node* next = n->next;
        freemem(n->label);
        freemem(n);
        n = next;
    }
    freemem(e);
}

// Null matches only null; an empty string and a null pointer count as different.
inline bool same_text(const char* a, const char* b)
{
    return (!a && !b) || (a && b && std::strcmp(a, b) == 0);
}

inline bool same_wide(const char16_t* a, const char16_t* b)
{
    return (!a && !b) || (a && b && std::u16string(a) == std::u16string(b));
}

// The differences between two structures, empty when equal. Structures of
// damaged chapters may miss any pointer.
inline std::string compare_everything(const Everything& a, const Everything& b, bool with_defaulted = true)
{
    std::string diff;
    // A mismatch adds the name and a space and the comparison goes on, so differences in i and d
    // give "i d ".
    auto check = [&](bool same, const char* what) {
        if (!same)
            diff += std::string(what) + " ";
    };
    check(a.i == b.i, "i");
    // Allows a small absolute error, and treats two NaNs as equal, which == would not.
    check(std::fabs(a.d - b.d) < 1e-12 || (std::isnan(a.d) && std::isnan(b.d)), "d");
    check(std::strncmp(a.s, b.s, sizeof a.s) == 0, "s");
    check(a.c == b.c, "c");
    check(a.h == b.h, "h");
    check(a.f == b.f || (std::isnan(a.f) && std::isnan(b.f)), "f");
    check(a.uc == b.uc, "uc");
    check(a.us == b.us, "us");
    check(a.ui == b.ui, "ui");
    check(std::memcmp(a.w, b.w, sizeof a.w) == 0, "w");
    // Only the low 32 bits are compared; a difference in the upper half is not reported.
    check(static_cast<int32_t>(a.slot) == static_cast<int32_t>(b.slot), "slot");
    check(same_text(a.ps, b.ps), "ps");
    check(same_wide(a.pw, b.pw), "pw");
    check(std::memcmp(a.fixed, b.fixed, sizeof a.fixed) == 0, "fixed");
    bool grow = xar_count(&a.grow) == xar_count(&b.grow);
    // Two values below 1e-30 in magnitude match each other. Others match within 1e-12 or when
    // their bits are identical, which lets equal NaNs through.
    for (int32_t k = 0; grow && k < xar_count(&a.grow); ++k)
        grow = std::fabs(a.grow[k]) < 1e-30 ? std::fabs(b.grow[k]) < 1e-30
                                            : std::fabs(a.grow[k] - b.grow[k]) < 1e-12 ||
                                                  std::memcmp(&a.grow[k], &b.grow[k], 8) == 0;
    check(grow, "grow");
    // A null handle counts as length 0, so null and empty arrays are equal. The number bounds the
    // element index k below.
    const int64_t segments = a.seg ? har_count(&a.seg) : 0;
    bool seg = segments == (b.seg ? har_count(&b.seg) : 0);
    for (int64_t k = 0; seg && k < segments; ++k) {
        int32_t ca, pa;
        seg = *static_cast<int32_t*>(har_access(&a.seg, k, &ca, &pa)) ==
              *static_cast<int32_t*>(har_access(&b.seg, k, &ca, &pa));
    }
    check(seg, "seg");
    // The order of the tests protects memcmp: both pointers must be set, and a negative count
    // would become a huge size. With count 3 it compares 12 bytes. A differing count is also
    // reported as "counted".
    check(a.count == b.count && ((!a.counted && !b.counted) ||
                                 (a.counted && b.counted && a.count >= 0 &&
                                  std::memcmp(a.counted, b.counted, sizeof(int32_t) * a.count) == 0)),
          "counted");
    // The weight is compared bit for bit, without the tolerance used for d. Comparing the fields
    // separately keeps padding bytes out of the result.
    check(a.leaf.id == b.leaf.id && std::memcmp(&a.leaf.weight, &b.leaf.weight, 8) == 0, "leaf");
    check((!a.pleaf && !b.pleaf) ||
              (a.pleaf && b.pleaf && a.pleaf->id == b.pleaf->id && std::memcmp(&a.pleaf->weight, &b.pleaf->weight, 8) == 0),
          "pleaf");
    bool leaves = xar_count(&a.leaves) == xar_count(&b.leaves);
    for (int32_t k = 0; leaves && k < xar_count(&a.leaves); ++k)
        leaves = a.leaves[k].id == b.leaves[k].id && std::memcmp(&a.leaves[k].weight, &b.leaves[k].weight, 8) == 0;
    check(leaves, "leaves");
    // Both shapes are viewed as Square to reach the kind and the double. corners is not compared,
    // since a Circle ends before it.
    const auto* sa = static_cast<const Square*>(a.shape);
    const auto* sb = static_cast<const Square*>(b.shape);
    // Either shape has its kind and a double after it.
    const bool shape = (!sa && !sb) || (sa && sb && sa->kind == sb->kind && std::memcmp(&sa->side, &sb->side, 8) == 0);
    check(shape, "shape");
    const Node* na = a.list;
    const Node* nb = b.list;
    // Stops at the end of the shorter list and adds "list" for each differing pair. Three nodes
    // against two then leave one pointer set, giving "list length".
    for (; na && nb; na = na->next, nb = nb->next)
        check(na->value == nb->value && same_text(na->label, nb->label), "list");
    check(!na && !nb, "list length");
    // Pass false when one side was written without this member, as it may then hold 77 instead of
    // the original 1.
    if (with_defaulted)
        check(a.defaulted == b.defaulted, "defaulted");
    return diff;
}

} // namespace ugc_test
