/*
 * Tests the registry classes on a registry kept in a scratch directory, which the fixture names in
 * the environment before it opens the user root. Keys are opened or created from that root or from
 * another key; text values go through the key itself, typed values, counts and lists through its
 * node. After a failure, GetError gives the library's code and the node's GetLastStatus the
 * system's number.
 */
#include "zarevud/baselib/srcsys/btkregistry.h"

#include "platform/plat_env.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// A user registry opened over a fresh registry directory.
class RegistryTest : public ::testing::Test {
protected:
    // The variable comes first so that the root opens over this test's own fresh directory. A
    // fatal failure here makes the test framework skip the test body.
    void SetUp() override
    {
        ASSERT_TRUE(plat_env_set("KVX_REGISTRY_DIR", m_dir.path().c_str()));
        ASSERT_TRUE(m_registry.OpenRootDefault(BTK_REG_READ_WRITE));
    }

    ScratchDir m_dir;
    // Declared after m_dir, so it is destroyed first, while the directory object still exists.
    btkUserRegistry m_registry;
};

// Access mask of the latest hooked open call; a global because the hook is a plain function with
// no context argument.
uint32_t s_seen_access;

// Notes the access mask and forwards the call unchanged, so opening a key works as usual while the
// hook is installed.
int32_t record_open(btk_hkey key, const char* name, uint32_t options, uint32_t access, btk_hkey* result)
{
    s_seen_access = access;
    return plat_reg_open_key_ex_a(key, name, options, access, result);
}

}  // namespace

