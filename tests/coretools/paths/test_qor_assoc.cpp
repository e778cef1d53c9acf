/*
 * Tests three things over real storage: the registry read and write helpers, the registration of
 * numbered file extensions (".1", ".2" and so on) under the classes root, and the makers of
 * temporary names. A registry test first builds a Registry, which moves the store to a fresh
 * directory, then seeds values, calls the function and reads the keys back. The temporary-name
 * tests work in a scratch folder of their own and count its entries to see what was left on disk.
 */
#include "coretools/paths/qor_assoc.h"

#include "coretools/files/dka_component.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/dka_types.h"
#include "platform/plat_env.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The registry saves its whole file, with fsync, on every write, and the
// version tests make about two thousand writes: their folder is in memory
// where the host has such a file system, so that they wait on no disk.
const char* memory_backed_base()
{
    // The path must exist, be a directory and be writable; failing one of these, TMPDIR is used,
    // which gives null when it is not set.
    struct stat status {};
    if (stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return std::getenv("TMPDIR");
}

// Points the registry at a fresh directory for one test.
struct Registry {
    // Built before the constructor body runs, which needs its path for both variables.
    ScratchDir dir{memory_backed_base()};
    Registry()
    {
        plat_env_set("KVX_REGISTRY_DIR", dir.path().c_str());
        plat_env_set("KVX_REGISTRY_MACHINE_DIR", (dir.path() + "/machine").c_str());
        // Registration state is kept in the process, so it is cleared once the variables name the
        // new directory. The variables are not put back afterwards, so each registry test makes
        // its own Registry.
        register_file_versions_reset();
    }
};

// The size passed on counts the terminating null. A failed ASSERT here leaves only this helper;
// the calling test goes on.
void set_string(const char* subkey, const char* name, const char* text)
{
    ASSERT_EQ(registry_write_string(PLAT_HKEY_CURRENT_USER, subkey, name, static_cast<int32_t>(std::strlen(text)) + 1,
                                    text),
              1);
}

// The extension keys of the classes root (".N").
std::vector<std::string> extension_keys()
{
    std::vector<std::string> keys;
    char name[64];
    for (uint32_t index = 0;; ++index) {
        // Passed by address, so it is set to the full buffer size again for each key.
        uint32_t size = sizeof name;
        if (plat_reg_enum_key_ex_a(PLAT_HKEY_CLASSES_ROOT, index, name, &size, nullptr, nullptr, nullptr, nullptr) != 0)
            break;
        // Other keys of the root, such as "orvoFile", have no leading dot and are left out, so
        // that the size of the list counts extensions alone.
        if (name[0] == '.')
            keys.emplace_back(name);
    }
    return keys;
}

bool has_key(const std::vector<std::string>& keys, const char* key)
{
    for (const std::string& k : keys)
        if (k == key)
            return true;
    return false;
}

// Names with a leading dot are skipped, which drops "." and ".." and hidden files too, so an empty
// folder gives an empty list.
std::vector<std::string> entries(const std::string& folder)
{
    std::vector<std::string> out;
    DIR* listing = opendir(folder.c_str());
    while (struct dirent* entry = readdir(listing))
        if (entry->d_name[0] != '.')
            out.emplace_back(entry->d_name);
    closedir(listing);
    return out;
}

} // namespace

TEST(QorRegistryHelpers, ValuesReadAndWritten)
{
    Registry registry;
    // Starts with text in it, so that the empty string after the failed read shows that the helper
    // cleared the buffer.
    char text[32] = "junk";
    EXPECT_EQ(registry_read_value(PLAT_HKEY_CURRENT_USER, "Software\\X", "missing", sizeof text, text), 0);
    EXPECT_STREQ(text, "");
    set_string("Software\\X", "name", "value");
    EXPECT_EQ(registry_read_value(PLAT_HKEY_CURRENT_USER, "Software\\X", "name", sizeof text, text), 1);
    EXPECT_STREQ(text, "value");
    set_string("Software\\X", "empty", "");
    // A stored empty string gives the same result as a missing value: 0.
    EXPECT_EQ(registry_read_value(PLAT_HKEY_CURRENT_USER, "Software\\X", "empty", sizeof text, text), 0);
    ASSERT_EQ(registry_write_dword(PLAT_HKEY_CURRENT_USER, "Software\\X", "count", 42), 1);
    uint32_t value = 0;
    EXPECT_EQ(registry_read_dword(PLAT_HKEY_CURRENT_USER, "Software\\X", "count", &value), 1);
    EXPECT_EQ(value, 42u);
    EXPECT_EQ(registry_read_dword(PLAT_HKEY_CURRENT_USER, "Software\\X", "name", &value), 0) << "not a number";
    EXPECT_EQ(registry_read_value(PLAT_HKEY_CURRENT_USER, "Software\\X", "count", sizeof text, text), 0)
        << "not a string";
}

