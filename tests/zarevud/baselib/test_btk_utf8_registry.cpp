/*
 * Checks that the byte-string registry calls take and return UTF-8 while the values are stored as
 * UTF-16. The fixture points the registry at a scratch directory, creates one key there and closes
 * it after the test; the tests write through that key and read back through the same calls or the
 * wide ones. Sizes are the main concern, since a text has different lengths in the two encodings
 * and callers must be told the UTF-8 one.
 */
#include "zarevud/baselib/btk_utf8_win32.h"

#include "tests/support/scratch_dir.h"
#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_registry.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// "café €": 8 bytes of UTF-8, 6 UTF-16 units.
const std::string kText = "caf\xC3\xA9 \xE2\x82\xAC";
// Two characters that take six bytes in UTF-8 but only two units in UTF-16, so a limit checked in
// the wrong encoding shows up.
const std::string kKeyName = "\xE4\xB8\xAD\xE6\x96\x87";
const char kRegistryBadUtf8[] = "bad-\xFF";

// A registry of its own in a scratch directory, and a key in it.
class Utf8Registry : public testing::Test {
protected:
    void SetUp() override
    {
        // Has to come before the key is created, or the key would not go into the scratch
        // directory.
        ASSERT_TRUE(plat_env_set("KVX_REGISTRY_DIR", m_dir.path().c_str()));
        ASSERT_EQ(btk_RegCreateKeyExA(PLAT_HKEY_CURRENT_USER, ("Software\\" + kKeyName).c_str(), 0, nullptr, 0,
                                      PLAT_KEY_ALL_ACCESS, nullptr, &m_key, nullptr),
                  0);
    }
    // Runs before the fixture's members are destroyed, so the key is closed while m_dir still
    // exists.
    void TearDown() override { EXPECT_EQ(btk_RegCloseKey(m_key), 0); }

    // Passes exactly data.size() bytes and adds no terminator; a caller that wants one stored puts
    // it into data. A null name means the key's default value.
    int32_t set_string(const char* name, uint32_t type, const std::string& data)
    {
        return btk_RegSetValueExA(m_key, name, 0, type, reinterpret_cast<const uint8_t*>(data.data()),
                                  static_cast<uint32_t>(data.size()));
    }

    ScratchDir m_dir;
    PlatHKey m_key = nullptr;
};

} // namespace

TEST_F(Utf8Registry, StringSizesAreUtf8Bytes)
{
    ASSERT_EQ(set_string("name", PLAT_REG_SZ, kText + '\0'), 0);
    uint32_t type = 0;
    uint32_t size = 0;
    // Without a data buffer the call only reports the type and the size needed, here 8 bytes of
    // text and a terminator.
    ASSERT_EQ(btk_RegQueryValueExA(m_key, "name", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, PLAT_REG_SZ);
    EXPECT_EQ(size, kText.size() + 1) << "larger than the 7 UTF-16 units";

    char buffer[32];
    // The filler makes a partial write visible: after the failed call the first byte must still be
    // '#'.
    std::memset(buffer, '#', sizeof buffer);
    uint32_t short_size = size - 1;
    plat_set_last_error(0);
    // With 8 bytes offered for 9, the call returns 234 and also sets the last error; short_size is
    // raised to the size needed, so a caller can allocate and try again.
    EXPECT_EQ(btk_RegQueryValueExA(m_key, "name", nullptr, nullptr, reinterpret_cast<uint8_t*>(buffer), &short_size),
              234);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MORE_DATA);
    EXPECT_EQ(short_size, size);
    EXPECT_EQ(buffer[0], '#');
    ASSERT_EQ(btk_RegQueryValueExA(m_key, "name", nullptr, nullptr, reinterpret_cast<uint8_t*>(buffer), &size), 0);
    EXPECT_EQ(buffer, kText);

    // Stored as UTF-16 with its terminator.
    uint32_t wide_size = 0;
    ASSERT_EQ(plat_reg_query_value_ex_w(m_key, u"name", nullptr, nullptr, nullptr, &wide_size), 0);
    // The wide call reports bytes as well: six units and the terminator, two bytes each.
    EXPECT_EQ(wide_size, 2u * 7u);
}

TEST_F(Utf8Registry, MultiStringsEndAtTheEmptyString)
{
    // The length is given because the text holds zero bytes, at which a plain literal would end.
    // The empty string after the second entry closes the list, so the eight bytes from "ignored"
    // on are not stored.
    ASSERT_EQ(set_string("list", PLAT_REG_MULTI_SZ, std::string("a\0\xC3\xA9\0\0ignored\0", 14)), 0);
    char16_t wide[16];
    uint32_t wide_size = sizeof wide;
    ASSERT_EQ(plat_reg_query_value_ex_w(m_key, u"list", nullptr, nullptr, reinterpret_cast<uint8_t*>(wide),
                                        &wide_size),
              0);
    // wide_size is in bytes, so half of it is the number of units: two letters, their terminators
    // and the closing one.
    EXPECT_EQ(std::u16string(wide, wide_size / 2), std::u16string(u"a\0\u00E9\0\0", 5));

    char buffer[16];
    uint32_t size = sizeof buffer;
    ASSERT_EQ(btk_RegQueryValueExA(m_key, "list", nullptr, nullptr, reinterpret_cast<uint8_t*>(buffer), &size), 0);
    EXPECT_EQ(std::string(buffer, size), std::string("a\0\xC3\xA9\0\0", 6));

    // Data without terminators still ends in two.
    ASSERT_EQ(set_string("bare", PLAT_REG_MULTI_SZ, "xy"), 0);
    size = sizeof buffer;
    ASSERT_EQ(btk_RegQueryValueExA(m_key, "bare", nullptr, nullptr, reinterpret_cast<uint8_t*>(buffer), &size), 0);
    EXPECT_EQ(std::string(buffer, size), std::string("xy\0\0", 4));
}

