/*
 * Checks the call table, where a btk_ entry point reaches its function through a slot that can be
 * swapped. A test fills a zeroed btk_call_record with replacements, installs it as hooks or as
 * base overrides, calls the entry and tells from the answer which function ran. The table is
 * shared by the whole process, so tests undo their swaps before they end, except for the text
 * conversion override, which restoring the defaults leaves in place. The remaining tests drive
 * native entries, the runtime start on a first call and the process-wide once job.
 */
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include "platform/plat_env.h"
#include "platform/plat_lasterror.h"
#include "tests/support/scratch_dir.h"
#include "zarevud/rtlcore/btk_libsctx.h"
#include "zarevud/rtlcore/btk_rtl.h"
#include "zarevud/rtlcore/btk_text_table.h"
#include "tests/support/test_paths.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace {

// These streams are never dereferenced. The two values need only differ from each other and from
// null, so the pointer alone tells which layer answered.
FILE* const HOOKED = reinterpret_cast<FILE*>(uintptr_t{0x10});
FILE* const OVERRIDDEN = reinterpret_cast<FILE*>(uintptr_t{0x20});
constexpr const char* MISSING = "/nonexistent-zv-dir/file";

FILE* hook_fopen(const char*, const char*)
{
    return HOOKED;
}

FILE* override_fopen(const char*, const char*)
{
    return OVERRIDDEN;
}

int hook_send(PlatSocket, const char*, int, int)
{
    // A real send of the one byte in the tests gives 1 or an error, so this value proves that the
    // hook ran.
    return 4242;
}

int override_iswascii(btk_wint)
{
    return 7;
}

int hook_stat64(const char*, PlatStat64*)
{
    // The status structure stays unfilled, so callers may look at the result only.
    return 99;
}

int32_t override_mbs_to_wide_alloc(char16_t** result, size_t* count, const char*, size_t)
{
    // The test passes a null result pointer, so each output is checked before it is written. The
    // count cannot come from the three characters of "abc".
    if (result != nullptr)
        *result = nullptr;
    if (count != nullptr)
        *count = 12345;
    return 0;
}

// What the current and the base slot of fopen answer for a missing file:
// the native function fails with null.
struct FopenLayers {
    FILE* current;
    FILE* base;
    bool operator==(const FopenLayers&) const = default;
};

FopenLayers fopen_layers()
{
    // A replacement ignores the path and gives its marker, so {HOOKED, nullptr} reads as a hook
    // over the native function.
    return {btk_fopen(MISSING, "r"), btk_fopen_unhooked(MISSING, "r")};
}

// The value -1 means that no mode was read.
int s_seen_mode = -1;

// An _open hook that keeps the mode it was given.
int record_open_mode(const char*, int flags, ...)
{
    // The caller passes a mode only with the create flag; reading the argument without it would be
    // undefined behaviour.
    if ((flags & PLAT_O_CREAT) != 0) {
        va_list args;
        va_start(args, flags);
        s_seen_mode = va_arg(args, int);
        va_end(args);
    }
    // No file is opened, so callers must not close this descriptor.
    return 3;
}

btk_call_record empty_record()
{
    btk_call_record record;
    // A null member leaves its entry alone, so the record must be zeroed first; stray stack bytes
    // would be installed as function pointers.
    std::memset(&record, 0, sizeof record);
    return record;
}

}  // namespace

TEST(BtkCalls, HooksAndBaseOverridesLayer)
{
    btk_call_record hooks = empty_record();
    btk_call_record overrides = empty_record();
    btk_call_record_set<BTK_CALL_fopen>(&hooks, hook_fopen);
    btk_call_record_set<BTK_CALL_fopen>(&overrides, override_fopen);
    const FopenLayers native = {nullptr, nullptr};
    // Later steps assume that no hook or override is left from another test.
    ASSERT_EQ(fopen_layers(), native);

    btk_calls_install_hooks(&hooks);
    EXPECT_EQ(fopen_layers(), (FopenLayers{HOOKED, nullptr}));
    // An override goes under the hook.
    btk_calls_install_base(&overrides);
    EXPECT_EQ(fopen_layers(), (FopenLayers{HOOKED, OVERRIDDEN}));
    // Without hooks the override is in force in both slots.
    btk_calls_remove_hooks();
    EXPECT_EQ(fopen_layers(), (FopenLayers{OVERRIDDEN, OVERRIDDEN}));
    // Defaults restored under a hook: the hook stays, the base is native.
    btk_calls_install_hooks(&hooks);
    btk_calls_restore_defaults();
    EXPECT_EQ(fopen_layers(), (FopenLayers{HOOKED, nullptr}));
    // An all-null record changes nothing, whichever operation takes it.
    btk_calls_install_base(&overrides);
    // Both layers are filled here, {HOOKED, OVERRIDDEN}, so a null member that cleared either slot
    // would show.
    const FopenLayers before = fopen_layers();
    const btk_call_record nothing = empty_record();
    btk_calls_install_base(&nothing);
    btk_calls_install_hooks(&nothing);
    btk_calls_install_base(nullptr);
    btk_calls_install_hooks(nullptr);
    EXPECT_EQ(fopen_layers(), before);
    // Defaults without a hook put the native function in both slots.
    btk_calls_remove_hooks();
    btk_calls_restore_defaults();
    EXPECT_EQ(fopen_layers(), native);
}

