/*
 * Checks a Windows-style registry kept in .reg text files, one per root key, below a directory
 * named by environment variables. Each test first builds a RegistryDir, which points the registry
 * at a fresh directory, and then goes through the public calls, often reading the saved file as
 * well. Changes are expected in the file as soon as a call returns. Tests of what survives a save
 * build a ReloadedCopy, which moves the registry to a copy of the file so that it is parsed again.
 * Results are compared with plain Windows error numbers, 0 being success.
 */
#include "platform/plat_registry.h"

#include "platform/plat_env.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Points the registry at a fresh directory for one test.
class RegistryDir {
public:
    // The machine directory is only named here and not created, so a test that wants that layer
    // makes it itself. The variables are not put back on destruction: the RegistryDir built last
    // decides where the registry lives, and ReloadedCopy relies on this.
    RegistryDir()
    {
        plat_env_set("KVX_REGISTRY_DIR", m_dir.path().c_str());
        plat_env_set("KVX_REGISTRY_MACHINE_DIR", (m_dir.path() + "/machine").c_str());
    }
    [[nodiscard]] std::string file(const char* name) const { return m_dir / name; }
    [[nodiscard]] const std::string& path() const { return m_dir.path(); }

private:
    ScratchDir m_dir;
};

// A failure is reported but does not stop the test, and the caller then gets null. The caller
// closes the key.
PlatHKey create(PlatHKey parent, const char* name, uint32_t access = PLAT_KEY_ALL_ACCESS)
{
    PlatHKey key = nullptr;
    EXPECT_EQ(plat_reg_create_key_ex_a(parent, name, 0, nullptr, 0, access, nullptr, &key, nullptr), 0) << name;
    return key;
}

// Returns exactly the stored bytes, including any terminator: "default" comes back as eight bytes.
// Callers therefore compare with a counted string such as std::string("default", 8). A value
// longer than the buffer also ends as "<error>".
std::string query_text(PlatHKey key, const char* name)
{
    char buffer[256] = {};
    uint32_t size = sizeof buffer;
    uint32_t type = 0;
    if (plat_reg_query_value_ex_a(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(buffer), &size) != 0)
        return "<error>";
    return std::string(buffer, size);
}

// A wrong type or a failed read is reported as a test failure, so some callers use it just for
// that check and drop the result.
uint32_t query_dword(PlatHKey key, const char* name)
{
    uint32_t value = 0, size = sizeof value, type = 0;
    EXPECT_EQ(plat_reg_query_value_ex_a(key, name, nullptr, &type, reinterpret_cast<uint8_t*>(&value), &size), 0);
    EXPECT_EQ(type, PLAT_REG_DWORD);
    return value;
}

// Holds seven values that parse, one line that does not, and a section of another root. Blob
// continues over a line end, and the hex(7) and hex(2) data is UTF-16 with the low byte first:
// 61,00,00,00 is "a" and its terminator.
const char* const FIXTURE = "Windows Registry Editor Version 5.00\n"
                            "\n"
                            "[HKEY_CURRENT_USER\\Software\\KVX]\n"
                            "@=\"default\"\n"
                            "\"Path\"=\"C:\\\\dir \\\"q\\\"\"\n"
                            "\"Count\"=dword:0000002a\n"
                            "\"Blob\"=hex:01,02,\\\n"
                            "  ff\n"
                            "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n"
                            "\"Expand\"=hex(2):25,00,58,00,25,00,00,00\n"
                            "\"Big\"=hex(b):01,00,00,00,02,00,00,00\n"
                            "bad line\n"
                            "\n"
                            "[HKEY_LOCAL_MACHINE\\Other]\n"
                            "\"Skipped\"=\"x\"\n";

}  // namespace

