/*
 * Loads libraries by Windows or host name and uses what they export. Windows system names such as
 * kernel32 are answered by the platform layer's own functions, while others go to the host's
 * dynamic linker, some after their name has been translated. The last test makes a cut copy and a
 * whole copy of the math library to compare refusal with success, reading the failure text after
 * each load that should fail.
 */
#include "platform/plat_library.h"

#include "platform/plat_folders.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

TEST(PlatLibrary, WindowsNamesMapToHostFiles)
{
    struct Case {
        const char* name;
        const char* want;
    };
    // Letter case is ignored, and the two digits after the underscore become a dotted version: 90
    // turns into 9.0. The name with 100 has no translation and comes back unchanged, as does a
    // name that is already a host file.
    const Case cases[] = {
        {"nvcuda.dll", "libcuda.so.1"},         {"NVCUDA.DLL", "libcuda.so.1"},
        {"cudart64_90.dll", "libcudart.so.9.0"}, {"cudart64_91.dll", "libcudart.so.9.1"},
        {"cudart64_92.dll", "libcudart.so.9.2"}, {"cudart64_100.dll", "cudart64_100.dll"},
        {"libm.so.6", "libm.so.6"},
        {"storageclient.dll", "libstorageclient.so"},
        {"StorageClient", "libstorageclient.so"},
        // A storage client library an installation search found is taken as it is.
        {"/opt/x/obj/storageclient.dll", "/opt/x/obj/storageclient.dll"},
        {"C:\\x\\storageclient.dll", "C:\\x\\storageclient.dll"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(plat_library_host_name(c.name), c.want) << c.name;
}

TEST(PlatLibrary, SystemLibrariesAnswerWithTheLayersFunctions)
{
    // Nothing in this test has loaded it before; a system library counts as present from the
    // start.
    PlatLibrary* kernel32 = plat_library_find_loaded("kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    // Case, extension and directory make no difference: each spelling gives the same handle.
    EXPECT_EQ(plat_library_load("KERNEL32"), kernel32);
    EXPECT_EQ(plat_library_load("C:\\Windows\\System32\\kernel32.dll"), kernel32);

    using GetThreadIdFn = uint32_t(PlatThread*);
    auto get_thread_id = reinterpret_cast<GetThreadIdFn*>(plat_library_symbol(kernel32, "GetThreadId"));
    ASSERT_NE(get_thread_id, nullptr);
    EXPECT_EQ(get_thread_id(plat_current_thread()), plat_current_thread_id());

    // The name begins with a known one, so this catches a lookup that compares only the prefix.
    EXPECT_EQ(plat_library_symbol(kernel32, "GetThreadIdEx"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(plat_library_free(kernel32));

    PlatLibrary* ntdll = plat_library_load("ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    using QueryFn = int32_t(PlatThread*, int32_t, void*, uint32_t, uint32_t*);
    auto query = reinterpret_cast<QueryFn*>(plat_library_symbol(ntdll, "NtQueryInformationThread"));
    ASSERT_NE(query, nullptr);
    // The reply fills exactly 48 bytes, with the process id in the eight bytes at offset 16 and
    // the thread id in the eight after them.
    unsigned char information[48];
    uint32_t written = 0;
    ASSERT_EQ(query(plat_current_thread(), 0, information, sizeof information, &written), 0);
    EXPECT_EQ(written, 48u);
    uint64_t client[2];
    // Copied out because a plain byte array need not be aligned for 64-bit reads.
    std::memcpy(client, information + 16, sizeof client);
    EXPECT_EQ(client[0], plat_process_id());
    EXPECT_EQ(client[1], plat_current_thread_id());
    // Failures are negative status values: here for a buffer of 40 bytes where 48 are needed, then
    // for a null thread, then for information class 1.
    EXPECT_LT(query(plat_current_thread(), 0, information, 40, nullptr), 0);
    EXPECT_LT(query(nullptr, 0, information, sizeof information, nullptr), 0);
    EXPECT_LT(query(plat_current_thread(), 1, information, sizeof information, nullptr), 0);

    PlatLibrary* shell32 = plat_library_load("shell32.dll");
    ASSERT_NE(shell32, nullptr);
    // The symbol must be the layer's function itself, not a wrapper; only the wide-character name
    // is offered.
    EXPECT_EQ(plat_library_symbol(shell32, "SHGetFolderPathW"), reinterpret_cast<void*>(&plat_get_folder_path_w));
    EXPECT_EQ(plat_library_symbol(shell32, "SHGetFolderPathA"), nullptr);
}

TEST(PlatLibrary, HostLibrariesLoadThroughTheDynamicLinker)
{
    PlatLibrary* libm = plat_library_load("libm.so.6");
    ASSERT_NE(libm, nullptr);
    using CosFn = double(double);
    // The lookup returns an untyped address, so the signature given here must match the real
    // function, or the call is undefined.
    auto cosine = reinterpret_cast<CosFn*>(plat_library_symbol(libm, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    // Asking for a library that is already loaded gives the same handle as the load did.
    EXPECT_EQ(plat_library_find_loaded("libm.so.6"), libm);
    EXPECT_EQ(plat_library_symbol(libm, "no_such_function_here"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(plat_library_free(libm));

    EXPECT_EQ(plat_library_load("libplat-no-such-library.so"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
    // The failed load must not leave an entry that a later search would find.
    EXPECT_EQ(plat_library_find_loaded("libplat-no-such-library.so"), nullptr);
    EXPECT_EQ(plat_library_load(""), nullptr);
    EXPECT_TRUE(plat_library_free(nullptr));
}

namespace {

// A copy of the file at from (its first limit bytes) in a new temporary
// file; empty when it could not be made.
std::string temporary_copy(const char* from, size_t limit)
{
    // mkstemp replaces the X's in place and creates the file, so the array must be writable.
    char path[] = "/tmp/plat_library_XXXXXX";
    const int target = mkstemp(path);
    if (target < 0)
        return {};
    const int source = open(from, O_RDONLY);
    bool copied = source >= 0;
    char buffer[65536];
    size_t total = 0;
    while (copied && total < limit) {
        // The smaller of buffer and remaining allowance is requested, so total never passes limit.
        // With a limit of 4096 a single full read ends the loop; with SIZE_MAX it goes on until
        // read returns 0.
        const ssize_t got = read(source, buffer, std::min(sizeof buffer, limit - total));
        if (got <= 0)
            break;
        // A short write counts as a failed copy, since the caller needs to know exactly how much
        // of the file is there.
        copied = write(target, buffer, size_t(got)) == got;
        total += size_t(got);
    }
    if (source >= 0)
        close(source);
    close(target);
    return copied ? std::string(path) : std::string();
}

} // namespace

// A library named by its path that cannot be loaded is refused with the
// host's reason; one cut short (as an interrupted copy leaves it) is refused
// before the dynamic linker maps it, where touching its missing pages would
// fault; a whole copy loads. Build ids are read from whole files only.
TEST(PlatLibrary, AFileThatCannotServeIsRefusedWithItsReason)
{
    EXPECT_EQ(plat_library_load("/nonexistent/libplat-gone.so"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
    // The text must carry both the path and the linker's own reason; only this part is matched, as
    // more may surround it.
    EXPECT_NE(std::strstr(plat_library_load_failure(), "/nonexistent/libplat-gone.so: cannot open shared object file"),
              nullptr)
        << plat_library_load_failure();

    Dl_info info{};
    // dladdr names the file that holds a given address, so the test finds the math library without
    // knowing where the host keeps it.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&ceil), &info), 0);
    ASSERT_NE(info.dli_fname, nullptr);
    // The first 4096 bytes keep the ELF header, which describes segments reaching far beyond the
    // cut.
    const std::string cut = temporary_copy(info.dli_fname, 4096);
    ASSERT_FALSE(cut.empty());
    EXPECT_EQ(plat_library_load(cut.c_str()), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(plat_library_load_failure(), cut + ": file too short for its segments");

    char id[129];
    // A failure also empties the buffer, so a caller that ignores the -1 sees no stale id.
    EXPECT_EQ(plat_library_file_build_id(cut.c_str(), id, sizeof id), -1);
    EXPECT_STREQ(id, "");
    unlink(cut.c_str());
    EXPECT_EQ(plat_library_file_build_id("/nonexistent/libplat-gone.so", id, sizeof id), -1);

    const std::string whole = temporary_copy(info.dli_fname, SIZE_MAX);
    ASSERT_FALSE(whole.empty());
    // A copy carries its original's identity; a buffer too small for it
    // gets none.
    char original[129];
    // The length leaves out the terminator, as the comparison with strlen below confirms.
    const int length = plat_library_file_build_id(info.dli_fname, original, sizeof original);
    EXPECT_GT(length, 0);
    EXPECT_EQ(int(std::strlen(original)), length);
    EXPECT_EQ(plat_library_file_build_id(whole.c_str(), id, sizeof id), length);
    EXPECT_STREQ(id, original);
    // A buffer of exactly length bytes lacks the one for the terminator: an id of 40 characters
    // needs 41. That gives 0, whereas a file that cannot be read gives -1.
    EXPECT_EQ(plat_library_file_build_id(whole.c_str(), id, size_t(length)), 0);
    PlatLibrary* library = plat_library_load(whole.c_str());
    // An expectation and not an assertion, so a failed load does not end the test before the copy
    // is unlinked.
    EXPECT_NE(library, nullptr) << plat_library_load_failure();
    EXPECT_NE(plat_library_symbol(library, "ceil"), nullptr);
    EXPECT_TRUE(plat_library_free(library));
    unlink(whole.c_str());
}
