#include "platform/plat_library.h"

#include "platform/plat_folders.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_sysinfo.h"
#include "platform/plat_thread.h"

#include <cstring>
#include <gtest/gtest.h>

TEST(PlatLibrary, WindowsNamesMapToHostFiles)
{
    struct Case {
        const char* name;
        const char* want;
    };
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
    PlatLibrary* kernel32 = plat_library_find_loaded("kernel32.dll");
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(plat_library_load("KERNEL32"), kernel32);
    EXPECT_EQ(plat_library_load("C:\\Windows\\System32\\kernel32.dll"), kernel32);

    using GetThreadIdFn = uint32_t(PlatThread*);
    auto get_thread_id = reinterpret_cast<GetThreadIdFn*>(plat_library_symbol(kernel32, "GetThreadId"));
    ASSERT_NE(get_thread_id, nullptr);
    EXPECT_EQ(get_thread_id(plat_current_thread()), plat_current_thread_id());

    EXPECT_EQ(plat_library_symbol(kernel32, "GetThreadIdEx"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(plat_library_free(kernel32));

    PlatLibrary* ntdll = plat_library_load("ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    using QueryFn = int32_t(PlatThread*, int32_t, void*, uint32_t, uint32_t*);
    auto query = reinterpret_cast<QueryFn*>(plat_library_symbol(ntdll, "NtQueryInformationThread"));
    ASSERT_NE(query, nullptr);
    unsigned char information[48];
    uint32_t written = 0;
    ASSERT_EQ(query(plat_current_thread(), 0, information, sizeof information, &written), 0);
    EXPECT_EQ(written, 48u);
    uint64_t client[2];
    std::memcpy(client, information + 16, sizeof client);
    EXPECT_EQ(client[0], plat_process_id());
    EXPECT_EQ(client[1], plat_current_thread_id());
    EXPECT_LT(query(plat_current_thread(), 0, information, 40, nullptr), 0);
    EXPECT_LT(query(nullptr, 0, information, sizeof information, nullptr), 0);
    EXPECT_LT(query(plat_current_thread(), 1, information, sizeof information, nullptr), 0);

    PlatLibrary* shell32 = plat_library_load("shell32.dll");
    ASSERT_NE(shell32, nullptr);
    EXPECT_EQ(plat_library_symbol(shell32, "SHGetFolderPathW"), reinterpret_cast<void*>(&plat_get_folder_path_w));
    EXPECT_EQ(plat_library_symbol(shell32, "SHGetFolderPathA"), nullptr);
}

TEST(PlatLibrary, HostLibrariesLoadThroughTheDynamicLinker)
{
    PlatLibrary* libm = plat_library_load("libm.so.6");
    ASSERT_NE(libm, nullptr);
    using CosFn = double(double);
    auto cosine = reinterpret_cast<CosFn*>(plat_library_symbol(libm, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(plat_library_find_loaded("libm.so.6"), libm);
    EXPECT_EQ(plat_library_symbol(libm, "no_such_function_here"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_PROC_NOT_FOUND);
    EXPECT_TRUE(plat_library_free(libm));

    EXPECT_EQ(plat_library_load("libplat-no-such-library.so"), nullptr);
    EXPECT_EQ(plat_get_last_error(), PLAT_ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(plat_library_find_loaded("libplat-no-such-library.so"), nullptr);
    EXPECT_EQ(plat_library_load(""), nullptr);
    EXPECT_TRUE(plat_library_free(nullptr));
}