TEST(PlatRegistry, MissingStoreIsAnEmptyRegistry)
{
    RegistryDir dir;
    PlatHKey key = nullptr;
    EXPECT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Software", 0, PLAT_KEY_READ, &key), 2);
    EXPECT_EQ(key, nullptr);
    char name[32];
    uint32_t size = sizeof name;
    // 259 is the answer for an index past the last entry, here already the first one.
    EXPECT_EQ(plat_reg_enum_key_ex_a(PLAT_HKEY_CURRENT_USER, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
              259);
    EXPECT_EQ(access(dir.file("current_user.reg").c_str(), F_OK), -1) << "reading made no file";
}

TEST(PlatRegistry, ExportFileIsReadAndWrittenBack)
{
    RegistryDir dir;
    // The file has to be in place before the first registry call, which is what loads it.
    ASSERT_TRUE(write_file(dir.file("current_user.reg"), FIXTURE));
    PlatHKey key = nullptr;
    // Names match without regard to case: the file spells this key Software\KVX.
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "software\\kvx", 0, PLAT_KEY_ALL_ACCESS, &key), 0);
    // Each pass reads the values; the second after a write has saved the
    // file again, so the written text must read back the same.
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(query_text(key, nullptr), std::string("default", 8));
        EXPECT_EQ(query_text(key, "PATH"), std::string("C:\\dir \"q\"", 11));
        EXPECT_EQ(query_dword(key, "Count"), 42u);
        EXPECT_EQ(query_text(key, "Blob"), std::string("\x01\x02\xff", 3));
        // The ten bytes in the file are the five UTF-16 units a, 0, b, 0, 0. The narrow call
        // converts them, so five bytes come back.
        EXPECT_EQ(query_text(key, "Multi"), std::string("a\0b\0\0", 5));
        EXPECT_EQ(query_text(key, "Expand"), std::string("%X%", 4));
        EXPECT_EQ(query_text(key, "Big"), std::string("\x01\0\0\0\x02\0\0\0", 8));
        uint32_t values = 0;
        EXPECT_EQ(plat_reg_query_info_key_a(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values,
                                            nullptr, nullptr, nullptr, nullptr),
                  0);
        // The first pass sees the seven values of the file. It then adds one at its end, so the
        // second pass sees eight.
        EXPECT_EQ(values, 7u + static_cast<uint32_t>(pass)) << "the line that does not parse is skipped";
        // The write makes the registry save its file. The second pass sets the same name again,
        // which replaces the value and adds none.
        EXPECT_EQ(plat_reg_set_value_ex_a(key, "Added", 0, PLAT_REG_DWORD,
                                          reinterpret_cast<const uint8_t*>("\x07\0\0\0"), 4),
                  0);
    }
    const std::string text = read_file(dir.file("current_user.reg"));
    EXPECT_EQ(text.rfind("Windows Registry Editor Version 5.00\n", 0), 0u);
    // Saving normalises the text: Blob, split over two lines in the fixture, must now stand on
    // one, and quotes and backslashes are escaped again.
    for (const char* line : {"[HKEY_CURRENT_USER\\Software\\KVX]\n", "@=\"default\"\n", "\"Count\"=dword:0000002a\n",
                             "\"Path\"=\"C:\\\\dir \\\"q\\\"\"\n", "\"Blob\"=hex:01,02,ff\n",
                             "\"Multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\n", "\"Big\"=hex(b):01,00,00,00,02,"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    EXPECT_EQ(text.find("HKEY_LOCAL_MACHINE"), std::string::npos) << "keys of the other root stay out";
    EXPECT_EQ(plat_reg_close_key(key), 0);
}

TEST(PlatRegistry, CreateOpenAndNames)
{
    RegistryDir dir;
    uint32_t disposition = 0;
    PlatHKey key = nullptr;
    // One call makes the whole path, including the parents that do not exist yet. The disposition
    // speaks of the last key.
    ASSERT_EQ(plat_reg_create_key_ex_a(PLAT_HKEY_CURRENT_USER, "Software\\KVX\\Orvo", 0, nullptr, 0,
                                       PLAT_KEY_ALL_ACCESS, nullptr, &key, &disposition),
              0);
    EXPECT_EQ(disposition, PLAT_REG_CREATED_NEW_KEY);
    PlatHKey again = nullptr;
    // The same path in another case must find the key just made and not add a second one.
    ASSERT_EQ(plat_reg_create_key_ex_a(PLAT_HKEY_CURRENT_USER, "SOFTWARE\\kvx\\orvo", 0, nullptr, 0, PLAT_KEY_READ,
                                       nullptr, &again, &disposition),
              0);
    EXPECT_EQ(disposition, PLAT_REG_OPENED_EXISTING_KEY);
    PlatHKey kvx = nullptr;
    // Doubled and trailing separators are tolerated, whereas a leading one is refused with 161
    // further down.
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "software\\\\KVX\\", 0, PLAT_KEY_READ, &kvx), 0);
    char name[8];
    uint32_t size = sizeof name;
    ASSERT_EQ(plat_reg_enum_key_ex_a(kvx, 0, name, &size, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_STREQ(name, "Orvo") << "the case it was made with";
    EXPECT_EQ(size, 4u);
    // "Orvo" needs five bytes with its terminator, so a size of 4 is one too small and gives 234.
    // On success the reported size leaves the terminator out, which is why it was 4 above.
    size = 4;
    EXPECT_EQ(plat_reg_enum_key_ex_a(kvx, 0, name, &size, nullptr, nullptr, nullptr, nullptr), 234);
    size = sizeof name;
    // The size is both input and output, so it is set again before each call.
    EXPECT_EQ(plat_reg_enum_key_ex_a(kvx, 1, name, &size, nullptr, nullptr, nullptr, nullptr), 259);

    PlatHKey unused = nullptr;
    EXPECT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "\\Software", 0, PLAT_KEY_READ, &unused), 161);
    // A handle value that the registry never gave out is refused with 6, and the output handle
    // stays null.
    EXPECT_EQ(plat_reg_open_key_ex_a(reinterpret_cast<PlatHKey>(uintptr_t{0x1234}), "x", 0, PLAT_KEY_READ, &unused),
              6);
    EXPECT_EQ(unused, nullptr);
    // A key opened for reading refuses writes and new sub-keys.
    EXPECT_EQ(plat_reg_set_value_ex_a(again, "v", 0, PLAT_REG_BINARY, nullptr, 0), 5);
    EXPECT_EQ(plat_reg_create_key_ex_a(again, "Sub", 0, nullptr, 0, PLAT_KEY_ALL_ACCESS, nullptr, &unused, nullptr),
              5);
    for (PlatHKey k : {key, again, kvx})
        EXPECT_EQ(plat_reg_close_key(k), 0);
}

