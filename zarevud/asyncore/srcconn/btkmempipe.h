// A chunked in-memory pipe with one writer and one reader on different
// threads: the writer takes free space (waiting while more than the high
// water mark is unread, until the reader drains below the low one) and
// commits what it wrote there; the reader waits for bytes until the pipe is
// ended. Chunks already read are kept for the next bytes, up to a few, and
// so are a pipe's chunks when it is emptied for another use. Every read goes through the pipe's
// lock (it keeps no get area), so that the writer's side may ask at any time
// how much is unread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <streambuf>

// Unread bytes above which the pipe's writer waits, and below which it is
// woken again.
constexpr int64_t BTK_PIPE_HIGH_WATER = 2097152;
constexpr int64_t BTK_PIPE_LOW_WATER = 524288;
constexpr int64_t BTK_PIPE_CHUNK = 65536;
// Chunks a pipe keeps for its next bytes once they were read.
constexpr int BTK_PIPE_SPARE_CHUNKS = 16;

class btkMemPipeBuf : public std::streambuf {
public:
    btkMemPipeBuf() = default;
    ~btkMemPipeBuf() override;
    btkMemPipeBuf(const btkMemPipeBuf&) = delete;
    btkMemPipeBuf& operator=(const btkMemPipeBuf&) = delete;

    // Where the next bytes go and how many fit there; null when the pipe was
    // aborted or memory ran out.
    char* WriteSpace(int64_t* room);
    // n bytes written; -1 marks the end.
    void Commit(int64_t n);
    // Ends the pipe and wakes a waiting writer for good.
    void Abort();
    // Empties the pipe for another use.
    void Reset();
    [[nodiscard]] int64_t Written();
    // Bytes written and not yet read.
    [[nodiscard]] int64_t Unread();
    [[nodiscard]] bool Ended();
    // Whether the writer waits for the reader to drain the pipe.
    [[nodiscard]] bool WriterWaiting();
    // Whether the reader waits for bytes.
    [[nodiscard]] bool ReaderWaiting();

protected:
    int underflow() override;
    int uflow() override;
    std::streamsize xsgetn(char* target, std::streamsize count) override;
    std::streamsize showmanyc() override;
    int pbackfail(int c) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

private:
    // With the lock held: waits until a byte lies at the read position or
    // the pipe ended; false at the end.
    bool wait_readable_locked(std::unique_lock<std::mutex>& hold);
    // With the lock held: the bytes readable in one piece from the read
    // position.
    const char* readable_locked(int64_t* count) const;
    // With the lock held: the reader moved on; chunks behind it go and a
    // waiting writer is woken below the low water mark.
    void advanced_locked();
    // With the lock held: a chunk no longer in use, kept as a spare or freed.
    void drop_chunk_locked(char* chunk);

    std::mutex m_lock;
    std::condition_variable m_data;
    std::condition_variable m_drain;
    std::deque<char*> m_chunks;
    char* m_spares[BTK_PIPE_SPARE_CHUNKS] = {};
    int m_spare_count = 0;
    int64_t m_base = 0;    // stream position of the first chunk
    int64_t m_read = 0;    // the reader's position
    int64_t m_written = 0;
    bool m_reader_waiting = false;
    bool m_writer_waiting = false;
    bool m_ended = false;
    bool m_aborted = false;
};
