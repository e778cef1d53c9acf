// This module implements the in-memory pipe between a pump and its reader.
#include "zarevud/asyncore/srcconn/btkmempipe.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Holds a byte stream in a queue of equal chunks, tracked by three stream positions that keep
// m_base <= m_read <= m_written. The writer asks for space, fills it without the lock and then
// commits the count, which is what makes the bytes visible. The stream-buffer overrides wait for
// bytes, copy them under the lock and move m_read on, which recycles finished chunks and may wake
// the writer.
btkMemPipeBuf::~btkMemPipeBuf()
{
    for (char* chunk : m_chunks)
        std::free(chunk);
    for (int i = 0; i < m_spare_count; ++i)
        std::free(m_spares[i]);
}

void btkMemPipeBuf::drop_chunk_locked(char* chunk)
{
    if (m_spare_count < BTK_PIPE_SPARE_CHUNKS)
        m_spares[m_spare_count++] = chunk;
    else
        std::free(chunk);
}

char* btkMemPipeBuf::WriteSpace(int64_t* room)
{
    std::unique_lock<std::mutex> hold(m_lock);
    // Exactly 2097152 unread bytes still let the writer in; one more makes it wait, and the loop
    // tests again after each wake.
    while (!m_aborted && m_written - m_read > BTK_PIPE_HIGH_WATER) {
        m_writer_waiting = true;
        m_drain.wait(hold);
        m_writer_waiting = false;
    }
    if (m_aborted)
        return nullptr;
    // With m_base 65536 and m_written 200000, offset is 134464: chunk 2, 3392 bytes in, room
    // 62144. At a chunk boundary the index equals the chunk count, so a new chunk is added and
    // room is never 0.
    const int64_t offset = m_written - m_base;
    const auto index = static_cast<size_t>(offset / BTK_PIPE_CHUNK);
    while (m_chunks.size() <= index) {
        char* chunk = m_spare_count > 0 ? m_spares[--m_spare_count] : static_cast<char*>(std::malloc(BTK_PIPE_CHUNK));
        if (chunk == nullptr)
            return nullptr;
        m_chunks.push_back(chunk);
    }
    const int64_t within = offset % BTK_PIPE_CHUNK;
    *room = BTK_PIPE_CHUNK - within;
    return m_chunks[index] + within;
}

void btkMemPipeBuf::Commit(int64_t n)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // The end leaves m_written alone, so bytes committed earlier can still be read.
    if (n == -1)
        m_ended = true;
    else
        m_written += n;
    m_data.notify_all();
}

void btkMemPipeBuf::Abort()
{
    std::lock_guard<std::mutex> hold(m_lock);
    m_aborted = true;
    m_ended = true;
    m_data.notify_all();
    m_drain.notify_all();
}

void btkMemPipeBuf::Reset()
{
    // The writer must not be between WriteSpace and Commit here: its chunk becomes a spare or is
    // freed.
    std::lock_guard<std::mutex> hold(m_lock);
    for (char* chunk : m_chunks)
        drop_chunk_locked(chunk);
    m_chunks.clear();
    m_base = m_read = m_written = 0;
    m_reader_waiting = m_writer_waiting = m_ended = m_aborted = false;
}

int64_t btkMemPipeBuf::Written()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_written;
}

int64_t btkMemPipeBuf::Unread()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_written - m_read;
}

bool btkMemPipeBuf::Ended()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_ended;
}

bool btkMemPipeBuf::WriterWaiting()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_writer_waiting;
}

bool btkMemPipeBuf::ReaderWaiting()
{
    std::lock_guard<std::mutex> hold(m_lock);
    return m_reader_waiting;
}

void btkMemPipeBuf::advanced_locked()
{
    // A chunk goes only once read to its last byte, so the one the writer is filling is never
    // dropped.
    while (!m_chunks.empty() && m_base + BTK_PIPE_CHUNK <= m_read) {
        drop_chunk_locked(m_chunks.front());
        m_chunks.pop_front();
        m_base += BTK_PIPE_CHUNK;
    }
    if (m_writer_waiting && m_written - m_read < BTK_PIPE_LOW_WATER)
        m_drain.notify_all();
}