TEST(PlatRegistry, ValueSizesAndForms)
{
    RegistryDir dir;
    PlatHKey key = create(PLAT_HKEY_CURRENT_USER, "Software\\KVX");
    const char text[] = "\xC3\xA9t\xC3\xA9";  // three characters, five bytes
    // The size passed includes the terminator, so six bytes are stored.
    ASSERT_EQ(plat_reg_set_value_ex_a(key, "Name", 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(text),
                                      sizeof text),
              0);
    uint32_t size = 0, type = 0;
    // A null buffer with a size asks only for the size and type.
    EXPECT_EQ(plat_reg_query_value_ex_a(key, "Name", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, PLAT_REG_SZ);
    EXPECT_EQ(plat_reg_query_value_ex_w(key, u"name", nullptr, nullptr, nullptr, &size), 0);
    // The size follows the form of the call: three characters and a terminator are four units, or
    // eight bytes, though the value was set through the narrow call.
    EXPECT_EQ(size, 8u) << "UTF-16 with its terminator";
    uint8_t small[5];
    size = sizeof small;
    // Five bytes are one too few. The call fails with 234 but still reports the six it needs, so a
    // caller can retry with a larger buffer.
    EXPECT_EQ(plat_reg_query_value_ex_a(key, "Name", nullptr, nullptr, small, &size), 234);
    EXPECT_EQ(size, 6u);
    // A buffer without a size is refused with 87, since its length would be unknown.
    EXPECT_EQ(plat_reg_query_value_ex_a(key, "Name", nullptr, nullptr, small, nullptr), 87);
    EXPECT_EQ(plat_reg_query_value_ex_a(key, "Missing", nullptr, nullptr, nullptr, &size), 2);
    EXPECT_EQ(plat_reg_delete_value_a(key, "Missing"), 2);

    // A string stored without its terminator comes back within its size.
    const char16_t bare[] = u"ab";
    // Four bytes are the two letters alone. The result below is two bytes long, so no terminator
    // is added on the way.
    ASSERT_EQ(plat_reg_set_value_ex_w(key, u"Bare", 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>(bare), 4), 0);
    EXPECT_EQ(query_text(key, "Bare"), "ab");

    char name[16];
    uint32_t name_size = sizeof name;
    uint8_t data[16];
    size = sizeof data;
    ASSERT_EQ(plat_reg_enum_value_a(key, 0, name, &name_size, nullptr, &type, data, &size), 0);
    EXPECT_STREQ(name, "Name") << "values in the order they were made";
    EXPECT_EQ(size, 6u);
    uint32_t longest_name = 0, longest_data = 0;
    EXPECT_EQ(plat_reg_query_info_key_w(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        &longest_name, &longest_data, nullptr, nullptr),
              0);
    // The name length counts characters without the terminator, four for both "Name" and "Bare".
    // The data length is in bytes and belongs to "Name", whose four units make eight.
    EXPECT_EQ(longest_name, 4u);
    EXPECT_EQ(longest_data, 8u);
    EXPECT_EQ(plat_reg_delete_value_a(key, "name"), 0);
    EXPECT_EQ(plat_reg_query_value_ex_a(key, "Name", nullptr, nullptr, nullptr, &size), 2);
    EXPECT_EQ(plat_reg_close_key(key), 0);
}

TEST(PlatRegistry, DeletingKeys)
{
    RegistryDir dir;
    // This handle stays open while its key is deleted below, so the test can see what becomes of
    // it.
    PlatHKey key = create(PLAT_HKEY_CURRENT_USER, "Software\\KVX\\Orvo");
    EXPECT_EQ(plat_reg_delete_key_a(PLAT_HKEY_CURRENT_USER, "Software\\KVX"), 5) << "it has a sub-key";
    EXPECT_EQ(plat_reg_delete_key_a(PLAT_HKEY_CURRENT_USER, "Software\\KVX\\Missing"), 2);
    EXPECT_EQ(plat_reg_delete_key_a(PLAT_HKEY_CURRENT_USER, ""), 5) << "a root stays";
    EXPECT_EQ(plat_reg_delete_key_a(PLAT_HKEY_CURRENT_USER, nullptr), 87);
    // An open handle does not prevent the deletion.
    EXPECT_EQ(plat_reg_delete_key_a(PLAT_HKEY_CURRENT_USER, "software\\kvx\\orvo"), 0);
    // The handle outlives its key: using it gives 1018, yet it must still be closed. The first
    // close succeeds and a second one gets 6, as for any handle that is not open.
    EXPECT_EQ(plat_reg_set_value_ex_a(key, "v", 0, PLAT_REG_BINARY, nullptr, 0), 1018);
    EXPECT_EQ(plat_reg_close_key(key), 0);
    EXPECT_EQ(plat_reg_close_key(key), 6);
    // With its last sub-key gone, the key that was refused above can be deleted.
    EXPECT_EQ(plat_reg_delete_key_a(PLAT_HKEY_CURRENT_USER, "Software\\KVX"), 0);
}

TEST(PlatRegistry, ThirtyTwoBitViewOfMachineSoftware)
{
    RegistryDir dir;
    // The 32-bit flag places the key below SOFTWARE\Wow6432Node, so the plain path does not find
    // it and the full path does.
    PlatHKey key = create(PLAT_HKEY_LOCAL_MACHINE, "SOFTWARE\\KVX", PLAT_KEY_ALL_ACCESS | PLAT_KEY_WOW64_32KEY);
    PlatHKey found = nullptr;
    EXPECT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, "SOFTWARE\\KVX", 0, PLAT_KEY_READ, &found), 2);
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, "SOFTWARE\\Wow6432Node\\KVX", 0, PLAT_KEY_READ, &found),
              0);
    EXPECT_EQ(plat_reg_close_key(found), 0);
    // With the flag the short path leads there again, and "Software" in another case is redirected
    // just the same.
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, "Software\\KVX", 0,
                                     PLAT_KEY_READ | PLAT_KEY_WOW64_32KEY, &found),
              0);
    EXPECT_EQ(plat_reg_close_key(found), 0);
    // The user's keys are shared by both views.
    PlatHKey user = create(PLAT_HKEY_CURRENT_USER, "Software\\KVX", PLAT_KEY_ALL_ACCESS | PLAT_KEY_WOW64_32KEY);
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Software\\KVX", 0, PLAT_KEY_READ, &found), 0);
    for (PlatHKey k : {key, user, found})
        EXPECT_EQ(plat_reg_close_key(k), 0);
}

