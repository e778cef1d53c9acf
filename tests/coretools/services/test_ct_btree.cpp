// The red-black tree: balance, walks, nearest neighbours, deletion that
// keeps the successor's key in place, the node pool's block sizes and reuse,
// the plain insertion's duplicate modes, and the sideways print.
#include "coretools/services/ct_btree.h"
#include "tests/support/runtime_streams.h"

#include "coretools/services/ct_console.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

// Keys are small integers stored in the key pointer itself.
void* key_of(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

intptr_t value_of(const btree_node* node)
{
    return reinterpret_cast<intptr_t>(node->key);
}

// Compares instead of subtracting, because the difference of two pointer-sized values may not fit
// the int result.
int compare_values(const void* a, const void* b)
{
    const auto x = reinterpret_cast<intptr_t>(a);
    const auto y = reinterpret_cast<intptr_t>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Checks the red-black rules and the links below node; the black height.
int check_subtree(const btree_node* node, const btree_node* parent, std::vector<intptr_t>* in_order)
{
    // An empty link counts as one black level. In a tree of black 2 over red 1 and 3, each red
    // node therefore reports 1 and the root 2.
    if (!node)
        return 1;
    EXPECT_EQ(node->parent, parent);
    if (node->colour == BTREE_RED) {
        EXPECT_TRUE(!node->left || node->left->colour == BTREE_BLACK);
        EXPECT_TRUE(!node->right || node->right->colour == BTREE_BLACK);
    }
    const int left = check_subtree(node->left, node, in_order);
    // Added between the two subtrees, which makes the list come out in key order if the tree is
    // ordered.
    in_order->push_back(value_of(node));
    const int right = check_subtree(node->right, node, in_order);
    // Every path down must pass the same number of black nodes. Since each node compares its two
    // sides, one uneven spot anywhere is reported.
    EXPECT_EQ(left, right);
    return left + (node->colour == BTREE_BLACK ? 1 : 0);
}

// The keys in order, after checking every rule of the tree.
std::vector<intptr_t> checked_keys(const btree* tree)
{
    std::vector<intptr_t> keys;
    if (tree->root) {
        EXPECT_EQ(tree->root->colour, BTREE_BLACK);
    }
    check_subtree(tree->root, nullptr, &keys);
    // Strictly ascending, so a duplicate fails as well as a wrong order. Starting at 1 also covers
    // the empty tree.
    for (size_t i = 1; i < keys.size(); i++)
        EXPECT_LT(keys[i - 1], keys[i]);
    return keys;
}

int height(const btree_node* node)
{
    return node ? 1 + std::max(height(node->left), height(node->right)) : 0;
}

// Passing a null node starts a walk, and a null result ends it. Mode 0 goes from the smallest key
// up, mode 1 from the largest down.
std::vector<intptr_t> walk(const btree* tree, int32_t mode)
{
    std::vector<intptr_t> keys;
    for (btree_node* node = next_btree_node(tree, nullptr, mode); node; node = next_btree_node(tree, node, mode))
        keys.push_back(value_of(node));
    return keys;
}

// What body printed on the runtime's standard output when run on tree.
std::string printed_by(void (*body)(btree*), btree* tree)
{
    // The body is a plain function pointer, so the lambdas given to this helper cannot capture
    // anything and receive the tree as their argument.
    return captured_stdout([&] { body(tree); });
}

TEST(RedBlackTree, AscendingKeysStayBalancedAndWalkBothWays)
{
    btree* tree = btree_create(0);
    ASSERT_NE(tree, nullptr);
    for (intptr_t k = 1; k <= 1000; k++)
        ASSERT_NE(btree_add(tree, key_of(k), compare_values), nullptr) << k;
    // The height limit of a red-black tree with n keys is 2 * log2(n + 1), about 19.9 for 1000.
    // Without rebalancing, ascending keys would form a chain 1000 levels deep.
    EXPECT_LE(height(tree->root), 2 * std::log2(1001.0));

    std::vector<intptr_t> ascending;
    for (intptr_t k = 1; k <= 1000; k++)
        ascending.push_back(k);
    EXPECT_EQ(checked_keys(tree), ascending);
    EXPECT_EQ(walk(tree, 0), ascending);
    EXPECT_EQ(walk(tree, 1), std::vector<intptr_t>(ascending.rbegin(), ascending.rend()));

    // A duplicate is refused and leaves the count alone.
    EXPECT_EQ(btree_add(tree, key_of(500), compare_values), nullptr);
    EXPECT_EQ(walk(tree, 0).size(), 1000u);
    btree_free(&tree);
    EXPECT_EQ(tree, nullptr);
    // The first call cleared the pointer, and freeing through a null pointer again must do no
    // harm.
    btree_free(&tree);
}

TEST(RedBlackTree, NearestNeighboursOfAMissingKey)
{
    btree* tree = btree_create(8);
    for (intptr_t k : {10, 20, 30})
        btree_add(tree, key_of(k), compare_values);
    struct Case {
        intptr_t key;
        int32_t found;
        intptr_t lower; // 0: none
        intptr_t higher;
    };
    // 25 lies between two keys, 5 is below the smallest and 35 above the largest, so those two
    // have a neighbour on one side only. For 20, which is present, the zeros are fillers that are
    // not compared.
    const Case cases[] = {{25, 0, 20, 30}, {5, 0, 0, 10}, {35, 0, 30, 0}, {20, 1, 0, 0}};
    for (const Case& c : cases) {
        btree_node* node = nullptr;
        btree_node* lower = nullptr;
        btree_node* higher = nullptr;
        EXPECT_EQ(find_in_btree_near(tree, key_of(c.key), compare_values, &node, &lower, &higher), c.found) << c.key;
        // Once the key is found only the node is checked; the two neighbour outputs are left out
        // of the test.
        if (c.found) {
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(value_of(node), c.key);
            continue;
        }
        EXPECT_EQ(node, nullptr);
        EXPECT_EQ(lower ? value_of(lower) : 0, c.lower) << c.key;
        EXPECT_EQ(higher ? value_of(higher) : 0, c.higher) << c.key;
    }
    EXPECT_EQ(find_in_btree(nullptr, key_of(1), compare_values), nullptr);
    btree_free(&tree);
}

TEST(RedBlackTree, DeletingANodeWithTwoChildrenKeepsItHoldingItsSuccessorsKey)
{
    btree* tree = btree_create(0);
    for (intptr_t k : {20, 10, 30})
        btree_add(tree, key_of(k), compare_values);
    btree_node* root = tree->root;
    ASSERT_EQ(value_of(root), 20);
    // Remembered before the deletion because this is the node that will leave the tree, although
    // its key stays.
    btree_node* successor = find_in_btree(tree, key_of(30), compare_values);
    EXPECT_EQ(delete_from_btree(tree, root), 1);
    // The root node is kept and takes over key 30. Code that holds node pointers across a deletion
    // must expect this: the pointer to the deleted key's node now means 30, and the one that held
    // 30 has been released.
    EXPECT_EQ(tree->root, root);
    EXPECT_EQ(value_of(root), 30);
    EXPECT_EQ(find_in_btree(tree, key_of(30), compare_values), root);
    EXPECT_EQ(find_in_btree(tree, key_of(10), compare_values)->key, key_of(10));
    EXPECT_EQ(find_in_btree(tree, key_of(20), compare_values), nullptr);
    // The successor's node went back to the pool and is handed out next.
    EXPECT_EQ(btree_add(tree, key_of(40), compare_values), successor);
    EXPECT_EQ(checked_keys(tree), (std::vector<intptr_t>{10, 30, 40}));
    btree_free(&tree);
}

TEST(RedBlackTree, RandomChurnKeepsEveryRuleAndMatchesASet)
{
    btree* tree = btree_create(16);
    std::set<intptr_t> model;
    // A fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int step = 0; step < 20000; step++) {
        // Adding 1 keeps key 0 out, which would be a null key pointer.
        const intptr_t k = static_cast<intptr_t>(random() % 2000) + 1;
        // About two steps in three add, so the tree fills up while deletions go on.
        if (random() % 3 != 0) {
            btree_node* node = btree_add(tree, key_of(k), compare_values);
            // The set's insert reports true only for a new key, which must match btree_add
            // returning a node rather than null for a duplicate.
            EXPECT_EQ(node != nullptr, model.insert(k).second);
        } else {
            btree_node* node = find_in_btree(tree, key_of(k), compare_values);
            ASSERT_EQ(node != nullptr, model.count(k) == 1);
            if (node) {
                delete_from_btree(tree, node);
                model.erase(k);
            }
        }
        // The full check visits the whole tree, so it runs once in 1000 steps and again after the
        // last one.
        if (step % 1000 == 0) {
            ASSERT_EQ(checked_keys(tree), std::vector<intptr_t>(model.begin(), model.end()));
        }
    }
    EXPECT_EQ(checked_keys(tree), std::vector<intptr_t>(model.begin(), model.end()));
    btree_free(&tree);
}

TEST(RedBlackTreePool, BlocksDoubleUpToTheCap)
{
    btree* tree = btree_create(0);
    // The first four sums fill four blocks exactly, and the extra key forces a fifth.
    for (intptr_t k = 1; k <= 512 + 1024 + 2048 + 3276 + 1; k++)
        btree_add(tree, key_of(k), compare_values);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < xar_count(&tree->pool); i++)
        capacities.push_back(tree->pool[i].capacity);
    // Each block doubles the one before until the cap: 2048 would become 4096, which is cut to
    // 3276, and the next stays there.
    EXPECT_EQ(capacities, (std::vector<int32_t>{512, 1024, 2048, 3276, 3276}));
    btree_free(&tree);

    struct Case {
        int32_t hint, cap, first;
    };
    // A hint of 100 is taken as it is and 5000 is cut to the cap. A hint of 0 stands for 512,
    // which a cap of 300 cuts down too.
    const Case cases[] = {{100, 3276, 100}, {5000, 3276, 3276}, {0, 300, 300}, {0, 3276, 512}};
    for (const Case& c : cases) {
        btree* sized = btree_create_in(c.hint, c.cap, 40, nullptr);
        ASSERT_NE(sized, nullptr);
        EXPECT_EQ(sized->pool[0].capacity, c.first) << c.hint << " " << c.cap;
        btree_free(&sized);
    }
}