bool btkMemPipeBuf::wait_readable_locked(std::unique_lock<std::mutex>& hold)
{
    // Bytes are tested before the end, so an ended or aborted pipe is still read out.
    while (m_read >= m_written && !m_ended) {
        m_reader_waiting = true;
        advanced_locked();
        m_data.wait(hold);
        m_reader_waiting = false;
    }
    return m_read < m_written;
}

const char* btkMemPipeBuf::readable_locked(int64_t* count) const
{
    // Needs an unread byte, or the index may lie past the last chunk. With m_base 0, m_read 65000
    // and m_written 70000, count is 536, up to the chunk's end.
    const int64_t offset = m_read - m_base;
    const int64_t within = offset % BTK_PIPE_CHUNK;
    *count = std::min(BTK_PIPE_CHUNK - within, m_written - m_read);
    return m_chunks[static_cast<size_t>(offset / BTK_PIPE_CHUNK)] + within;
}

int btkMemPipeBuf::underflow()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (!wait_readable_locked(hold))
        return traits_type::eof();
    int64_t count = 0;
    return traits_type::to_int_type(*readable_locked(&count));
}

int btkMemPipeBuf::uflow()
{
    std::unique_lock<std::mutex> hold(m_lock);
    if (!wait_readable_locked(hold))
        return traits_type::eof();
    int64_t count = 0;
    // The byte is taken before advanced_locked, which may free its chunk.
    const int c = traits_type::to_int_type(*readable_locked(&count));
    ++m_read;
    advanced_locked();
    return c;
}

std::streamsize btkMemPipeBuf::xsgetn(char* target, std::streamsize count)
{
    std::unique_lock<std::mutex> hold(m_lock);
    std::streamsize got = 0;
    // Comes back short only at the pipe's end. Advancing after each piece lets a request above the
    // high water mark finish, since the writer is woken meanwhile.
    while (got < count && wait_readable_locked(hold)) {
        int64_t piece = 0;
        const char* from = readable_locked(&piece);
        piece = std::min<int64_t>(piece, count - got);
        std::memcpy(target + got, from, static_cast<size_t>(piece));
        got += piece;
        m_read += piece;
        advanced_locked();
    }
    return got;
}

std::streamsize btkMemPipeBuf::showmanyc()
{
    std::lock_guard<std::mutex> hold(m_lock);
    const int64_t unread = m_written - m_read;
    // 0 means nothing yet, -1 that nothing more will come.
    return unread > 0 ? static_cast<std::streamsize>(unread) : (m_ended ? -1 : 0);
}

int btkMemPipeBuf::pbackfail(int c)
{
    std::lock_guard<std::mutex> hold(m_lock);
    // Only the byte just read, while its chunk is still kept.
    if (m_read <= m_base)
        return traits_type::eof();
    // Stepping back first guarantees the unread byte readable_locked needs.
    --m_read;
    int64_t count = 0;
    char* at = const_cast<char*>(readable_locked(&count));
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        *at = traits_type::to_char_type(c);
    return traits_type::to_int_type(*at);
}

std::streambuf::pos_type btkMemPipeBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                                std::ios_base::openmode which)
{
    if ((which & std::ios_base::in) == 0)
        return pos_type(off_type(-1));
    std::lock_guard<std::mutex> hold(m_lock);
    int64_t target = offset;
    if (direction == std::ios_base::cur)
        target += m_read;
    else if (direction == std::ios_base::end)
        target += m_written;
    // The read position moves within the bytes kept and written.
    if (target < m_base || target > m_written)
        return pos_type(off_type(-1));
    // Seeking back makes bytes unread again; seeking ahead may drop chunks, after which their
    // positions are refused.
    m_read = target;
    advanced_locked();
    return pos_type(off_type(target));
}

std::streambuf::pos_type btkMemPipeBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}