TEST(PlatRegistry, ProcessorKeysDescribeTheHost)
{
    RegistryDir dir;
    // The expected values come from the same host the registry describes, so the test fits
    // machines with different processors.
    const std::string cpuinfo = read_file("/proc/cpuinfo");
    if (cpuinfo.empty())
        GTEST_SKIP() << "the host has no /proc/cpuinfo";
    uint32_t processors = 0;
    std::string vendor;
    // Only a "processor" at the start of a line counts, as the word may also occur inside other
    // text such as a model name. The step of 9 is the length of the word, so the search moves past
    // each match.
    for (size_t at = 0; (at = cpuinfo.find("processor", at)) != std::string::npos; at += 9) {
        if (at == 0 || cpuinfo[at - 1] == '\n')
            ++processors;
    }
    const size_t vendor_at = cpuinfo.find("vendor_id");
    // Some processors list no vendor_id. The vendor then stays empty and its comparison is
    // skipped.
    if (vendor_at != std::string::npos) {
        const size_t start = cpuinfo.find(": ", vendor_at) + 2;
        vendor = cpuinfo.substr(start, cpuinfo.find('\n', start) - start);
    }
    PlatHKey key = nullptr;
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor", 0,
                                     PLAT_KEY_READ, &key),
              0);
    uint32_t sub_keys = 0;
    EXPECT_EQ(plat_reg_query_info_key_a(key, nullptr, nullptr, nullptr, &sub_keys, nullptr, nullptr, nullptr,
                                        nullptr, nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(sub_keys, processors);
    PlatHKey first = nullptr;
    ASSERT_EQ(plat_reg_open_key_ex_a(key, "0", 0, PLAT_KEY_READ, &first), 0);
    if (!vendor.empty()) {
        // The registry text carries its terminator, so one is added to the expected vendor.
        EXPECT_EQ(query_text(first, "VendorIdentifier"), vendor + '\0');
    }
    EXPECT_NE(query_text(first, "Identifier").find(" Family "), std::string::npos);
    EXPECT_NE(query_text(first, "ProcessorNameString"), "<error>");
    // Called for its own checks that the value exists and is a DWORD. The speed itself varies and
    // is not compared.
    query_dword(first, "~MHz");
    // The synthesised keys refuse changes.
    EXPECT_EQ(plat_reg_set_value_ex_a(first, "x", 0, PLAT_REG_BINARY, nullptr, 0), 5);
    PlatHKey writable = nullptr;
    // Full access is already refused when the key is opened, so callers must ask for read access
    // here.
    EXPECT_EQ(plat_reg_open_key_ex_a(key, "0", 0, PLAT_KEY_ALL_ACCESS, &writable), 5);
    EXPECT_EQ(plat_reg_delete_key_a(key, "0"), 5);
    EXPECT_EQ(plat_reg_close_key(first), 0);
    EXPECT_EQ(plat_reg_close_key(key), 0);
}

TEST(PlatRegistry, ReadOnlyMachineLayer)
{
    RegistryDir dir;
    // RegistryDir only names this directory, and the file can be written only once it exists.
    ASSERT_EQ(mkdir((dir.path() + "/machine").c_str(), 0700), 0);
    ASSERT_TRUE(write_file(dir.file("machine/local_machine.reg"),
                           "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\KVX]\n"
                           "\"Given\"=\"site\"\n"));
    PlatHKey key = nullptr;
    // Full access is granted although the key comes from the machine file, because new values may
    // be added on top of it.
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_LOCAL_MACHINE, "SOFTWARE\\KVX", 0, PLAT_KEY_ALL_ACCESS, &key), 0);
    EXPECT_EQ(query_text(key, "Given"), std::string("site", 5));
    // What the machine file supplies cannot be removed, neither a single value nor the key holding
    // it.
    EXPECT_EQ(plat_reg_delete_value_a(key, "Given"), 5);
    EXPECT_EQ(plat_reg_delete_key_a(PLAT_HKEY_LOCAL_MACHINE, "SOFTWARE\\KVX"), 5);
    const uint8_t mine[] = "mine";
    // The new value goes to the store in the user's own directory. The checks below find it there
    // and not in the machine file, while the open key shows both layers together.
    EXPECT_EQ(plat_reg_set_value_ex_a(key, "Own", 0, PLAT_REG_SZ, mine, sizeof mine), 0);
    EXPECT_EQ(query_text(key, "Own"), std::string("mine", 5));
    EXPECT_EQ(read_file(dir.file("machine/local_machine.reg")).find("Own"), std::string::npos);
    EXPECT_NE(read_file(dir.file("local_machine.reg")).find("\"Own\"=\"mine\""), std::string::npos);
    EXPECT_EQ(plat_reg_close_key(key), 0);
}