TEST(BtkCalls, EntryKindsTakeOnlyTheirLayers)
{
    // One record carries an entry of each kind, so installing it either way shows which entry is
    // taken and which is passed over.
    btk_call_record record = empty_record();
    btk_call_record_set<BTK_CALL_send>(&record, hook_send);
    btk_call_record_set<BTK_CALL_iswascii>(&record, override_iswascii);

    // A hook-only entry takes hooks and never overrides; remove hooks puts
    // its native function back.
    btk_calls_install_base(&record);
    EXPECT_EQ(btk_send(PLAT_INVALID_SOCKET, "x", 1, 0), PLAT_SOCKET_ERROR);
    EXPECT_EQ(btk_iswascii(u'\u00e9'), 7);  // a single entry takes the override
    btk_calls_restore_defaults();
    EXPECT_EQ(btk_iswascii(u'\u00e9'), 0);

    btk_calls_install_hooks(&record);
    EXPECT_EQ(btk_send(PLAT_INVALID_SOCKET, "x", 1, 0), 4242);
    EXPECT_EQ(btk_iswascii(u'\u00e9'), 0);  // a single entry takes no hook
    btk_calls_remove_hooks();
    EXPECT_EQ(btk_send(PLAT_INVALID_SOCKET, "x", 1, 0), PLAT_SOCKET_ERROR);

    // Two entries of the same native function are separate entries.
    btk_call_record stat_hooks = empty_record();
    btk_call_record_set<BTK_CALL__stat64>(&stat_hooks, hook_stat64);
    btk_calls_install_hooks(&stat_hooks);
    PlatStat64 status;
    // The hook sits in _stat64 while btk_stat64 goes through _stat64_2, so the native failure
    // comes back.
    EXPECT_EQ(btk_stat64(MISSING, &status), -1);
    stat_hooks = empty_record();
    btk_call_record_set<BTK_CALL__stat64_2>(&stat_hooks, hook_stat64);
    btk_calls_install_hooks(&stat_hooks);
    EXPECT_EQ(btk_stat64(MISSING, &status), 99);
    btk_calls_remove_hooks();
    EXPECT_EQ(btk_stat64(MISSING, &status), -1);
}

TEST(BtkCalls, TextConversionEntriesReachTheConversionTable)
{
    const auto native = btk_text_table_slot(1);
    btk_call_record record = empty_record();
    btk_call_record_set<BTK_CALL_text_mbs_to_wide_alloc>(&record, override_mbs_to_wide_alloc);
    btk_calls_install_hooks(&record);
    EXPECT_EQ(btk_text_table_slot(1), native);  // hooks never reach them
    btk_calls_install_base(&record);
    size_t count = 0;
    EXPECT_EQ(btk_mbs_to_wide_alloc(nullptr, &count, "abc", 3), 0);
    EXPECT_EQ(count, 12345u);
    btk_calls_restore_defaults();  // nor does restore defaults
    EXPECT_EQ(btk_text_table_slot(1), reinterpret_cast<void (*)()>(override_mbs_to_wide_alloc));
}

TEST(BtkCalls, FaultInjectionBySwappingAnEntry)
{
    ScratchDir dir;
    // Each byte becomes one 16-bit unit, which holds for an ASCII path.
    const std::u16string name = std::u16string(dir.path().begin(), dir.path().end()) + u"/f";
    // Without captures the lambda converts to the plain function pointer that a record takes. It
    // sets the last error itself, because that is where the caller finds the reason.
    auto refuse = [](const char16_t*, uint32_t, uint32_t, PlatSecurityAttributes*, uint32_t, uint32_t,
                     PlatHandle) -> PlatHandle {
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return PLAT_INVALID_HANDLE_VALUE;
    };
    btk_call_record faults = empty_record();
    btk_call_record_set<BTK_CALL_CreateFileW>(&faults, refuse);
    btk_calls_install_hooks(&faults);
    EXPECT_EQ(btk_CreateFileW(name.c_str(), PLAT_GENERIC_WRITE, 0, nullptr, PLAT_CREATE_NEW, 0, nullptr),
              PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_ACCESS_DENIED);
    btk_calls_remove_hooks();
    // PLAT_CREATE_NEW fails on an existing file, so success also shows that the refused attempt
    // created nothing.
    PlatHandle h = btk_CreateFileW(name.c_str(), PLAT_GENERIC_WRITE, 0, nullptr, PLAT_CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, PLAT_INVALID_HANDLE_VALUE);
    EXPECT_EQ(btk_CloseHandle(h), 1);
}