TEST_F(Utf8Registry, OtherTypesPassUnchanged)
{
    // The number contains bytes above 0x7F that are not valid UTF-8 in memory order on a
    // little-endian host, so treating it as text would change or refuse it.
    const uint32_t value = 0xC3A9;
    ASSERT_EQ(btk_RegSetValueExA(m_key, "number", 0, PLAT_REG_DWORD, reinterpret_cast<const uint8_t*>(&value), 4), 0);
    uint32_t read = 0;
    uint32_t size = sizeof read;
    uint32_t type = 0;
    ASSERT_EQ(btk_RegQueryValueExA(m_key, "number", nullptr, &type, reinterpret_cast<uint8_t*>(&read), &size), 0);
    EXPECT_EQ(type, PLAT_REG_DWORD);
    EXPECT_EQ(read, value);
}

TEST_F(Utf8Registry, EnumeratedNamesAndDataInUtf8)
{
    // The value and the subkey below share one name, and each is the only one of its kind, so
    // index 0 finds it in both enumerations.
    ASSERT_EQ(set_string(kKeyName.c_str(), PLAT_REG_SZ, kText), 0);
    PlatHKey child = nullptr;
    ASSERT_EQ(btk_RegCreateKeyExA(m_key, kKeyName.c_str(), 0, nullptr, 0, PLAT_KEY_ALL_ACCESS, nullptr, &child,
                                  nullptr),
              0);
    EXPECT_EQ(btk_RegCloseKey(child), 0);

    char name[16];
    uint32_t name_size = sizeof name;
    uint32_t type = 0;
    char data[16];
    uint32_t data_size = sizeof data;
    ASSERT_EQ(btk_RegEnumValueA(m_key, 0, name, &name_size, nullptr, &type, reinterpret_cast<uint8_t*>(data),
                                &data_size),
              0);
    EXPECT_EQ(name, kKeyName);
    // The name's size comes back without the terminator, while the data's size includes it, even
    // though set_string passed none.
    EXPECT_EQ(name_size, kKeyName.size());
    EXPECT_EQ(type, PLAT_REG_SZ);
    EXPECT_EQ(data_size, kText.size() + 1);
    EXPECT_EQ(data, kText);

    // Two UTF-16 units fit, their six bytes do not.
    name_size = 3;
    EXPECT_EQ(btk_RegEnumValueA(m_key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), 234);
    EXPECT_EQ(name_size, kKeyName.size());

    name_size = sizeof name;
    ASSERT_EQ(btk_RegEnumKeyExA(m_key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(name, kKeyName);
    // Six bytes hold the name but not its terminator, so this is still too small.
    name_size = kKeyName.size();
    EXPECT_EQ(btk_RegEnumKeyExA(m_key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), 234);
    // The key has one subkey, so index 1 is past the end.
    EXPECT_EQ(btk_RegEnumKeyExA(m_key, 1, name, &name_size, nullptr, nullptr, nullptr, nullptr),
              static_cast<int32_t>(PLAT_ERROR_NO_MORE_ITEMS));

    uint32_t sub_keys = 0;
    uint32_t values = 0;
    char key_class[4];
    // A class buffer without a size pointer is refused, since the call could not know how much it
    // may write.
    EXPECT_EQ(btk_RegQueryInfoKeyA(m_key, key_class, nullptr, nullptr, &sub_keys, nullptr, nullptr, &values, nullptr,
                                   nullptr, nullptr, nullptr),
              static_cast<int32_t>(PLAT_ERROR_INVALID_PARAMETER));
    uint32_t class_size = sizeof key_class;
    ASSERT_EQ(btk_RegQueryInfoKeyA(m_key, key_class, &class_size, nullptr, &sub_keys, nullptr, nullptr, &values,
                                   nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(sub_keys, 1u);
    EXPECT_EQ(values, 1u);
    // The key was created with a null class, so the class text is empty.
    EXPECT_EQ(class_size, 0u);
}

TEST_F(Utf8Registry, NamesThatAreNotUtf8NeverReachTheDefaultValue)
{
    // A null name selects the default value. If a name that cannot be converted were passed on as
    // null or empty, the calls below would change or delete this value.
    ASSERT_EQ(set_string(nullptr, PLAT_REG_SZ, "default"), 0);
    const int32_t no_translation = static_cast<int32_t>(PLAT_ERROR_NO_UNICODE_TRANSLATION);
    EXPECT_EQ(set_string(kRegistryBadUtf8, PLAT_REG_SZ, "changed"), no_translation);
    EXPECT_EQ(btk_RegDeleteValueA(m_key, kRegistryBadUtf8), no_translation);
    uint32_t size = 0;
    EXPECT_EQ(btk_RegQueryValueExA(m_key, kRegistryBadUtf8, nullptr, nullptr, nullptr, &size), no_translation);
    // Here the name is good and the data is not; the call fails all the same.
    EXPECT_EQ(set_string("text", PLAT_REG_SZ, kRegistryBadUtf8), no_translation) << "string data is converted too";
    PlatHKey key = nullptr;
    EXPECT_EQ(btk_RegOpenKeyExA(m_key, kRegistryBadUtf8, 0, PLAT_KEY_READ, &key), no_translation);

    char buffer[16];
    size = sizeof buffer;
    // Reading the default value back shows that neither the write nor the delete above reached it.
    ASSERT_EQ(btk_RegQueryValueExA(m_key, nullptr, nullptr, nullptr, reinterpret_cast<uint8_t*>(buffer), &size), 0);
    EXPECT_STREQ(buffer, "default");
}