TEST(PlatRegistry, WritersInSeveralProcessesLoseNothing)
{
    RegistryDir dir;
    constexpr int CHILDREN = 4;
    constexpr int KEYS = 15;
    std::vector<pid_t> children;
    for (int c = 0; c < CHILDREN; ++c) {
        // The processes work on the same store file at the same time. Each makes its own 15 keys,
        // so a save that wrote back an old view of the file would lose keys of the others and be
        // noticed below.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int k = 0; k < KEYS; ++k) {
                char name[64];
                std::snprintf(name, sizeof name, "Software\\KVX\\P%d\\K%d", c, k);
                PlatHKey key = nullptr;
                // The value is written only if the key was made, so each round adds at most one
                // failure.
                if (plat_reg_create_key_ex_a(PLAT_HKEY_CURRENT_USER, name, 0, nullptr, 0, PLAT_KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr) != 0 ||
                    plat_reg_set_value_ex_a(key, "n", 0, PLAT_REG_DWORD, reinterpret_cast<const uint8_t*>(&k), 4) !=
                        0)
                    ++failures;
                plat_reg_close_key(key);
            }
            // The child must leave here: returning would run the rest of the test and the
            // destructors in a second process. At most 15 failures are possible, which fits an
            // exit status.
            _exit(failures);
        }
        children.push_back(pid);
    }
    // The children must have ended before the store is read, or keys still to come would look
    // lost.
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // The first condition also catches a child ended by a signal, which has no exit status of
        // its own.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int c = 0; c < CHILDREN; ++c) {
        for (int k = 0; k < KEYS; ++k) {
            char name[64];
            std::snprintf(name, sizeof name, "Software\\KVX\\P%d\\K%d", c, k);
            PlatHKey key = nullptr;
            // The parent has made no registry call in this directory until now, so what it finds
            // was saved by the children.
            ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, name, 0, PLAT_KEY_READ, &key), 0) << name;
            EXPECT_EQ(query_dword(key, "n"), static_cast<uint32_t>(k));
            plat_reg_close_key(key);
        }
    }
    // Saves leave only the store and its lock behind.
    DIR* listing = opendir(dir.path().c_str());
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        // Skips the entries "." and ".."; other names starting with a dot are passed over as well.
        if (entry->d_name[0] != '.')
            names.emplace_back(entry->d_name);
    }
    closedir(listing);
    // readdir gives no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"current_user.reg", "current_user.reg.lock"}));
}