TEST(BtkCalls, OpenReadsTheModeOnlyWhenCreating)
{
    ScratchDir dir;
    const std::string path = dir / "opened";
    // The native forwarder: without the create flag no mode is passed.
    int fd = btk_open(path.c_str(), PLAT_O_WRONLY | PLAT_O_CREAT, PLAT_S_IREAD | PLAT_S_IWRITE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(btk_close(fd), 0);
    fd = btk_open(path.c_str(), PLAT_O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(btk_close(fd), 0);
    fd = btk_sopen(path.c_str(), PLAT_O_RDONLY, PLAT_SH_DENYWR);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(btk_close(fd), 0);

    btk_call_record hooks = empty_record();
    btk_call_record_set<BTK_CALL__open>(&hooks, record_open_mode);
    btk_calls_install_hooks(&hooks);
    s_seen_mode = -1;
    EXPECT_EQ(btk_open(path.c_str(), PLAT_O_RDONLY), 3);
    EXPECT_EQ(s_seen_mode, -1);
    EXPECT_EQ(btk_open(path.c_str(), PLAT_O_CREAT, 0640), 3);
    EXPECT_EQ(s_seen_mode, 0640);
    btk_calls_remove_hooks();
}

TEST(BtkCalls, RegistryEntriesReachThePlatformRegistry)
{
    ScratchDir dir;
    ASSERT_TRUE(plat_env_set("KVX_REGISTRY_DIR", dir.path().c_str()));
    btk_hkey key = nullptr;
    // Opening does not create the key: the call fails and the handle stays null.
    EXPECT_EQ(btk_RegOpenKeyExA(PLAT_HKEY_CURRENT_USER, "Software\\KVX", 0, PLAT_KEY_READ, &key), 2);
    EXPECT_EQ(key, nullptr);
    uint32_t disposition = 0;
    ASSERT_EQ(btk_RegCreateKeyExA(PLAT_HKEY_CURRENT_USER, "Software\\KVX", 0, nullptr, 0, PLAT_KEY_ALL_ACCESS,
                                  nullptr, &key, &disposition),
              0);
    EXPECT_EQ(disposition, PLAT_REG_CREATED_NEW_KEY);
    const uint8_t text[] = "abc";
    // The size is 4, as the stored string includes its terminator.
    EXPECT_EQ(btk_RegSetValueExA(key, "Name", 0, PLAT_REG_SZ, text, sizeof text), 0);
    uint32_t values = 0;
    EXPECT_EQ(btk_RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                   nullptr, nullptr, nullptr),
              0);
    EXPECT_EQ(values, 1u);
    EXPECT_EQ(btk_RegCloseKey(key), 0);
    EXPECT_EQ(btk_RegCloseKey(key), static_cast<int32_t>(PLAT_ERROR_INVALID_HANDLE));
}

TEST(BtkCalls, FirstEntryCallStartsTheRuntime)
{
    // The state before a first call can be seen only in a new process, so a separate program makes
    // that call and prints what it saw.
    FILE* output = popen(ZV_FIRST_CALL_PROGRAM, "r");
    ASSERT_NE(output, nullptr);
    char line[128] = {0};
    // The line is read before pclose, which waits for the program and gives its exit status.
    ASSERT_NE(std::fgets(line, sizeof line, output), nullptr);
    EXPECT_EQ(pclose(output), 0);
    EXPECT_STREQ(line, "before=33 refs=0 after=0 refs=1 time=1 stdout=1\n");
}

TEST(BtkCalls, ProcessOnceEndReleasesTheJobAndItsWaiters)
{
    ASSERT_TRUE(btk_process_once_begin(true));
    // The thread that began the job is let through again while it runs, rather than waiting for
    // itself.
    ASSERT_TRUE(btk_process_once_begin(false));
    int32_t waited = -1;
    // The thread may arrive before or after the end call. Either way it gets false, so waited
    // becomes 0 and no further synchronisation is needed.
    std::thread waiter([&waited] { waited = btk_process_once_begin(false) ? 1 : 0; });
    btk_process_once_end();
    waiter.join();
    EXPECT_EQ(waited, 0);
    EXPECT_FALSE(btk_process_once_begin(true));
    EXPECT_FALSE(btk_process_once_begin(false));
    btkLibsCtx* owner = btk_get_libs_ctx()->owner;
    // The mask leaves just the two once bits: done must be set and running cleared.
    EXPECT_EQ(owner->flags & (BTK_CTX_ONCE_RUNNING | BTK_CTX_ONCE_DONE), BTK_CTX_ONCE_DONE);
}
