// Random key trees holding values of every storage kind, written to a
// compiled file and read back: the copy equals the original, value for
// value and key for key (ResourceHints, never written, excepted).
#include "compiled_fixture.h"

#include "ui/database/db_value_access.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

namespace {

// Generates key trees from a seed, sends each through the fixture's compile and read_back, and
// compares original and copy as text. grow lets TreeMaker fill a key and then adds children as
// further class copies; describe turns a tree into one string, so a single comparison covers
// values, names, order and nesting. The generator is shared by the whole tree, so adding or moving
// a pick changes everything drawn after it. Grids are allocated separately from the keys, and
// free_grids must release them while the tree can still be walked.
class TreeMaker {
public:
    explicit TreeMaker(uint32_t seed) : m_random(seed) {}

    // Returns 0 to n - 1; n must be positive. The mt19937 sequence is fixed by the C++ standard
    // and the modulo adds nothing library-specific, so a failing seed draws the same numbers
    // elsewhere.
    int pick(int n) { return static_cast<int>(m_random() % static_cast<uint32_t>(n)); }

    std::u16string wide_text()
    {
        switch (pick(3)) {
        case 0:
            return u"";
        case 1:
            // References start at 1 because handle 0 marks a plain text in the file and could not
            // come back as a reference.
            return ui_fakes::encode_pointer(1 + pick(100000));
        default: {
            std::u16string text;
            // Counts down to 0 inclusive, giving one to six letters; the empty text has its own
            // case above.
            for (int i = pick(6); i >= 0; --i)
                text.push_back(static_cast<char16_t>(u'a' + pick(26)));
            return text;
        }
        }
    }

    std::string narrow_text()
    {
        std::string text;
        // Stops before 0, so unlike the wide loop this gives zero to four letters and may return
        // an empty text.
        for (int i = pick(5); i > 0; --i)
            text.push_back(static_cast<char>('A' + pick(26)));
        return text;
    }