namespace {

// The store's file of the current user as another registry directory reads
// it: the copy is loaded afresh, as a later process would.
class ReloadedCopy {
public:
    // By the time this body runs, the member has already pointed the registry at its own
    // directory. The source is read through its own path, which that does not affect. Build the
    // copy after the last write to the original, since later changes go to the copy.
    explicit ReloadedCopy(const RegistryDir& from)
    {
        EXPECT_TRUE(write_file(m_dir.file("current_user.reg"), read_file(from.file("current_user.reg"))));
    }

private:
    RegistryDir m_dir;
};

// The levels are joined by single separators: 3 gives k\k\k.
std::string deep_path(int levels)
{
    std::string path = "k";
    for (int i = 1; i < levels; ++i)
        path += "\\k";
    return path;
}

}  // namespace

TEST(PlatRegistry, ValuesOfTheRootKeyItselfAreSaved)
{
    RegistryDir dir;
    ASSERT_TRUE(write_file(dir.file("current_user.reg"),
                           "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER]\n\"a\"=\"b\"\n"));
    const uint8_t c[] = "c";
    // A root handle can be used directly, without opening it first.
    ASSERT_EQ(plat_reg_set_value_ex_a(PLAT_HKEY_CURRENT_USER, "set", 0, PLAT_REG_SZ, c, sizeof c), 0);
    PlatHKey sub = create(PLAT_HKEY_CURRENT_USER, "Software");
    ASSERT_EQ(plat_reg_set_value_ex_a(sub, "n", 0, PLAT_REG_SZ, c, sizeof c), 0);
    EXPECT_EQ(plat_reg_close_key(sub), 0);

    const std::string text = read_file(dir.file("current_user.reg"));
    // The search text spans the heading and both values, so it also checks that the value from the
    // file stays ahead of the new one.
    EXPECT_NE(text.find("[HKEY_CURRENT_USER]\n\"a\"=\"b\"\n\"set\"=\"c\"\n"), std::string::npos) << text;
    // From here on the root handle reads the copied file, so the values found have been through a
    // save and a load.
    ReloadedCopy copy(dir);
    EXPECT_EQ(query_text(PLAT_HKEY_CURRENT_USER, "a"), std::string("b", 2));
    EXPECT_EQ(query_text(PLAT_HKEY_CURRENT_USER, "set"), std::string("c", 2));
}

TEST(PlatRegistry, StringsThatAreNotUtf16KeepEveryUnit)
{
    RegistryDir dir;
    struct Case {
        const char16_t* name;
        std::u16string units;
    };
    // The first three hold surrogates without a partner, which have no valid UTF-8 form. The last
    // is a proper pair for comparison. Each includes its terminator in the stored units.
    const Case cases[] = {
        {u"lone high", {u'a', char16_t(0xD800), u'b', u'\0'}},
        {u"lone low", {char16_t(0xDC00), u'\0'}},
        {u"high at the end", {u'x', char16_t(0xDBFF), u'\0'}},
        {u"pair", {char16_t(0xD83D), char16_t(0xDE00), u'\0'}},
    };
    for (const Case& c : cases) {
        // The size is in bytes, two for each unit.
        ASSERT_EQ(plat_reg_set_value_ex_w(PLAT_HKEY_CURRENT_USER, c.name, 0, PLAT_REG_SZ,
                                          reinterpret_cast<const uint8_t*>(c.units.data()), c.units.size() * 2),
                  0);
    }
    const std::string text = read_file(dir.file("current_user.reg"));
    // Text that cannot be quoted is written as raw units, low byte first, with the string type in
    // brackets: 0x0061, 0xD800, 0x0062 and 0 become 61,00,00,d8,62,00,00,00.
    EXPECT_NE(text.find("\"lone high\"=hex(1):61,00,00,d8,62,00,00,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"pair\"=\""), std::string::npos) << "a valid pair stays a quoted text";
    ReloadedCopy copy(dir);
    for (const Case& c : cases) {
        char16_t buffer[16] = {};
        uint32_t size = sizeof buffer;
        uint32_t type = 0;
        ASSERT_EQ(plat_reg_query_value_ex_w(PLAT_HKEY_CURRENT_USER, c.name, nullptr, &type,
                                            reinterpret_cast<uint8_t*>(buffer), &size),
                  0);
        // The hex form is only a way of writing, so the value must still load as a string.
        EXPECT_EQ(type, PLAT_REG_SZ);
        // The size comes back in bytes, so half of it is the number of units, terminator included.
        EXPECT_EQ(std::u16string(buffer, size / 2), c.units);
    }
}

