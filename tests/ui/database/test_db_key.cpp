// Keys: names, paths, order among siblings, deletion and reparenting.
#include "ui/database/db_key.h"

#include "ui/database/db_handle.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_store.h"
#include "tests/ui/database/db_test_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Checks the key tree through its public calls: keys are added below ui, then looked up, walked,
// moved, renamed, deleted or reparented, and handles taken earlier are tried again. Captured
// messages are compared in full, handle numbers included, which works because the first key a test
// adds below ui gets handle 2. The last test repeats the changes at random against a plain list
// that models the expected order.
struct Keys : DatabaseTest {

    // Lists the names in sibling order and checks on the way that each record's stored index
    // equals its position, so a test that compares the order after a move checks the renumbering
    // too.
    std::vector<std::string> children(db_handle parent)
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < db_subkey_count(parent); ++i) {
            const db_handle child = db_subkey_by_index(parent, i);
            EXPECT_EQ(db_key_index(child), i) << "index field of " << db_key_name(child);
            names.emplace_back(db_key_name(child));
        }
        return names;
    }
};

} // namespace

TEST_F(Keys, NamesAreCheckedAndSameNamedSiblingsAreKept)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_add_subkey(ui, "", DB_KEYCLASS_PLAIN), DB_HANDLE_ERROR);
    EXPECT_EQ(db_add_subkey(ui, "a/b", DB_KEYCLASS_PLAIN), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_name_is_valid - Name '' is reserved\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_name_is_valid - Name 'a/b' contains delimiter character\n");
    const db_handle first = db_add_subkey(ui, "x", DB_KEYCLASS_PLAIN);
    const db_handle second = db_add_subkey(ui, "x", DB_KEYCLASS_PLAIN);
    ASSERT_NE(second, DB_HANDLE_ERROR);
    EXPECT_EQ(db_subkey_by_name(ui, "x"), first);
    EXPECT_EQ(db_subkey_index_by_name(ui, "x"), 0);
    EXPECT_EQ(db_subkey_count(ui), 2);
    // A keyclass id past the table is refused.
    EXPECT_EQ(db_add_subkey(ui, "k", 3), DB_HANDLE_ERROR);
}

TEST_F(Keys, GrowingTheSubkeyArrayKeepsEveryHandle)
{
    std::vector<db_handle> keys;
    // Each key gets a value equal to its number, so the second loop can tell that a handle still
    // reaches the right record and not just a live one.
    for (int i = 0; i < 40; ++i) {
        keys.push_back(db_add_subkey(ui, ("k" + std::to_string(i)).c_str(), DB_KEYCLASS_PLAIN));
        (void)db_add_value(keys.back(), 0, DB_TYPE_INT32, db_int_data(i), 0);
    }
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(db_is_key_handle(keys[i]), 1);
        EXPECT_EQ(std::string(db_key_name(keys[i])), "k" + std::to_string(i));
        EXPECT_EQ(db_key_index(keys[i]), i);
        // Starts at -1, which no key holds, so a lookup that writes nothing fails even for key 0.
        int value = -1;
        db_inquire_value(db_value_by_name(keys[i], 0), &value, 0);
        EXPECT_EQ(value, i);
    }
}

