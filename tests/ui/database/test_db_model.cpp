// Random runs of key and value operations checked after every step against
// a reference tree kept here: names, paths, positions, counts, parents,
// values and the handles of deleted keys.
#include "ui/database/db_copy.h"
#include "ui/database/db_handle.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Applies one random operation at a time to the database and to a tree of Node objects, then walks
// that tree and compares it with what the database answers. Model::step draws the operation and
// its operands, makes the database call and repeats its effect on the nodes; Model::check must
// follow while both sides are at rest. Nodes own their children and point back to their parent,
// and each holds the handle the database gave its key. The test at the end runs this for several
// seeds, each on a newly opened database.
struct Node {
    std::string name;
    db_handle handle = DB_HANDLE_ERROR;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    std::map<int32_t, int32_t> values; // Int32 values by name
};

// Needs an open database when built, and must stay where it was built, since the UI node points at
// m_root by address.
class Model {
public:
    explicit Model(uint32_t seed) : m_random(seed)
    {
        m_root.name = "";
        m_root.handle = 0;
        auto ui = std::make_unique<Node>();
        ui->name = "UI";
        ui->handle = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
        ui->parent = &m_root;
        m_root.children.push_back(std::move(ui));
    }

    void step()
    {
        // Adding a key and adding a value have two chances in nine each, the other five operations
        // one, so the tree tends to fill up.
        switch (pick(9)) {
        case 0:
        case 1:
            add_key();
            break;
        case 2:
            delete_key();
            break;
        case 3:
            move_key();
            break;
        case 4:
            reparent_key();
            break;
        case 5:
        case 6:
            add_value();
            break;
        case 7:
            change_value();
            break;
        default:
            copy_key();
            break;
        }
    }

    void check()
    {
        check_node(m_root, "");
        // Handles stay in the list for the whole run, so a dead one that came alive again when its
        // slot was reused would be caught.
        for (db_handle dead : m_dead)
            ASSERT_EQ(db_is_key_handle(dead), 0) << std::hex << dead;
    }

private:
    std::mt19937 m_random;
    Node m_root;
    std::vector<db_handle> m_dead;