TEST(PlatRegistry, KeysAreAtMostFiveHundredTwelveLevelsDeep)
{
    RegistryDir dir;
    // Exactly at the limit, so this must still work, including a value in the deepest key.
    PlatHKey key = create(PLAT_HKEY_CURRENT_USER, deep_path(512).c_str());
    const uint8_t v[] = "v";
    ASSERT_EQ(plat_reg_set_value_ex_a(key, "at512", 0, PLAT_REG_SZ, v, sizeof v), 0);
    EXPECT_EQ(plat_reg_close_key(key), 0);
    PlatHKey deeper = nullptr;
    // One level more is refused with 87 and no handle is given out.
    EXPECT_EQ(plat_reg_create_key_ex_a(PLAT_HKEY_CURRENT_USER, deep_path(513).c_str(), 0, nullptr, 0,
                                       PLAT_KEY_ALL_ACCESS, nullptr, &deeper, nullptr),
              87);
    EXPECT_EQ(deeper, nullptr);

    ReloadedCopy copy(dir);
    // The limit for loading must not be lower than the one for creating, or a key that was saved
    // could not be read again.
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, deep_path(512).c_str(), 0, PLAT_KEY_READ, &key), 0);
    EXPECT_EQ(query_text(key, "at512"), std::string("v", 2));
    EXPECT_EQ(plat_reg_close_key(key), 0);
}

TEST(PlatRegistry, KeysTooDeepInAFileAreRefusedWithTheirLine)
{
    struct Case {
        int levels;
        bool loads;
    };
    // The limit itself, one past it, and a depth far beyond it.
    const Case cases[] = {{512, true}, {513, false}, {20000, false}};
    for (const Case& c : cases) {
        RegistryDir dir;
        std::string path = "HKEY_CURRENT_USER";
        for (int i = 0; i < c.levels; ++i)
            path += "\\k";
        ASSERT_TRUE(write_file(dir.file("current_user.reg"),
                               "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Kept]\n\"x\"=\"y\"\n\n[" +
                                   path + "]\n\"d\"=\"e\"\n"));
        // The file is loaded by the first registry call, so capturing has to start before it.
        testing::internal::CaptureStderr();
        PlatHKey key = nullptr;
        // For a refused path the test asks for the first 512 levels and expects 2. The heading is
        // therefore dropped as a whole, and no shortened chain of parents is left behind.
        EXPECT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, deep_path(c.levels > 512 ? 512 : c.levels).c_str(),
                                         0, PLAT_KEY_READ, &key),
                  c.loads ? 0 : 2)
            << c.levels;
        const std::string said = testing::internal::GetCapturedStderr();
        if (key != nullptr) {
            EXPECT_EQ(plat_reg_close_key(key), 0);
        }
        EXPECT_EQ(query_text(PLAT_HKEY_CURRENT_USER, "x"), "<error>") << "the root itself holds nothing";
        PlatHKey kept = nullptr;
        ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Kept", 0, PLAT_KEY_ALL_ACCESS, &kept), 0);
        EXPECT_EQ(query_text(kept, "x"), std::string("y", 2)) << "the rest of the file loads";
        if (c.loads) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("current_user.reg:6: registry key deeper than 512 levels refused"), std::string::npos)
                << said;
            // Saving writes the refused key nowhere and does not crash.
            const uint8_t z[] = "z";
            // A change to another key forces the whole store to be written again.
            EXPECT_EQ(plat_reg_set_value_ex_a(kept, "z", 0, PLAT_REG_SZ, z, sizeof z), 0);
            EXPECT_EQ(read_file(dir.file("current_user.reg")).find("\\k\\k"), std::string::npos);
        }
        EXPECT_EQ(plat_reg_close_key(kept), 0);
    }
}

