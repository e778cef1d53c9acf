// This module implements the asynchronous core's start-up steps.
#include "zarevud/asyncore/btk_asyncore_startup.h"

#include <climits>
#include <cstdlib>

#include "zarevud/asyncore/btk_asyncore.h"
#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/asyncore/srcconn/btksocktransport.h"
#include "zarevud/asyncore/srcmsgtpimpl/btkmsgtportimpl.h"
#include "zarevud/asyncore/srcthreads/btkthrjob.h"

int32_t btk_mtp_jumbo_msg_size = 4096;

namespace {

int32_t s_poller_kind = 0;

void start_core()
{
    // Registers its own counted end with the exit list.
    (void)btk_asyncore_start();
}

void nothing_at_exit() {}

void register_empty_exits()
{
    std::atexit(nothing_at_exit);
    std::atexit(nothing_at_exit);
}

void start_context()
{
    (void)btk_asyncore_ctx_start();
    std::atexit(btk_asyncore_ctx_release);
}

void start_commapi()
{
    (void)btk_commapi_start();
    std::atexit(btk_commapi_end);
}

void make_message_transport()
{
    // Made and published once; kept for the life of the process.
    (void)btk_msg_transport_init();
}

void make_transport_registry()
{
    (void)btk_comm_registry_init();
}

void make_net_transport()
{
    // Made and registered under "net" once; the registry keeps it for the
    // life of the process.
    (void)btk_sock_transport_init();
}

void read_jumbo_threshold()
{
    btk_mtp_jumbo_msg_size = btk_read_jumbo_msg_size();
}

void start_jobs()
{
    (void)btkThrJobs_Start();
    std::atexit(btkThrJobs_End);
}

void draw_poller_kind()
{
    s_poller_kind = btkEvent::NextKind();
}

const btkStartupStep ASYNCORE_STEPS[] = {
    { 21, start_core },
    { 22, register_empty_exits },
    { 24, start_context },
    { 25, start_commapi },
    { 26, read_jumbo_threshold },
    { 27, make_message_transport },
    { 28, make_transport_registry },
    { 29, make_net_transport },
    { 31, start_jobs },
    { 48, draw_poller_kind },
};

}  // namespace

int32_t btk_read_jumbo_msg_size()
{
    const char* value = std::getenv("BTK_MTP_JUMBO_MSG_SIZE");
    if (value == nullptr)
        return 4096;
    // Leading digits as the C runtime's conversion takes them, kept in range.
    const long number = std::strtol(value, nullptr, 10);
    return number > INT32_MAX ? INT32_MAX : number < INT32_MIN ? INT32_MIN : int32_t(number);
}

int32_t btk_poller_event_kind()
{
    return s_poller_kind;
}

btkStartupSteps btk_asyncore_startup_steps()
{
    return { ASYNCORE_STEPS, int32_t(sizeof ASYNCORE_STEPS / sizeof ASYNCORE_STEPS[0]) };
}