TEST_F(Keys, PathsResolveWithDotsDoubledSlashesAndDetours)
{
    const db_handle x = db_add_subkey(ui, "X", DB_KEYCLASS_PLAIN);
    (void)db_add_subkey(ui, "Y", DB_KEYCLASS_PLAIN);
    // At the root, .. stays at the root, so /../UI is still ui. Paths without a leading slash
    // start from the current key, which is the root here, and a trailing slash adds nothing.
    const struct {
        const char* path;
        db_handle want;
    } cases[] = {
        {"/", 0}, {"/UI", ui}, {"/UI/X", x}, {"/UI/./X", x}, {"/UI//X", x}, {"/UI/Y/../X", x},
        {"/../UI", ui}, {"..", 0}, {"UI/X/", x}, {"/UI/X/..", ui},
    };
    for (const auto& c : cases)
        EXPECT_EQ(db_key_by_name(c.path), c.want) << c.path;
    EXPECT_STREQ(db_key_path(0), "/");
    EXPECT_STREQ(db_key_path(ui), "/UI");
    EXPECT_STREQ(db_key_path(x), "/UI/X");

    testing::internal::CaptureStderr();
    EXPECT_EQ(db_key_by_name("/UI/Z/X"), DB_HANDLE_ERROR);
    EXPECT_EQ(db_key_by_name(""), DB_HANDLE_ERROR);
    EXPECT_EQ(db_add_key("/UI/none", "k", DB_KEYCLASS_PLAIN), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_key_by_name - No such path </UI/Z/X>\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_key_by_name - No path given\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_key_by_name - No such path </UI/none>\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_add_key - Path given does not exist </UI/none>\n");
    const db_handle added = db_add_key("/UI/X", "deep", DB_KEYCLASS_PLAIN);
    EXPECT_EQ(db_key_by_name(db_key_path(added)), added);

    // A path longer than the buffer gives null without a message.
    std::string long_name(600, 'n');
    // The path of a is 6 + 600 = 606 characters and fits; that of b is 606 + 1 + 600 = 1207 and
    // does not.
    const db_handle a = db_add_subkey(x, long_name.c_str(), DB_KEYCLASS_PLAIN);
    const db_handle b = db_add_subkey(a, long_name.c_str(), DB_KEYCLASS_PLAIN);
    EXPECT_NE(db_key_path(a), nullptr);
    EXPECT_EQ(db_key_path(b), nullptr);
}

// Names of every length around the word a path is read by and the names the
// index keeps a copy of, each a prefix of the next: found by paths that end
// at them, go on past them or come back to them, among many siblings
// (indexed) and among a few (scanned); one letter more is no child.
TEST_F(Keys, NamesOfEveryLengthAreFoundByPath)
{
    // No letter repeats and every name starts with a, so length alone tells the names apart and s
    // cannot clash with any of them.
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ";
    const db_handle few = db_add_subkey(ui, "s", DB_KEYCLASS_PLAIN);
    std::vector<db_handle> under_ui;
    std::vector<db_handle> under_few;
    for (size_t length = 1; length <= 30; ++length) {
        const std::string name = letters.substr(0, length);
        under_ui.push_back(db_add_subkey(ui, name.c_str(), DB_KEYCLASS_PLAIN));
        if (length <= 5)
            under_few.push_back(db_add_subkey(few, name.c_str(), DB_KEYCLASS_PLAIN));
    }
    for (size_t length = 1; length <= 30; ++length) {
        const std::string name = letters.substr(0, length);
        // Five spellings of one key: plain, with doubled and trailing slashes, ending in a dot, by
        // way of s and back, and relative to the root.
        for (const std::string& path :
             {"/UI/" + name, "/UI//" + name + "/", "/UI/" + name + "/.", "/UI/s/../" + name, "UI/" + name})
            EXPECT_EQ(db_key_by_name(path.c_str()), under_ui[length - 1]) << path;
        EXPECT_EQ(db_subkey_by_name(ui, name.c_str()), under_ui[length - 1]) << name;
        if (length <= 5) {
            EXPECT_EQ(db_key_by_name(("/UI/s/" + name).c_str()), under_few[length - 1]) << name;
        }
    }
    // Both names extend a real one by a letter: 31 where 30 is the longest under ui, and 6 where 5
    // is the longest under s. The name abcdef does exist under ui, so the search must not leave s.
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_key_by_name(("/UI/" + letters.substr(0, 31)).c_str()), DB_HANDLE_ERROR);
    EXPECT_EQ(db_key_by_name("/UI/s/abcdef"), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_key_by_name - No such path </UI/" + letters.substr(0, 31) + ">\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_key_by_name - No such path </UI/s/abcdef>\n");
}

TEST_F(Keys, MovesAmongSiblings)
{
    for (const char* name : {"a", "b", "c", "d"})
        (void)db_add_subkey(ui, name, DB_KEYCLASS_PLAIN);
    const db_handle d = db_subkey_by_name(ui, "d");
    // The reference sibling comes first and the key to move second: d goes in front of b, turning
    // a b c d into a d b c.
    EXPECT_EQ(db_move_key(ui, DB_BEFORE, "b", "d"), 1);
    EXPECT_EQ(children(ui), (std::vector<std::string>{"a", "d", "b", "c"}));
    EXPECT_EQ(db_move_key(ui, DB_AFTER, "c", "a"), 1);
    EXPECT_EQ(children(ui), (std::vector<std::string>{"d", "b", "c", "a"}));
    // A null reference means the end that the insert side points to: DB_BEFORE puts c in front of
    // all others.
    EXPECT_EQ(db_move_key(ui, DB_BEFORE, nullptr, "c"), 1);
    EXPECT_EQ(children(ui), (std::vector<std::string>{"c", "d", "b", "a"}));
    EXPECT_EQ(db_key_index(d), 1); // the handle followed its record
    // By index, -1 plays the part of null: DB_AFTER sends child 0, which is c, to the end.
    EXPECT_EQ(db_move_key_by_index(ui, DB_AFTER, -1, 0), 1);
    EXPECT_EQ(children(ui), (std::vector<std::string>{"d", "b", "a", "c"}));

    testing::internal::CaptureStderr();
    EXPECT_EQ(db_move_key(ui, 2, "b", "d"), 0);
    EXPECT_EQ(db_move_key(ui, DB_BEFORE, "zz", "d"), 0);
    EXPECT_EQ(db_move_key(ui, DB_BEFORE, "b", "zz"), 0);
    EXPECT_EQ(db_move_key_by_index(ui, DB_BEFORE, 4, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_move_key - Invalid value for insert <2>, must be DB_BEFORE (0) or "
              "DB_AFTER (1)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_move_key - no such child <zz>\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_move_key - no such child <zz> to move\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_move_key_by_index - Invalid position <4> or <0> for 4 subkeys\n");
    EXPECT_EQ(children(ui), (std::vector<std::string>{"d", "b", "a", "c"}));
}

TEST_F(Keys, WalkingForwardAndBack)
{
    const db_handle a = db_add_subkey(ui, "a", DB_KEYCLASS_PLAIN);
    const db_handle b = db_add_subkey(ui, "b", DB_KEYCLASS_PLAIN);
    const db_handle inner = db_add_subkey(a, "inner", DB_KEYCLASS_PLAIN);
    // The error handle as the previous key starts a walk: forward from the first child, backward
    // from the last.
    EXPECT_EQ(db_next_subkey(ui, DB_HANDLE_ERROR), a);
    EXPECT_EQ(db_next_subkey(ui, a), b);
    EXPECT_EQ(db_prev_subkey(ui, DB_HANDLE_ERROR), b);
    EXPECT_EQ(db_prev_subkey(ui, b), a);
    EXPECT_EQ(db_first_subkey(ui), a);
    EXPECT_EQ(db_last_subkey(ui), b);
    // Running off either end is the normal way for a walk to stop, so it is silent; a previous key
    // with another parent, such as inner, is reported.
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_next_subkey(ui, b), DB_HANDLE_ERROR);
    EXPECT_EQ(db_prev_subkey(ui, a), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_next_subkey(ui, inner), DB_HANDLE_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_next_subkey - handle is not the parent key of prev_handle\n");
}

TEST_F(Keys, DeletingASubtreeReleasesEverySlot)
{
    const db_handle first = db_add_subkey(ui, "first", DB_KEYCLASS_PLAIN);
    const db_handle later = db_add_subkey(ui, "later", DB_KEYCLASS_PLAIN);
    // Five levels of three handles each, two keys and a value, plus first make 16.
    std::vector<db_handle> subtree{first};
    db_handle at = first;
    for (int depth = 0; depth < 5; ++depth) {
        const db_handle side = db_add_subkey(at, "side", DB_KEYCLASS_PLAIN);
        subtree.push_back(side);
        subtree.push_back(db_add_value(side, 3, DB_TYPE_ASCII, "text", 0));
        at = db_add_subkey(at, "deeper", DB_KEYCLASS_PLAIN);
        subtree.push_back(at);
    }
    EXPECT_EQ(db_del_key(first), 1);
    // db_is_key_handle says 0 for a live value too, so the second check is what shows that the
    // value slots were released.
    for (db_handle h : subtree) {
        EXPECT_EQ(db_is_key_handle(h), 0) << std::hex << h;
        EXPECT_EQ(db_retrieve_value(h, nullptr), nullptr) << std::hex << h;
    }
    EXPECT_EQ(db_key_index(later), 0);
    EXPECT_EQ(db_subkey_count(ui), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_del_key(0), 0);
    EXPECT_EQ(db_key_name(first), nullptr); // its slot is still free
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_del_key - Cannot delete root key\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_key_name - handle is not a key handle (00000002)\n");
    // Each released slot is handed out again before the table grows.
    const uint32_t slots = db_slot_count();
    // One new key for each of the 16 freed slots; a slot left behind would force the count up.
    for (size_t i = 0; i < subtree.size(); ++i)
        (void)db_add_subkey(later, "again", DB_KEYCLASS_PLAIN);
    EXPECT_EQ(db_slot_count(), slots);
}

TEST_F(Keys, ReparentKeepsKeyAndSubkeyHandles)
{
    const db_handle from = db_add_subkey(ui, "from", DB_KEYCLASS_PLAIN);
    const db_handle to = db_add_subkey(ui, "to", DB_KEYCLASS_PLAIN);
    (void)db_add_subkey(from, "before", DB_KEYCLASS_PLAIN);
    const db_handle key = db_add_subkey(from, "key", DB_KEYCLASS_PLAIN);
    const db_handle after = db_add_subkey(from, "after", DB_KEYCLASS_PLAIN);
    const db_handle value = db_add_value(key, 7, DB_TYPE_ASCII, "seven", 0);
    const db_handle child = db_add_subkey(key, "child", DB_KEYCLASS_PLAIN);
    const db_handle grandchild = db_add_subkey(child, "grandchild", DB_KEYCLASS_PLAIN);

    ASSERT_EQ(db_reparent_key(key, to), 1);
    EXPECT_STREQ(db_key_path(key), "/UI/to/key");
    EXPECT_STREQ(db_key_path(grandchild), "/UI/to/key/child/grandchild");
    EXPECT_EQ(db_parent_key(child), key);
    EXPECT_EQ(db_key_index(after), 1);
    EXPECT_EQ(db_subkey_count(from), 2);
    EXPECT_EQ(db_retrieve_value(value, nullptr), nullptr); // the value has a new handle
    // Key handles survive the move but value handles do not, so a caller has to look its values up
    // again by name.
    const db_handle moved_value = db_value_by_name(key, 7);
    ASSERT_NE(moved_value, DB_HANDLE_ERROR);
    EXPECT_STREQ(static_cast<const char*>(db_inquire_value(moved_value, nullptr, 0)), "seven");

    // Moving a key below itself would cut the subtree off from the root in a loop, so the key
    // itself and its descendants are refused as parents. The present parent is refused as well.
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_reparent_key(key, to), 0);
    EXPECT_EQ(db_reparent_key(key, grandchild), 0);
    EXPECT_EQ(db_reparent_key(key, key), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, db_reparent_key: new parent and existing parent are the same\n"
              "%UIMSG-UI-INTERNAL-ERROR, db_reparent_key: new parent lies inside the key's own subtree\n"
              "%UIMSG-UI-INTERNAL-ERROR, db_reparent_key: new parent lies inside the key's own subtree\n");
}

TEST_F(Keys, StaleAndWrongHandlesAreRefused)
{
    const db_handle gone = db_add_subkey(ui, "gone", DB_KEYCLASS_PLAIN);
    // Added before gone is deleted; otherwise it could take over slot 2 and the messages would
    // show other handles.
    const db_handle value = db_add_value(ui, 1, DB_TYPE_INT32, db_int_data(1), 0);
    ASSERT_EQ(db_del_key(gone), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(db_first_subkey(gone), DB_HANDLE_ERROR);
    EXPECT_EQ(db_subkey_count(value), -1);
    EXPECT_EQ(db_rename_key_name(DB_HANDLE_ERROR, "n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_first_subkey - handle is not a key handle (00000002)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_subkey_count - handle is not a key handle (00000003)\n"
              "%UIMSG-UI-INTERNAL-ERROR, DB: db_rename_key_name - handle is not a key handle (80000001)\n");
}

TEST_F(Keys, RenameKeepsAShorterNamesBuffer)
{
    const db_handle key = db_add_subkey(ui, "longer", DB_KEYCLASS_PLAIN);
    // The address is kept to be compared: five letters fit where six were, so the buffer stays.
    // Seven need more room, so after that rename only the text is read and the old address must
    // not be used.
    const char* buffer = db_key_name(key);
    EXPECT_EQ(db_rename_key_name(key, "short"), 1);
    EXPECT_EQ(db_key_name(key), buffer);
    EXPECT_EQ(db_rename_key_name(key, "longest"), 1);
    EXPECT_STREQ(db_key_name(key), "longest");
    EXPECT_EQ(db_key_by_name("/UI/longest"), key);
}

// Two keys with many children, changed at random while a model keeps their
// expected order: after every change each name is found where a scan in
// order finds it (the first of same-named siblings), by name and by paths
// ending at it or passing through it, through the name index the keys get
// once they have enough children; a path to a name no child has fails with
// its message.
TEST_F(Keys, ManySiblingsAreFoundByNameThroughEveryChange)
{
    // One entry of the model: the list position stands for the index, so the vector's order is the
    // order the siblings should have.
    struct Child {
        std::string name;
        db_handle handle;
    };
    const db_handle parents[2] = { db_add_subkey(ui, "a", DB_KEYCLASS_PLAIN), db_add_subkey(ui, "b", DB_KEYCLASS_PLAIN) };
    std::vector<Child> model[2];
    // A fixed seed gives the same run each time, so a step number in a failure can be reached
    // again.
    std::mt19937 random(7);
    auto pick = [&](size_t count) { return static_cast<int32_t>(random() % count); };
    // Few enough names that siblings often share one; some too long for the
    // index to keep a copy of, some at the edge of what it keeps.
    auto any_name = [&] {
        // A number always yields the same name. 10 gives n10 and 24 x's, 27 characters; 14 gives
        // n14 filled with y to 19; 22 gives n22 filled with z to 20; 13 stays n13. Multiples of 5
        // are taken first, so 35 gets the x's.
        const int32_t number = pick(150);
        std::string name = "n" + std::to_string(number);
        if (number % 5 == 0)
            name += std::string(24, 'x');
        else if (number % 7 == 0)
            name.resize(19, 'y');
        else if (number % 11 == 0)
            name.resize(20, 'z');
        return name;
    };
    const std::string paths[2] = { "/UI/a/", "/UI/b/" };
    auto check = [&](int p, int step) {
        ASSERT_EQ(db_subkey_count(parents[p]), static_cast<int32_t>(model[p].size())) << "step " << step;
        for (size_t i = 0; i < model[p].size(); ++i) {
            ASSERT_EQ(db_subkey_by_index(parents[p], static_cast<int32_t>(i)), model[p][i].handle) << "step " << step;
            // The first entry of that name is what a scan in order would hit. The loop ends at i
            // at the latest, where the names are equal.
            size_t first = 0;
            while (model[p][first].name != model[p][i].name)
                ++first;
            const char* name = model[p][i].name.c_str();
            ASSERT_EQ(db_subkey_by_name(parents[p], name), model[p][first].handle) << name << ", step " << step;
            ASSERT_EQ(db_subkey_index_by_name(parents[p], name), static_cast<int32_t>(first)) << name;
            ASSERT_EQ(db_key_by_name((paths[p] + name).c_str()), model[p][first].handle) << name << ", step " << step;
            ASSERT_EQ(db_key_by_name((paths[p] + name + "/.").c_str()), model[p][first].handle) << name;
            // A name one shorter: another child's name, or none.
            const std::string shorter = model[p][i].name.substr(0, model[p][i].name.size() - 1);
            // n12 without its last character is n1, which may exist; a padded name cut short
            // matches no child. Either way the answer must agree with a scan of the model.
            db_handle expected = DB_HANDLE_ERROR;
            for (const Child& child : model[p])
                if (child.name == shorter) {
                    expected = child.handle;
                    break;
                }
            ASSERT_EQ(db_subkey_by_name(parents[p], shorter.c_str()), expected) << shorter << ", step " << step;
        }
        ASSERT_EQ(db_subkey_by_name(parents[p], "absent"), DB_HANDLE_ERROR);
        testing::internal::CaptureStderr();
        const db_handle absent = db_key_by_name((paths[p] + "absent").c_str());
        const std::string message = testing::internal::GetCapturedStderr();
        ASSERT_EQ(absent, DB_HANDLE_ERROR);
        ASSERT_EQ(message, "%UIMSG-UI-INTERNAL-ERROR, DB: db_key_by_name - No such path <" + paths[p] + "absent>\n");
    };
    // b starts with few children, so that its index is made while they are
    // few and made again larger as they grow.
    for (int p = 0; p < 2; ++p) {
        for (int i = 0; i < (p == 0 ? 40 : 3); ++i) {
            const std::string name = any_name();
            model[p].push_back({ name, db_add_subkey(parents[p], name.c_str(), DB_KEYCLASS_PLAIN) });
        }
    }
    for (int step = 0; step < 600; ++step) {
        const int p = pick(2);
        std::vector<Child>& children = model[p];
        const int32_t at = pick(children.size());
        // The first 200 steps draw 0 to 2 and only add. Later draws of 0 to 5 add about half the
        // time, with a rename, a removal or a move otherwise.
        switch (step < 200 ? pick(3) : pick(6)) { // grow first, then change
        case 0:
        case 1:
        case 2: {
            const std::string name = any_name();
            children.push_back({ name, db_add_subkey(parents[p], name.c_str(), DB_KEYCLASS_PLAIN) });
            break;
        }
        case 3: {
            const std::string name = any_name();
            // A rename keeps the child's place, so only the name changes in the model, though
            // which sibling is the first of its name may change.
            ASSERT_EQ(db_rename_key_name(children[at].handle, name.c_str()), 1);
            children[at].name = name;
            break;
        }
        case 4:
            // Even steps delete, odd ones hand the child to the other parent, where it goes to the
            // end with its handle unchanged.
            if (step % 2 == 0) {
                ASSERT_EQ(db_del_key(children[at].handle), 1);
                children.erase(children.begin() + at);
            } else {
                ASSERT_EQ(db_reparent_key(children[at].handle, parents[1 - p]), 1);
                model[1 - p].push_back(children[at]);
                children.erase(children.begin() + at);
            }
            break;
        case 5: {
            const int32_t target = pick(children.size());
            ASSERT_EQ(db_move_key_by_index(parents[p], DB_AFTER, target, at), 1);
            // The model puts the moved child at index target, whichever side it came from. With at
            // = 1 and target = 3, taking it out shifts the old child 3 to 2, and inserting at 3
            // lands right behind it.
            const Child moved = children[at];
            children.erase(children.begin() + at);
            children.insert(children.begin() + target, moved);
            break;
        }
        }
        // A reparent changes both keys, so both are checked after each step.
        check(0, step);
        check(1, step);
    }
    // The start and the 200 additions make 40 + 3 + 200 = 243, so passing 300 needs growth in the
    // mixed steps too.
    EXPECT_GT(model[0].size() + model[1].size(), 300u);
    // A path through an indexed key reaches the child a scan would.
    const std::string path = "/UI/a/" + model[0].back().name;
    // The last child may share its name with an earlier sibling, in which case the path leads to
    // the earlier one.
    size_t first = 0;
    while (model[0][first].name != model[0].back().name)
        ++first;
    EXPECT_EQ(db_key_by_name(path.c_str()), model[0][first].handle);
}