TEST(PlatRegistry, NamesHoldingANulInAFileAreRefusedWithTheirLine)
{
    using namespace std::string_literals;
    struct Case {
        std::string lines;    // after the key "Kept" and its value
        const char* said;     // what the load reports
        const char* reached;  // a key the file names that still opens, or null
    };
    const Case cases[] = {
        {"[HKEY_CURRENT_USER\\A\0B]\n\"d\"=\"e\"\n"s, ":6: registry key whose name holds a NUL refused", nullptr},
        {"[HKEY_CURRENT_USER\\Top\\\0]\n\"d\"=\"e\"\n"s, ":6: registry key whose name holds a NUL refused", nullptr},
        {"[HKEY_CURRENT_USER\\Other]\n\"a\0b\"=\"e\"\n\"c\"=\"f\"\n"s,
         ":7: registry value whose name holds a NUL refused", "Other"},
    };
    for (const Case& c : cases) {
        RegistryDir dir;
        ASSERT_TRUE(write_file(dir.file("current_user.reg"),
                               "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Kept]\n\"x\"=\"y\"\n\n" +
                                   c.lines));
        // Starts before the first registry call, since that call loads the file and reports the
        // refused name.
        testing::internal::CaptureStderr();
        PlatHKey kept = nullptr;
        ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Kept", 0, PLAT_KEY_ALL_ACCESS, &kept), 0);
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(std::string("current_user.reg") + c.said), std::string::npos) << said;
        EXPECT_EQ(query_text(kept, "x"), std::string("y", 2)) << "the rest of the file loads";

        // Every key and value left is reachable by the name it is listed under.
        std::vector<std::string> keys;
        // Goes on until the call fails, which happens at the index past the last key.
        for (uint32_t index = 0;; ++index) {
            char name[64];
            uint32_t size = sizeof name;
            if (plat_reg_enum_key_ex_a(PLAT_HKEY_CURRENT_USER, index, name, &size, nullptr, nullptr, nullptr,
                                       nullptr) != 0)
                break;
            // A NUL inside a name would make strlen stop short of the reported size.
            EXPECT_EQ(std::strlen(name), size);
            keys.emplace_back(name, size);
        }
        // "Kept" and, in the last row, "Other". A single key in the first two rows shows that
        // nothing of the refused path remains.
        EXPECT_EQ(keys.size(), c.reached ? 2u : 1u);
        if (c.reached) {
            PlatHKey other = nullptr;
            ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, c.reached, 0, PLAT_KEY_READ, &other), 0);
            char name[64];
            uint32_t size = sizeof name;
            ASSERT_EQ(plat_reg_enum_value_a(other, 0, name, &size, nullptr, nullptr, nullptr, nullptr), 0);
            EXPECT_EQ(std::string(name, size), "c");
            size = sizeof name;
            // Index 1 is already past the end, so "c" is the only value and the refused one takes
            // no place in the list.
            EXPECT_EQ(plat_reg_enum_value_a(other, 1, name, &size, nullptr, nullptr, nullptr, nullptr), 259);
            EXPECT_EQ(plat_reg_close_key(other), 0);
        }
        // A save writes the refused names nowhere.
        const uint8_t z[] = "z";
        EXPECT_EQ(plat_reg_set_value_ex_a(kept, "z", 0, PLAT_REG_SZ, z, sizeof z), 0);
        // The search covers the whole file, so a NUL carried over in any form would be found.
        EXPECT_EQ(read_file(dir.file("current_user.reg")).find('\0'), std::string::npos);
        EXPECT_EQ(plat_reg_close_key(kept), 0);
    }
}

TEST(PlatRegistry, ClassesRootIsTheUsersClasses)
{
    RegistryDir dir;
    PlatHKey made = create(PLAT_HKEY_CLASSES_ROOT, ".5");
    // A null name sets the key's default value. The size 9 is the eight letters and the
    // terminator.
    ASSERT_EQ(plat_reg_set_value_ex_a(made, nullptr, 0, PLAT_REG_SZ, reinterpret_cast<const uint8_t*>("orvoFile"), 9),
              0);
    EXPECT_EQ(plat_reg_close_key(made), 0);
    PlatHKey seen = nullptr;
    // The key made under the classes root must appear below Software\Classes of the current user,
    // as both names lead to the same store.
    ASSERT_EQ(plat_reg_open_key_ex_a(PLAT_HKEY_CURRENT_USER, "Software\\Classes\\.5", 0, PLAT_KEY_READ, &seen), 0);
    EXPECT_EQ(query_text(seen, nullptr), std::string("orvoFile", 9));
    EXPECT_EQ(plat_reg_close_key(seen), 0);
    // Closing a predefined root succeeds, so callers need not treat it differently from a key they
    // opened.
    EXPECT_EQ(plat_reg_close_key(PLAT_HKEY_CLASSES_ROOT), 0);
}
