// The asynchronous core's start-up steps: the core's module and context
// starts, the communication interface's module, the message channels' jumbo
// threshold, the "net" transport, the job module and the poller's event kind. The steps join the base toolkit's in the program's
// start-up (see btkstartup.h).
#pragma once

#include <cstdint>

#include "zarevud/baselib/srcsys/btkstartup.h"

// The message channels' jumbo threshold read by the start-up.
extern int32_t btk_mtp_jumbo_msg_size;
// BTK_MTP_JUMBO_MSG_SIZE as a decimal number (leading digits; none gives 0),
// 4096 when unset.
[[nodiscard]] int32_t btk_read_jumbo_msg_size();
// The poller's event kind, drawn during the start-up.
[[nodiscard]] int32_t btk_poller_event_kind();

btkStartupSteps btk_asyncore_startup_steps();