    // n must be above zero. The remainder is used because mt19937 gives the same numbers
    // everywhere, so a seed replays the same run; an added or reordered pick changes all that
    // follows.
    int pick(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

    // Lists the node first and then its descendants, so the result is never empty.
    void all(Node* node, std::vector<Node*>* out)
    {
        out->push_back(node);
        for (auto& child : node->children)
            all(child.get(), out);
    }
    Node* any_below_root()
    {
        std::vector<Node*> nodes;
        all(m_root.children[0].get(), &nodes);
        return nodes[static_cast<size_t>(pick(static_cast<int>(nodes.size())))];
    }
    // A key that may be deleted or moved: not UI itself.
    Node* any_movable()
    {
        // Drawing UI gives null, and the caller then lets the step pass without a change.
        Node* node = any_below_root();
        return node == m_root.children[0].get() ? nullptr : node;
    }
    // The node must have a parent and still be in its list, so callers ask before they erase it.
    static size_t position(const Node* node)
    {
        for (size_t i = 0; i < node->parent->children.size(); ++i) {
            if (node->parent->children[i].get() == node)
                return i;
        }
        return 0;
    }
    // A node counts as inside itself.
    static bool inside(const Node* node, const Node* ancestor)
    {
        for (; node != nullptr; node = node->parent) {
            if (node == ancestor)
                return true;
        }
        return false;
    }

    void add_key()
    {
        Node* parent = any_below_root();
        auto child = std::make_unique<Node>();
        // Only four names exist, so siblings soon share one; nodes are therefore matched by handle
        // and position, not by name.
        child->name = std::string(1, static_cast<char>('a' + pick(4)));
        child->handle = db_add_subkey(parent->handle, child->name.c_str(), DB_KEYCLASS_PLAIN);
        ASSERT_NE(child->handle, DB_HANDLE_ERROR);
        child->parent = parent;
        parent->children.push_back(std::move(child));
    }

    void forget(Node* node)
    {
        m_dead.push_back(node->handle);
        for (auto& child : node->children)
            forget(child.get());
    }

    void delete_key()
    {
        Node* node = any_movable();
        if (node == nullptr)
            return;
        ASSERT_EQ(db_del_key(node->handle), 1);
        // One call deleted the whole subtree, so every handle in it is noted, and before the erase
        // below destroys the nodes.
        forget(node);
        auto& siblings = node->parent->children;
        siblings.erase(siblings.begin() + static_cast<ptrdiff_t>(position(node)));
    }

    void move_key()
    {
        Node* parent = any_below_root();
        if (parent->children.empty())
            return;
        const int count = static_cast<int>(parent->children.size());
        const int from = pick(count);
        const int to = pick(count);
        // The last two arguments are the index wanted and the present one. With a, b, c, d, from 0
        // and to 2, the result is b, c, a, d: the moved key ends at index 2.
        ASSERT_EQ(db_move_key_by_index(parent->handle, DB_BEFORE, to, from), 1);
        auto moved = std::move(parent->children[static_cast<size_t>(from)]);
        parent->children.erase(parent->children.begin() + from);
        parent->children.insert(parent->children.begin() + to, std::move(moved));
    }

    void reparent_key()
    {
        Node* node = any_movable();
        Node* target = any_below_root();
        // Putting a key under itself or a descendant would make a loop, and its present parent
        // would be no change.
        if (node == nullptr || target == node->parent || inside(target, node))
            return;
        ASSERT_EQ(db_reparent_key(node->handle, target->handle), 1);
        auto& siblings = node->parent->children;
        const auto at = siblings.begin() + static_cast<ptrdiff_t>(position(node));
        // Only the owning pointer moves. The Node keeps its address, so its children's parent
        // pointers hold, and it keeps its handle, as the database key does.
        auto moved = std::move(*at);
        siblings.erase(at);
        moved->parent = target;
        target->children.push_back(std::move(moved));
    }

    void add_value()
    {
        Node* node = any_below_root();
        const int32_t name = pick(12);
        const int32_t value = pick(1000);
        const db_handle handle =
            db_add_value(node->handle, static_cast<uint32_t>(name), DB_TYPE_INT32, db_int_data(value), 0);
        // Twelve possible names make repeats common; a repeat must be refused and leave the old
        // value.
        if (node->values.count(name) != 0) {
            ASSERT_EQ(handle, DB_HANDLE_ERROR);
            return;
        }
        ASSERT_NE(handle, DB_HANDLE_ERROR);
        node->values[name] = value;
    }

    void change_value()
    {
        Node* node = any_below_root();
        if (node->values.empty())
            return;
        auto it = node->values.begin();
        std::advance(it, pick(static_cast<int>(node->values.size())));
        if (pick(2) == 0) {
            ASSERT_EQ(db_del_value(node->handle, it->first), 1);
            node->values.erase(it);
        } else {
            // The new number may equal the old one; the write must still return 1.
            it->second = pick(1000);
            ASSERT_EQ(db_modify_value_by_name(node->handle, it->first, db_int_data(it->second), 0), 1);
        }
    }

    // Takes names and values from the source node but handles from the database, pairing children
    // by index, so the copy must keep their order.
    std::unique_ptr<Node> copy_of(const Node& source, Node* parent, db_handle handle)
    {
        auto copy = std::make_unique<Node>();
        copy->name = source.name;
        copy->handle = handle;
        copy->parent = parent;
        copy->values = source.values;
        for (int32_t i = 0; i < db_subkey_count(handle); ++i)
            copy->children.push_back(
                copy_of(*source.children[static_cast<size_t>(i)], copy.get(), db_subkey_by_index(handle, i)));
        return copy;
    }

    void copy_key()
    {
        Node* source = any_below_root();
        Node* target = any_below_root();
        std::vector<Node*> subtree;
        all(source, &subtree);
        // The count includes the source itself, so one copy adds at most 12 keys.
        if (subtree.size() > 12) // keeps the tree from doubling
            return;
        const db_handle copy = db_copy(target->handle, source->name.c_str(), source->handle);
        ASSERT_NE(copy, DB_HANDLE_ERROR);
        // 0 is the root's handle.
        ASSERT_NE(copy, 0u);
        // The copy holds the subtree as it was before it began (the copy's
        // own place, when it lies inside, is not part of that).
        target->children.push_back(copy_of(*source, target, copy));
    }

    void check_node(const Node& node, const std::string& path)
    {
        ASSERT_EQ(db_is_key_handle(node.handle), 1) << path;
        ASSERT_STREQ(db_key_name(node.handle), node.name.c_str());
        // The root is "/" itself but adds nothing to the paths below it, so UI is "/UI" and not
        // "//UI".
        ASSERT_STREQ(db_key_path(node.handle), path.empty() ? "/" : path.c_str());
        ASSERT_EQ(db_subkey_count(node.handle), static_cast<int32_t>(node.children.size())) << path;
        if (node.parent != nullptr) {
            ASSERT_EQ(db_parent_key(node.handle), node.parent->handle) << path;
            ASSERT_EQ(db_key_index(node.handle), static_cast<int32_t>(position(&node))) << path;
        }
        ASSERT_EQ(db_value_count(node.handle), static_cast<int32_t>(node.values.size())) << path;
        int32_t i = 0;
        for (const auto& [name, value] : node.values) {
            // The map runs in rising order of name, so this also demands that the database sort by
            // name: 7 added before 3 still comes second.
            const db_handle handle = db_value_by_index(node.handle, i++);
            int32_t found = -1;
            db_value_info_name(handle, &found);
            ASSERT_EQ(found, name) << path;
            ASSERT_EQ(db_value_by_name(node.handle, name), handle) << path;
            // Stored values lie between 0 and 999, so -1 can only mean nothing was read.
            int read = -1;
            ASSERT_NE(db_inquire_value(handle, &read, 0), nullptr) << path;
            ASSERT_EQ(read, value) << path << " value " << name;
        }
        for (size_t c = 0; c < node.children.size(); ++c) {
            ASSERT_EQ(db_subkey_by_index(node.handle, static_cast<int32_t>(c)), node.children[c]->handle) << path;
            check_node(*node.children[c], path + "/" + node.children[c]->name);
        }
    }
};

} // namespace

TEST(DatabaseModel, RandomRunsAgreeWithTheReferenceTree)
{
    for (uint32_t seed : {1u, 7u, 2024u}) {
        ASSERT_EQ(db_init(29), 1);
        {
            Model model(seed);
            for (int step = 0; step < 300; ++step) {
                model.step();
                model.check();
                // An ASSERT in a Model method leaves only that method, so the loop has to ask
                // whether one failed.
                if (testing::Test::HasFatalFailure()) {
                    // Seed and step are enough to replay the failure.
                    ADD_FAILURE() << "seed " << seed << " step " << step;
                    break;
                }
            }
        }
        db_close();
    }
}