TEST(QorFileVersions, NothingWithoutTheOpenCommand)
{
    Registry registry;
    // Only the icon is set. Without "orvomsg" the call must return 0 and leave neither an
    // extension nor the "orvoFile" key behind.
    set_string("Software\\KVX", "kvxicon", "icon.ico");
    EXPECT_EQ(register_file_versions(5), 0);
    EXPECT_TRUE(extension_keys().empty());
    PlatHKey unused = nullptr;
    EXPECT_NE(plat_reg_open_key_ex_a(PLAT_HKEY_CLASSES_ROOT, "orvoFile", 0, PLAT_KEY_READ, &unused), 0);
}

TEST(QorFileVersions, ExtensionsUpToTheHighestSkippingOthersOwn)
{
    Registry registry;
    set_string("Software\\KVX", "orvomsg", "orvo.exe \"%1\"");
    set_string("Software\\KVX", "kvxicon", "orvo.ico");
    // The null name writes the key's default value; 9 is the eight letters of "otherApp" and the
    // terminator.
    ASSERT_EQ(registry_write_string(PLAT_HKEY_CLASSES_ROOT, ".7", nullptr, 9, "otherApp"), 1);
    EXPECT_EQ(register_file_versions(400), 400);
    const std::vector<std::string> keys = extension_keys();
    // 400 versions less the three skipped ones make 397. ".7" is among them, as its key was there
    // before.
    EXPECT_EQ(keys.size(), 397u);
    for (const char* skipped : {".123", ".323", ".386"})
        EXPECT_FALSE(has_key(keys, skipped)) << skipped;
    EXPECT_TRUE(has_key(keys, ".1"));
    EXPECT_TRUE(has_key(keys, ".400"));
    char text[64];
    EXPECT_EQ(registry_read_value(PLAT_HKEY_CLASSES_ROOT, ".7", nullptr, sizeof text, text), 1);
    EXPECT_STREQ(text, "otherApp") << "an existing extension keeps its value";
    EXPECT_EQ(registry_read_value(PLAT_HKEY_CLASSES_ROOT, ".8", nullptr, sizeof text, text), 1);
    EXPECT_STREQ(text, "orvoFile");
    EXPECT_EQ(registry_read_value(PLAT_HKEY_CLASSES_ROOT, "orvoFile\\shell\\Open\\command", nullptr, sizeof text, text),
              1);
    EXPECT_STREQ(text, "orvo.exe \"%1\"");
    uint32_t stored = 0;
    EXPECT_EQ(registry_read_dword(PLAT_HKEY_CURRENT_USER, "Software\\KVX", "orvoFileVers", &stored), 1);
    EXPECT_EQ(stored, 400u);
}

TEST(QorFileVersions, FromTheStoredCount)
{
    Registry registry;
    set_string("Software\\KVX", "orvomsg", "orvo.exe");
    set_string("Software\\KVX", "kvxicon", "orvo.ico");
    ASSERT_EQ(registry_write_dword(PLAT_HKEY_CURRENT_USER, "Software\\KVX", "orvoFileVers", 10), 1);
    // The stored count is 10, so 5 adds nothing and returns 0, while 12 adds just ".11" and ".12".
    // Two keys in all show that ".1" to ".10" are not written again.
    EXPECT_EQ(register_file_versions(5), 0);
    EXPECT_EQ(register_file_versions(12), 12);
    const std::vector<std::string> keys = extension_keys();
    EXPECT_EQ(keys.size(), 2u);
    EXPECT_TRUE(has_key(keys, ".11"));
    EXPECT_TRUE(has_key(keys, ".12"));
    uint32_t stored = 0;
    EXPECT_EQ(registry_read_dword(PLAT_HKEY_CURRENT_USER, "Software\\KVX", "orvoFileVers", &stored), 1);
    EXPECT_EQ(stored, 12u);
    // Near the cap (each version is a key written through to the disk).
    ASSERT_EQ(registry_write_dword(PLAT_HKEY_CURRENT_USER, "Software\\KVX", "orvoFileVers", 996), 1);
    // Comes after the count is set to 996, so that the next call starts from that number and not
    // from what the call with 12 left in the process.
    register_file_versions_reset();
    EXPECT_EQ(register_file_versions(1200), 999) << "versions of 1,000 and above are never registered";
    const std::vector<std::string> near_cap = extension_keys();
    EXPECT_TRUE(has_key(near_cap, ".999"));
    EXPECT_FALSE(has_key(near_cap, ".1000"));
    EXPECT_EQ(near_cap.size(), 5u) << ".11, .12 and .997 to .999";
}