TEST_F(RegistryTest, OpenCreateAndNames)
{
    btkRegistryKey missing;
    EXPECT_FALSE(missing.Open(m_registry.RootKey(), "Software\\KVX"));
    EXPECT_EQ(missing.GetError(), BTK_REG_KEY_NOT_FOUND);

    btkRegistryKey orvo;
    // Create also makes the missing level above, so KVX can be opened by itself afterwards and
    // lists Orvo as its only sub-key.
    ASSERT_TRUE(orvo.Create(m_registry.RootKey(), "KVX\\Orvo"));
    btkRegistryKey kvx;
    ASSERT_TRUE(kvx.Open(m_registry.RootKey(), "KVX"));
    btkRegistryNodeMap* keys = kvx.Node()->ListSubKeys();
    ASSERT_EQ(keys->Count(), 1);
    EXPECT_STREQ(keys->KeyAt(0).Text(), "Orvo");
    // The map belongs to the caller, who has to delete it.
    delete keys;
    // Counts orvo and kvx, which are both still open; the failed attempt with missing does not
    // count.
    EXPECT_EQ(m_registry.OpenedKeys(), 2);

    struct Case {
        const char* name;
        bool valid;
    };
    // A backslash separates levels, so it may stand inside a name but not in front. The empty name
    // is valid; slashes, wildcards, colons, brackets and line breaks are not.
    const Case cases[] = {
        {"", true},           {"KVX\\Orvo", true},  {"\\KVX", false}, {"a/b", false},
        {"a*", false},        {"a:b", false},       {"a?", false},    {"[a]", false},
        {"line\nbreak", false}, {"ret\r", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(btkRegistryKey::IsValidKeyName(c.name), c.valid) << c.name;
        btkRegistryKey key;
        // Create has to apply the same rule as IsValidKeyName and report it with a code of its
        // own.
        if (!c.valid) {
            EXPECT_FALSE(key.Create(m_registry.RootKey(), c.name)) << c.name;
            EXPECT_EQ(key.GetError(), BTK_REG_BAD_KEY_NAME) << c.name;
        }
    }
}

TEST_F(RegistryTest, StringValues)
{
    btkRegistryKey key;
    ASSERT_TRUE(key.Create(m_registry.RootKey(), "Software\\KVX"));
    ASSERT_TRUE(key.SetString("Name", btkString("abc")));
    int32_t size = 0, type = -1;
    ASSERT_TRUE(key.Node()->QueryValueInfo("Name", &size, &type));
    EXPECT_EQ(size, 4) << "three characters and the terminator";
    EXPECT_EQ(type, BTK_REG_TYPE_STRING);
    btkString text;
    // Stored as Name and read as name: value names are matched without regard to case.
    ASSERT_TRUE(key.GetString("name", text));
    EXPECT_STREQ(text.Text(), "abc");

    EXPECT_FALSE(key.GetString("Missing", text));
    EXPECT_EQ(key.GetError(), BTK_REG_VALUE_NOT_FOUND);
    EXPECT_FALSE(key.Node()->DeleteValue("Missing"));
    EXPECT_EQ(key.Node()->GetError(), BTK_REG_VALUE_NOT_FOUND);
    EXPECT_EQ(key.Node()->GetLastStatus(), 2);

    const uint32_t number = 7;
    // GetString looks at the stored type and does not convert, so a number is refused with its own
    // error code.
    ASSERT_TRUE(key.Node()->SetValue("Number", &number, 4, BTK_REG_TYPE_DWORD));
    EXPECT_FALSE(key.GetString("Number", text));
    EXPECT_EQ(key.GetError(), BTK_REG_NOT_A_STRING);

    // Line breaks are refused in value names, both on writing and on reading, and in text data,
    // with separate codes for a bad name and bad data.
    EXPECT_FALSE(key.SetString("bad\nname", btkString("x")));
    EXPECT_EQ(key.GetError(), BTK_REG_BAD_VALUE_NAME);
    EXPECT_FALSE(key.GetString("bad\rname", text));
    EXPECT_EQ(key.GetError(), BTK_REG_BAD_VALUE_NAME);
    EXPECT_FALSE(key.SetString("Name", btkString("two\nlines")));
    EXPECT_EQ(key.GetError(), BTK_REG_BAD_VALUE_DATA);

    // Text stored without a terminator is read within its size.
    ASSERT_TRUE(key.Node()->SetValue("Bare", "xyz", 3, BTK_REG_TYPE_STRING));
    ASSERT_TRUE(key.GetString("Bare", text));
    EXPECT_STREQ(text.Text(), "xyz");
}

TEST_F(RegistryTest, ListsAndCounts)
{
    btkRegistryKey key;
    ASSERT_TRUE(key.Create(m_registry.RootKey(), "Software\\KVX"));
    btkRegistryKey child;
    // This makes two levels, but CountSubKeys sees direct children only: B and A give 2, and C is
    // not counted.
    ASSERT_TRUE(child.Create(key, "B\\C"));
    ASSERT_TRUE(child.Create(key, "A"));
    ASSERT_TRUE(key.SetString("S", btkString("text")));
    const uint8_t bytes[] = {1, 2, 3};
    ASSERT_TRUE(key.Node()->SetValue("Bin", bytes, 3, BTK_REG_TYPE_BINARY));
    // The five bytes are a, zero, b, zero and the terminator that the literal adds.
    ASSERT_TRUE(key.Node()->SetValue("Multi", "a\0b\0", 5, PLAT_REG_MULTI_SZ));
    int32_t count = 0;
    ASSERT_TRUE(key.Node()->CountSubKeys(&count));
    EXPECT_EQ(count, 2);
    ASSERT_TRUE(key.Node()->CountValues(&count));
    EXPECT_EQ(count, 3);

    btkRegistryDataMap* values = key.Node()->ListValues();
    ASSERT_EQ(values->Count(), 3);
    struct Want {
        const char* name;
        int32_t type;
        std::string data;
    };
    // Lengths are given explicitly because the data contains zeros: "text" with length 5 includes
    // the terminator that SetString stores. A multi-string comes back as the type OTHER.
    const Want wants[] = {{"Bin", BTK_REG_TYPE_BINARY, std::string("\1\2\3", 3)},
                          {"Multi", BTK_REG_TYPE_OTHER, std::string("a\0b\0", 5)},
                          {"S", BTK_REG_TYPE_STRING, std::string("text", 5)}};
    for (const Want& w : wants) {
        btkRegistryData** data = values->Find(btkString(w.name));
        ASSERT_NE(data, nullptr) << w.name;
        EXPECT_EQ((*data)->type, w.type) << w.name;
        EXPECT_EQ(std::string(reinterpret_cast<char*>((*data)->data), (*data)->size), w.data) << w.name;
    }
    delete values;

    // Deleting is not recursive: B still holds C and is refused, while A has no sub-keys and goes
    // even though child was last opened on it.
    EXPECT_FALSE(key.Node()->DeleteSubKey("B")) << "it has a sub-key";
    EXPECT_EQ(key.Node()->GetError(), BTK_REG_SYSTEM_FAILURE);
    EXPECT_TRUE(key.Node()->DeleteSubKey("A"));
}

// Keys inherit the mode their root was opened with: the hook sees full access below the read-write
// root and read access below the read-only one.
TEST_F(RegistryTest, AccessFollowsTheRegistryMode)
{
    btkRegistryKey software;
    ASSERT_TRUE(software.Create(m_registry.RootKey(), "Software"));
    btk_call_record hooks{};
    btk_call_record_set<BTK_CALL_RegOpenKeyExA>(&hooks, record_open);
    btk_calls_install_hooks(&hooks);
    btkRegistryKey writable;
    EXPECT_TRUE(writable.Open(m_registry.RootKey(), "Software"));
    EXPECT_EQ(s_seen_access, PLAT_KEY_ALL_ACCESS);
    btkUserRegistry read_only;
    ASSERT_TRUE(read_only.OpenRootDefault(BTK_REG_READ_ONLY));
    btkRegistryKey reading;
    EXPECT_TRUE(reading.Open(read_only.RootKey(), "Software"));
    EXPECT_EQ(s_seen_access, PLAT_KEY_READ);
    // Taken out while the local record still exists, and before the write below, which has to fail
    // through the ordinary calls.
    btk_calls_remove_hooks();
    EXPECT_FALSE(reading.SetString("x", btkString("y")));
    EXPECT_EQ(reading.GetError(), BTK_REG_SYSTEM_FAILURE);
    EXPECT_EQ(reading.Node()->GetLastStatus(), 5);
}

TEST_F(RegistryTest, CloseRootAfterAnyKeyWasOpened)
{
    btkUserRegistry registry;
    ASSERT_TRUE(registry.OpenRootDefault(BTK_REG_READ_WRITE));
    EXPECT_TRUE(registry.CloseRoot()) << "no key was opened";
    ASSERT_TRUE(registry.OpenRootDefault(BTK_REG_READ_WRITE));
    {
        // The key object is gone before CloseRoot is called, yet the call still reports opened
        // keys: one key opened since the root was opened is enough.
        btkRegistryKey key;
        ASSERT_TRUE(key.Create(registry.RootKey(), "KVX"));
    }
    EXPECT_FALSE(registry.CloseRoot());
    EXPECT_EQ(registry.GetError(), BTK_REG_KEYS_STILL_OPENED);
    EXPECT_EQ(registry.RootKey().Node(), nullptr) << "the root is released all the same";
}

TEST_F(RegistryTest, TwoProcessesWritingDifferentKeysLoseNeither)
{
    // Parent and child go on with the same opened registry and run the same loop, each on its own
    // key.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    const char* mine = pid == 0 ? "Software\\KVX\\Child" : "Software\\KVX\\Parent";
    bool ok = true;
    for (int i = 0; i < 20 && ok; ++i) {
        btkRegistryKey key;
        // Each turn opens the key again and writes a value with a new name, 0 to 19, so an update
        // overwritten by the other process shows as a count below 20.
        ok = key.Create(m_registry.RootKey(), mine) && key.SetString(btkString::FromInt(i).Text(), btkString("v"));
    }
    // Leaving through _exit keeps the child from running the fixture's destructors on the shared
    // directory and from going on with the parent's tests.
    if (pid == 0)
        _exit(ok ? 0 : 1);
    int status = 0;
    // The child is waited for before its or the parent's result is judged, so both have finished
    // writing when the values are counted.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char* name : {"Software\\KVX\\Child", "Software\\KVX\\Parent"}) {
        btkRegistryKey key;
        ASSERT_TRUE(key.Open(m_registry.RootKey(), name)) << name;
        int32_t count = 0;
        ASSERT_TRUE(key.Node()->CountValues(&count));
        EXPECT_EQ(count, 20) << name;
    }
}