// Nodes of 64 bytes carry 24 bytes of the caller's: churn writes all of them
// and frees with the tree's own node size (the sanitizer pass watches).
TEST(RedBlackTreePool, LargerNodesChurnWithinTheirOwnSize)
{
    constexpr int32_t NODE = 64;
    // A first block of 4 nodes and a cap of 16 make the churn use many small blocks, so a wrong
    // node size would soon reach past the end of one.
    btree* tree = btree_create_in(4, 16, NODE, nullptr);
    ASSERT_NE(tree, nullptr);
    std::mt19937 random(3);
    std::set<intptr_t> model;
    for (int step = 0; step < 5000; step++) {
        const intptr_t k = static_cast<intptr_t>(random() % 300) + 1;
        btree_node* node = find_in_btree(tree, key_of(k), compare_values);
        if (node) {
            // The caller's bytes begin right behind the node structure. They hold the low byte of
            // the key, so key 300 is marked with 44.
            auto* extra = reinterpret_cast<unsigned char*>(node) + sizeof(btree_node);
            for (size_t i = 0; i < NODE - sizeof(btree_node); i++)
                EXPECT_EQ(extra[i], static_cast<unsigned char>(k)) << k;
            delete_from_btree(tree, node);
            // The node that stays may now hold another key: renew its bytes.
            for (btree_node* n = next_btree_node(tree, nullptr, 0); n; n = next_btree_node(tree, n, 0))
                std::memset(reinterpret_cast<unsigned char*>(n) + sizeof(btree_node),
                            static_cast<unsigned char>(value_of(n)), NODE - sizeof(btree_node));
            model.erase(k);
        } else {
            node = btree_add_sized(tree, key_of(k), NODE, compare_values);
            ASSERT_NE(node, nullptr);
            std::memset(reinterpret_cast<unsigned char*>(node) + sizeof(btree_node), static_cast<unsigned char>(k),
                        NODE - sizeof(btree_node));
            model.insert(k);
        }
    }
    EXPECT_EQ(checked_keys(tree), std::vector<intptr_t>(model.begin(), model.end()));
    // A node larger than the tree's own is refused.
    EXPECT_EQ(btree_add_sized(tree, key_of(1000), NODE + 8, compare_values), nullptr);
    btree_free(&tree);
}