    void fill(db_handle key)
    {
        // An attribute that is skipped keeps the class value and needs no entry in the file, so
        // the coin tosses here and below mix written and inherited values within one key.
        if (pick(2) != 0) {
            EXPECT_EQ(_ui_attr_modify_str(key, 2, wide_text().c_str()), 0);
        }
        if (pick(2) != 0) {
            EXPECT_EQ(_ui_attr_modify_str(key, 25, wide_text().c_str()), 0);
        }
        if (pick(2) != 0) {
            EXPECT_EQ(_ui_attr_modify_str(key, 124, wide_text().c_str()), 0);
        }
        for (const int32_t attribute : {41, 68}) {
            // Sized before any pointer is taken and not resized afterwards. Growth could move the
            // strings and leave elements pointing at freed or moved text.
            std::vector<std::u16string> texts(static_cast<size_t>(pick(4)));
            std::vector<const char16_t*> elements;
            for (std::u16string& text : texts) {
                text = wide_text();
                elements.push_back(text.c_str());
            }
            // The length runs from 0 to 3, so the empty array, which equals the class value, is
            // covered too.
            EXPECT_EQ(_ui_attr_modify(key, attribute, elements.data(), static_cast<int32_t>(elements.size())), 0);
        }
        std::vector<std::string> names(static_cast<size_t>(pick(4)));
        std::vector<const char*> name_elements;
        for (std::string& name : names) {
            name = narrow_text();
            name_elements.push_back(name.c_str());
        }
        EXPECT_EQ(_ui_attr_modify(key, 67, name_elements.data(), static_cast<int32_t>(name_elements.size())), 0);
        if (pick(2) != 0) {
            EXPECT_EQ(_ui_attr_modify_str(key, 1, narrow_text().c_str()), 0);
        }
        if (pick(2) != 0) {
            // Eighths from -60 to 64.875 are exact in binary and fit the six digits describe
            // prints.
            EXPECT_EQ(_ui_attr_modify_double(key, 120, pick(1000) / 8.0 - 60), 0);
        }
        const double reals[] = {pick(100) * 0.25, -1e300, 3.5};
        // A random count takes the first 0 to 3 elements, so -1e300 is present only from a length
        // of 2.
        EXPECT_EQ(_ui_attr_modify(key, 121, reals, pick(4)), 0);
        const int32_t flags[] = {pick(2), pick(2), 1};
        EXPECT_EQ(_ui_attr_modify(key, 122, flags, pick(4)), 0);
        // Only null pointers are stored; what has to survive the file is their number, 0 to 2.
        const void* pointers[] = {nullptr, nullptr};
        EXPECT_EQ(_ui_attr_modify(key, 123, pointers, pick(3)), 0);
        // The first element lies between -536870912 and 536870911, and the two int32 limits follow
        // it when the count reaches them.
        const int32_t numbers[] = {pick(1 << 30) - (1 << 29), INT32_MIN, INT32_MAX};
        EXPECT_EQ(_ui_attr_modify(key, 125, numbers, pick(4)), 0);
        if (pick(2) != 0) {
            // Covers -128 to 127, the signed 8-bit range; attribute 82 below gets -32768 to 32767,
            // the signed 16-bit range.
            EXPECT_EQ(_ui_attr_modify_int(key, 127, pick(256) - 128), 0);
        }
        if (pick(2) != 0) {
            EXPECT_EQ(_ui_attr_modify_int(key, 82, pick(65536) - 32768), 0);
        }
        if (pick(2) != 0) {
            EXPECT_EQ(_ui_attr_modify_int(key, 784, 1), 0);
        }
        if (pick(2) != 0) {
            // Allocated with getmem because free_grids releases it with freemem. A key that skips
            // this step keeps the class's null grid.
            auto* grid = static_cast<int32_t*>(getmem(sizeof(int32_t)));
            *grid = pick(1000);
            EXPECT_EQ(_ui_attr_modify_ptr(key, 792, grid), 0);
        }
    }

private:
    std::mt19937 m_random;
};

// Every value of key and its subtree as text.
void describe(db_handle key, std::ostringstream& out)
{
    const db_handle value_owner = key;
    out << "(" << db_key_name(key);
    for (const int32_t attribute : {2, 25, 124}) {
        const auto* text = static_cast<const char16_t*>(_ui_attr_retrieve_ptr(value_owner, attribute));
        // The narrowed copy serves only to count the units, which then follow as numbers, so
        // references print as readily as letters: u"ab" in attribute 2 gives 2=297,98, and an
        // empty text gives 2=0.
        out << " " << attribute << "=" << std::string(text, text + std::char_traits<char16_t>::length(text)).size();
        for (const char16_t* c = text; *c != 0; ++c)
            out << static_cast<int>(*c) << ",";
    }
    for (const int32_t attribute : {41, 68}) {
        char16_t** elements = nullptr;
        const int count = _ui_attr_retrieve(key, attribute, &elements);
        // The count and the semicolon after each element keep an array of one empty text, [1];
        // apart from an empty array, [0].
        out << " " << attribute << "[" << count << "]";
        for (int i = 0; i < count; ++i) {
            for (const char16_t* c = elements[i]; *c != 0; ++c)
                out << static_cast<int>(*c) << ",";
            out << ";";
        }
    }
    char** names = nullptr;
    const int name_count = _ui_attr_retrieve(key, 67, &names);
    out << " 67[" << name_count << "]";
    for (int i = 0; i < name_count; ++i)
        out << names[i] << ";";
    out << " 1=" << static_cast<const char*>(_ui_attr_retrieve_ptr(key, 1));
    out << " 120=" << _ui_attr_retrieve_double(key, 120);
    double* reals = nullptr;
    const int real_count = _ui_attr_retrieve(key, 121, &reals);
    out << " 121[" << real_count << "]";
    for (int i = 0; i < real_count; ++i)
        out << reals[i] << ";";
    for (const int32_t attribute : {122, 125}) {
        int32_t* numbers = nullptr;
        const int count = _ui_attr_retrieve(key, attribute, &numbers);
        out << " " << attribute << "[" << count << "]";
        for (int i = 0; i < count; ++i)
            out << numbers[i] << ";";
    }
    void** pointers = nullptr;
    out << " 123[" << _ui_attr_retrieve(key, 123, &pointers) << "]";
    out << " 127=" << _ui_attr_retrieve_int(key, 127) << " 82=" << _ui_attr_retrieve_int(key, 82)
        << " 784=" << _ui_attr_retrieve_int(key, 784);
    const auto* grid = static_cast<const int32_t*>(_ui_attr_retrieve_ptr(key, 792));
    // Prints the grid's content, since the copy has its grid at another address; "none" keeps a
    // missing grid apart from one holding 0.
    out << " 792=" << (grid != nullptr ? std::to_string(*grid) : std::string("none"));
    // Children are written in sibling order inside the parent's parentheses, so a swapped or
    // misplaced key changes the string.
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child))
        describe(child, out);
    out << ")";
}

// The grids are the owner's: freed here with their tree.
void free_grids(db_handle key)
{
    void* grid = _ui_attr_retrieve_ptr(key, 792);
    freemem(grid);
    for (db_handle child = db_first_subkey(key); child != DB_HANDLE_ERROR; child = db_next_subkey(key, child))
        free_grids(child);
}

void grow(TreeMaker& maker, const CompiledTest& test, db_handle key, int depth)
{
    maker.fill(key);
    // The top is depth 0 and keys at depth 3 get no children, so a tree has at most 1 + 3 + 9 + 27
    // = 40 keys.
    const int children = depth < 3 ? maker.pick(4) : 0;
    for (int i = 0; i < children; ++i)
        grow(maker, test, test.instance(key, ("k" + std::to_string(i)).c_str()), depth + 1);
}

} // namespace

TEST_F(CompiledTest, RandomTreesOfEveryStorageKindReadBackEqual)
{
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        TreeMaker maker(seed);
        const db_handle top = instance(ui, "read"); // the reader keeps its own key's name
        grow(maker, *this, top, 0);
        const Bytes bytes = compile(top);
        int result = 0;
        const db_handle copy = read_back(bytes, &result);
        // The seed is printed so that a failing tree can be generated again on its own.
        ASSERT_EQ(result, 1) << seed;
        std::ostringstream original;
        std::ostringstream read;
        describe(top, original);
        describe(copy, read);
        EXPECT_EQ(read.str(), original.str()) << seed;
        // Grids go first: free_grids reaches them through the keys that db_del_key is about to
        // remove. Both trees are freed, as each has grids of its own.
        free_grids(top);
        free_grids(copy);
        db_del_key(top);
        db_del_key(copy);
    }
}