TEST(QorTempNames, ReservedPlainNames)
{
    ScratchDir dir;
    const char* tmp_before = std::getenv("TMP");
    // The placeholder lets an unset TMP be compared as text, and keeps unset apart from empty.
    const std::string tmp_text = tmp_before != nullptr ? tmp_before : "<unset>";
    char name[1040];
    ASSERT_EQ(qor_make_temp_name(dir.path().c_str(), "Pre", ".txt", name), 1);
    const std::string made = name;
    const std::string base = made.substr(made.find_last_of('/') + 1);
    EXPECT_EQ(base.compare(0, 3, "Pre"), 0) << base << ": the prefix as given";
    EXPECT_EQ(base.substr(base.size() - 4), ".txt");
    // Checks what lies between the three letters of the prefix and the four characters of ".txt".
    for (size_t i = 3; i < base.size() - 4; ++i)
        EXPECT_TRUE((base[i] >= 'a' && base[i] <= 'z') || (base[i] >= '0' && base[i] <= '9') || base[i] == '_' ||
                    base[i] == '-')
            << base;
    struct stat status {};
    ASSERT_EQ(stat(name, &status), 0) << "the name is reserved";
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(entries(dir.path()).size(), 1u) << "the unused candidate is gone";

    // Kind 1 reserves a directory in place of a file; prefix and extension may both be null.
    ASSERT_EQ(qor_make_temp_name_kind(dir.path().c_str(), nullptr, nullptr, 1, name), 1);
    ASSERT_EQ(stat(name, &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(entries(dir.path()).size(), 2u);
    const char* tmp_after = std::getenv("TMP");
    EXPECT_EQ(tmp_after != nullptr ? std::string(tmp_after) : "<unset>", tmp_text) << "TMP is never swapped";
    // Without an output buffer, or in a folder that does not exist, the result is 0.
    EXPECT_EQ(qor_make_temp_name(dir.path().c_str(), nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(qor_make_temp_name((dir / "missing").c_str(), nullptr, nullptr, name), 0);
}

TEST(QorTempNames, FileObjectsGetTemporaryNamesOfTheirType)
{
    ScratchDir dir;
    // "seed.txt" is never created; only its folder and type matter. The single entry counted after
    // the first call is therefore the reserved file itself.
    dka* object = dka_new_file_from_path((dir / "seed.txt").c_str());
    ASSERT_NE(object, nullptr);
    dka_set_keep_case(object, 1);
    const int32_t type = object->obj_type;
    ASSERT_EQ(dka_make_temp_name(object, type), DKA_OK);
    char16_t name[DKA_NAME_MAX] = {};
    ASSERT_EQ(dka_get_full_name(object, name), DKA_OK);
    const std::u16string made(name);
    // Widens byte by byte, which is right only while the scratch path is plain ASCII.
    const std::u16string folder(dir.path().begin(), dir.path().end());
    EXPECT_EQ(made.compare(0, folder.size(), folder), 0) << "in the object's own folder";
    EXPECT_EQ(made.substr(made.size() - 4), u".txt");
    EXPECT_EQ(object->obj_type, type);
    EXPECT_EQ(entries(dir.path()).size(), 1u);
    // Asking for the directory type changes the object's type and puts a second entry beside the
    // first file.
    ASSERT_EQ(dka_make_temp_name(object, DKA_TYPE_DIR), DKA_OK);
    EXPECT_EQ(dka_is_dir(object), 1);
    EXPECT_EQ(entries(dir.path()).size(), 2u);
    dka_free_qor_file(&object);
}
