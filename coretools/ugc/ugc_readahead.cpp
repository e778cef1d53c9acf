// The read-ahead of chapter blocks: a second thread reads the next block of
// the chapter into the record's second buffer while the reader works on the
// first; the refill swaps the two. The thread touches the record only
// between "next" (posted by the reader) and "ready" (posted by the thread);
// every other use of the stream settles a block in flight first.
#include <algorithm>
#include <utility>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_tasks.h"
#include "coretools/ugc/ugc_buffer.h"
#include "coretools/ugc/ugc_chapter_decode.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_open.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"
#include "zarevud/baselib/threadlibsrc/thrthread.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Exchanges blocks through one spare buffer and two semaphores, with thread_state 2 meaning that a
// block was asked for and its "ready" is not yet consumed. ugc_maybe_start_thread asks for a
// block, ugc_read_ahead_take consumes it and asks for the next, and ugc_read_ahead_settle consumes
// one without using it. One "ready" must be waited for per request, and the state keeps these
// calls from waiting for a post that will not come.
constexpr int32_t REMOTE_AHEAD_BYTES = 655359;

int32_t s_mode = 1;

bool wanted(ugc_file* file)
{
    switch (s_mode) {
    case 0:
        return false;
    case 2:
        return true;
    default:
        // In this mode a plain local chapter gets no read-ahead. A remote one qualifies from
        // 655360 remaining bytes on, since 655359 fails the strict comparison.
        if (mt_worker_thread_count() <= 1 || memmgr_use_plain_getmem())
            return false;
        return ugc_decoder_expands(file) ||
               (file->remaining > REMOTE_AHEAD_BYTES && dka_is_remote_mounted(ugc_file_dka(file)));
    }
}

// The thread's body: one block per "next", until told to stop.
void read_ahead_body(thrThread* thread)
{
    auto* file = reinterpret_cast<ugc_file*>(thread->Argument());
    for (;;) {
        dka* object = ugc_file_dka(file);
        int32_t at = 0;
        if (!file->decoder && object)
            (void)dka_get_file_position(object, &at);
        // Kept because ugc_read_ahead_settle moves the file back here when the block is not used.
        // With a decoder it stays 0 and is not looked at.
        file->ahead_offset = at;
        file->ahead_valid = ugc_read_block(file, file->ahead_buffer, file->ahead_size);
        thrSemaphore::Post(file->ready);
        // The wait comes after the first read, because starting the thread stands for the first
        // request.
        thrSemaphore::WaitForever(file->next);
        if (file->ahead_stop)
            return;
    }
}

// The second buffer at the first one's capacity.
bool ahead_buffer_fits(ugc_file* file)
{
    if (file->ahead_buffer && file->ahead_capacity >= file->buffer_capacity)
        return true;
    // The extra byte takes the terminator that ugc_read_ahead_take writes at index buffer_capacity
    // after the swap.
    auto* grown = static_cast<char*>(memmgr_getmem(file->owner, static_cast<size_t>(file->buffer_capacity) + 1));
    if (!grown)
        return false;
    freemem(file->ahead_buffer);
    file->ahead_buffer = grown;
    file->ahead_capacity = file->buffer_capacity;
    return true;
}

void delete_objects(ugc_file* file)
{
    thrDeleteObject(file->thread);
    thrDeleteObject(file->ready);
    thrDeleteObject(file->next);
    file->thread = nullptr;
    file->ready = nullptr;
    file->next = nullptr;
}

} // namespace

int32_t ugc_read_ahead_mode_exchange(int32_t mode)
{
    int32_t previous = s_mode;
    s_mode = mode;
    return previous;
}

void ugc_maybe_start_thread(ugc_file* file)
{
    if (!ugc_file_is_valid(file))
        return;
    if (!thrThreadingEnabled() || file->remaining <= 0 || !wanted(file) || !ahead_buffer_fits(file)) {
        file->thread_state = 0;
        return;
    }
    // Set before the post or the start, since the thread reads it as soon as it runs.
    file->ahead_size = std::min(file->buffer_size, file->ahead_capacity);
    if (file->thread) {
        file->thread_state = 2;
        thrSemaphore::Post(file->next);
        return;
    }
    file->ready = thrCreateSemaphore();
    file->next = thrCreateSemaphore();
    auto* thread = new thrCThread();
    file->thread = thread;
    file->ahead_stop = 0;
    file->thread_state = 2;
    thread->SetFunction(read_ahead_body);
    thread->SetArgument(reinterpret_cast<uintptr_t>(file));
    if (!file->ready || !file->next || !thrThread::StartDefault(thread, THR_MODE_JOINABLE)) {
        (void)dbg_info_msg("ugc_maybe_start_thread", "failed to start thread");
        delete_objects(file);
        file->thread_state = 0;
    }
}

int32_t ugc_read_ahead_take(ugc_file* file)
{
    if (file->thread_state != 2)
        return 0;
    // Unread bytes are left in the current buffer, and a swap would lose them, so the block is
    // given back.
    if (file->position != file->valid) {
        ugc_read_ahead_settle(file);
        return 0;
    }
    thrSemaphore::WaitForever(file->ready);
    // A failed read is passed on as -1, with nothing swapped and no new request made.
    if (file->ahead_valid < 0) {
        file->thread_state = 0;
        return -1;
    }
    std::swap(file->buffer, file->ahead_buffer);
    std::swap(file->buffer_capacity, file->ahead_capacity);
    // Needs the old valid count: from offset 8192 with 4096 valid bytes, the new buffer starts at
    // 12288.
    file->buffer_offset += file->valid;
    file->valid = file->ahead_valid;
    file->position = 0;
    file->buffer[file->valid] = 0;
    file->buffer[file->buffer_capacity] = 0;
    file->cursor = file->buffer;
    file->refill_limit =
        file->buffer + (file->buffer_size < UGC_REFILL_MARGIN ? 0 : file->buffer_size - UGC_REFILL_MARGIN);
    // After the swap the spare may be the smaller buffer, so its size is checked again.
    if (file->remaining > 0 && ahead_buffer_fits(file)) {
        file->ahead_size = std::min(file->buffer_size, file->ahead_capacity);
        thrSemaphore::Post(file->next);
    } else {
        file->thread_state = 0;
    }
    return 1;
}

// The thread stays alive, waiting for "next", so a later ugc_maybe_start_thread only has to post.
void ugc_read_ahead_settle(ugc_file* file)
{
    if (file->thread_state != 2)
        return;
    thrSemaphore::WaitForever(file->ready);
    file->thread_state = 0;
    int32_t given_back = std::max(file->ahead_valid, 0);
    if (given_back == 0)
        return;
    if (file->decoder) {
        // The decoder keeps its own place: the bytes go back to it.
        (void)ugc_decoder_unread(file, file->ahead_buffer, given_back);
        return;
    }
    if (dka* object = ugc_file_dka(file))
        (void)dka_set_file_position(object, file->ahead_offset);
    if (file->remaining >= 0)
        file->remaining += given_back;
}

void ugc_read_ahead_stop(ugc_file* file)
{
    if (file->thread) {
        // A block in flight must be finished first, so that the post below is taken as the stop
        // and not as another request.
        if (file->thread_state == 2)
            thrSemaphore::WaitForever(file->ready);
        file->ahead_stop = 1;
        thrSemaphore::Post(file->next);
        thrThread::JoinEntry(file->thread);
        delete_objects(file);
    }
    file->thread_state = 0;
}
