// This module implements the trap stack. Each thread (with threading off,
// the process) has a record of frames; thrTrap_Catch pushes a frame around a
// call, and thrTrap_Raise runs the frames' clean-up calls from the innermost
// outwards and unwinds to the first frame that takes the code with an
// exception of this module's own type, which only thrTrap_Catch catches, so
// that the destructors of the frames in between run.
#include <new>

#include "platform/plat_thread.h"
#include "zarevud/baselib/inc/dsdatcol.h"
#include "zarevud/baselib/threadlibsrc/internal/thr_state.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

struct thrTrapCleanup {
    thrTrapCleanupFn* function;
    intptr_t words[16];
    thrTrapCleanup* next;
};

struct thrTrapFrame {
    int32_t mask;            // the codes it takes
    thrTrapCleanup* head;    // clean-up calls in list order
    thrTrapCleanup* tail;
};

struct thrTrapRecord : dsXArray<thrTrapFrame> {
    int32_t enabled = 1;
    int32_t pending = 0;
    int32_t pending_code = 0;
    int32_t hold = 0; // nothing sets it
    int32_t delivering = 0;
};

namespace {

// The unwinding of a raise: leaves the library only through thrTrap_Catch.
struct TrapUnwind {
    thrTrapRecord* record;
    int32_t depth; // the taking frame's position + 1
};

thrTrapRecord* s_process_record = nullptr; // used while there is no trap slot

void destroy_record(void* record)
{
    delete static_cast<thrTrapRecord*>(record);
}

thrTrapRecord* current_record()
{
    thrLocalObject* slot = thr_threading_on() ? thr_state.trap_object : nullptr;
    if (!slot) {
        if (!s_process_record)
            s_process_record = new thrTrapRecord;
        return s_process_record;
    }
    auto* record = static_cast<thrTrapRecord*>(slot->GetValue());
    if (!record) {
        record = new thrTrapRecord;
        slot->SetValue(record);
        // A library thread's record ends with the run; its value array goes
        // with the thread end, so nothing points at it afterwards.
        thrRegisterThreadExitCallback(destroy_record, record);
    }
    return record;
}

void free_cleanups(thrTrapFrame& frame)
{
    while (thrTrapCleanup* call = frame.head) {
        frame.head = call->next;
        delete call;
    }
    frame.tail = nullptr;
}

void pop_to(thrTrapRecord* record, int32_t depth)
{
    while (record->Count() > depth) {
        free_cleanups((*record)[record->Count() - 1]);
        record->Pop();
    }
}

} // namespace

int thrTrap_Catch(int32_t mask, thrTrapBodyFn* function, void* argument)
{
    thrTrapRecord* record = current_record();
    const int32_t depth = record->Count();
    if (!record->Push(thrTrapFrame{ mask, nullptr, nullptr }))
        return 0;
    try {
        function(argument);
    } catch (const TrapUnwind& unwind) {
        pop_to(record, depth);
        if (unwind.record == record && unwind.depth == depth + 1)
            return 1;
        throw;
    } catch (...) {
        pop_to(record, depth);
        throw;
    }
    pop_to(record, depth);
    return 0;
}

bool thrTrap_AddCleanup(thrTrapCleanupFn* function, const intptr_t words[16])
{
    thrTrapRecord* record = current_record();
    if (record->Count() == 0)
        return false;
    auto* call = new (std::nothrow) thrTrapCleanup{ function, {}, nullptr };
    if (!call)
        return false;
    for (int i = 0; i < 16; i++)
        call->words[i] = words[i];
    thrTrapFrame& frame = (*record)[record->Count() - 1];
    if (frame.tail)
        frame.tail->next = call;
    else
        frame.head = call;
    frame.tail = call;
    return true;
}

void thrTrap_Raise(int32_t code)
{
    thrReleaseThreadMutexes(plat_current_thread_id());
    thrTrapRecord* record = current_record();
    if (record->delivering || record->Count() == 0)
        return;
    record->delivering = 1;
    if (record->hold) {
        record->delivering = 0;
        return;
    }
    if (!record->enabled) {
        record->pending = 1;
        record->pending_code = code;
        record->delivering = 0;
        return;
    }
    for (int32_t i = record->Count() - 1; i >= 0; i--) {
        // A clean-up call may push frames of its own: index afresh each time.
        while (thrTrapCleanup* call = (*record)[i].head) {
            (*record)[i].head = call->next;
            if (!call->next)
                (*record)[i].tail = nullptr;
            call->function(call->words);
            delete call;
        }
        if ((*record)[i].mask & code) {
            record->delivering = 0;
            throw TrapUnwind{ record, i + 1 };
        }
    }
    btk_printf(" ALL TRAPS EXAUSTED\n");
    record->delivering = 0;
}

int32_t thrTrap_Enabled()
{
    return current_record()->enabled;
}

thrTrapRecord* thrTrap_Disable()
{
    thrTrapRecord* record = current_record();
    record->enabled = 0;
    return record;
}

void thrTrap_Enable()
{
    thrTrapRecord* record = current_record();
    record->enabled = 1;
    if (record->pending) {
        record->pending = 0;
        thrTrap_Raise(record->pending_code);
    }
}

thrTrapRecord* thrTrap_Record()
{
    return current_record();
}