TEST(PlainInsertion, DuplicateModesAndTheIllegalMode)
{
    btree* tree = btree_create(0);
    btree_node* first = nullptr;
    ASSERT_EQ(insert_into_btree(tree, &first, key_of(5), compare_values, 0), 1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(tree->root, first);

    btree_node* left = nullptr;
    // Mode 1 puts an equal key to the left and mode 2 to the right. Mode 0 refuses it and hands
    // back the node that already holds the key.
    EXPECT_EQ(insert_into_btree(tree, &left, key_of(5), compare_values, 1), 1);
    EXPECT_EQ(first->left, left);
    btree_node* right = nullptr;
    EXPECT_EQ(insert_into_btree(tree, &right, key_of(5), compare_values, 2), 1);
    EXPECT_EQ(first->right, right);

    btree_node* refused = nullptr;
    EXPECT_EQ(insert_into_btree(tree, &refused, key_of(5), compare_values, 0), 0);
    EXPECT_EQ(refused, first);

    // Nodes the pool did not hand out are not taken back.
    EXPECT_EQ(btree_node_release(tree, first), 0);
    btree_node outside{};
    // Names a block that does exist, so the refusal has to come from the node's address and not
    // from its block number.
    outside.block = 0;
    EXPECT_EQ(btree_node_release(tree, &outside), 0);
    btree_node* pooled = btree_node_alloc(tree);
    // This address lies inside the block but 8 bytes past the start of a node, so a plain range
    // check would not be enough to refuse it.
    EXPECT_EQ(btree_node_release(tree, reinterpret_cast<btree_node*>(reinterpret_cast<char*>(pooled) + 8)), 0);
    EXPECT_EQ(btree_node_release(tree, pooled), 1);
    // The node released last is handed out first.
    EXPECT_EQ(btree_node_alloc(tree), pooled);

    static btree* s_tree;
    s_tree = tree;
    const std::string text = printed_by(
        [](btree* t) {
            btree_node* node = nullptr;
            // Both mistakes are made in one captured run, so the text must hold the two messages
            // in this order. Walk mode 2 is the first beyond the valid 0 and 1.
            EXPECT_EQ(insert_into_btree(t, &node, key_of(5), compare_values, 7), 0);
            EXPECT_EQ(next_btree_node(t, nullptr, 2), nullptr);
        },
        s_tree);
    EXPECT_EQ(text, "Illegal mode in insert_into_btree().\nUnknown mode in next_btree_node()\n");
    btree_free(&tree);
}

TEST(RedBlackTree, PrintsSidewaysLargerKeysFirst)
{
    btree* tree = btree_create(0);
    for (intptr_t k : {2, 1, 3})
        btree_add(tree, key_of(k), compare_values);
    const std::string text = printed_by(
        [](btree* t) {
            // The tree leaves the form of the key to this callback, which must print through the
            // same console for its text to land in the capture.
            print_btree(t, [](const void* key) { console_printf("%d", static_cast<int>(reinterpret_cast<intptr_t>(key))); });
        },
        tree);
    btree_free(&tree);
    // The picture is the tree turned on its side: two more spaces for each level down, the largest
    // key on top, and the node's colour in brackets. The root 2 is black and both children are
    // red.
    EXPECT_EQ(text, "    [R] 3\n  [B] 2\n    [R] 1\n\n\n");
}

} // namespace
