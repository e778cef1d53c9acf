// This module finds a thread's id the way the system libraries allow: the
// direct query when the library has it, else the thread's basic
// information, whose client-id pair carries the id.
#include "zarevud/rtlcore/srcmtbase/btk_threadid.h"

#include "platform/plat_library.h"
#include "platform/plat_thread.h"

#include <cstring>

namespace {

using GetThreadIdFn = uint32_t(PlatThread*);
using QueryInformationThreadFn = int32_t(PlatThread*, int32_t info_class, void* buffer, uint32_t length,
                                         uint32_t* return_length);

constexpr int32_t THREAD_BASIC_INFORMATION_CLASS = 0;
constexpr uint32_t THREAD_BASIC_INFORMATION_SIZE = 48;
constexpr size_t CLIENT_THREAD_OFFSET = 24; // second word of the client-id pair

uint32_t id_from_basic_information(PlatThread* thread)
{
    PlatLibrary* ntdll = plat_library_find_loaded("ntdll.dll");
    auto query = ntdll ? reinterpret_cast<QueryInformationThreadFn*>(
                             plat_library_symbol(ntdll, "NtQueryInformationThread"))
                       : nullptr;
    if (!query)
        return 0;
    unsigned char information[THREAD_BASIC_INFORMATION_SIZE] = {};
    if (query(thread, THREAD_BASIC_INFORMATION_CLASS, information, sizeof information, nullptr) < 0)
        return 0;
    uint64_t unique_thread = 0;
    std::memcpy(&unique_thread, information + CLIENT_THREAD_OFFSET, sizeof unique_thread);
    return static_cast<uint32_t>(unique_thread);
}

} // namespace

uint32_t btk_thread_id_of_handle(PlatThread* thread)
{
    PlatLibrary* kernel32 = plat_library_find_loaded("kernel32.dll");
    auto get_thread_id =
        kernel32 ? reinterpret_cast<GetThreadIdFn*>(plat_library_symbol(kernel32, "GetThreadId")) : nullptr;
    if (get_thread_id)
        return get_thread_id(thread);
    return id_from_basic_information(thread);
}

int32_t btk_yield()
{
    return plat_yield() ? 1 : 0;
}
