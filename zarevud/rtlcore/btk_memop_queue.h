// MemOpQueueT: the queue through which the private page pools hand blocks
// freed on another thread back to their owning pool. It is the plain
// multi-producer single-consumer queue with the base's hooks; objects of it
// are made with operator new and ended with delete (through a base pointer
// too). Push from any thread; one thread at a time pops.
#pragma once

#include "zarevud/rtlcore/srcmtbase/btk_mpscq.h"

class MemOpQueueT final : public btkMPSCQueueBase {
public:
    MemOpQueueT() = default;
    ~MemOpQueueT() override = default;
};
