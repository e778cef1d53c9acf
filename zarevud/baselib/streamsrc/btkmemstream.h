// Memory streams: a two-way stream over btkMemoryBuf, a random-access
// stream buffer whose bytes live in a table of equal-sized chunks
// (btkMemoryArray), so that it grows without moving what it holds. Read and
// write positions are independent unless the buffer is tied. A stream and
// its buffer belong to one thread at a time.
#pragma once

#include "zarevud/baselib/streamsrc/btkstream.h"

#include <atomic>
#include <cstdint>
#include <streambuf>

// Chunks of equal size made on demand, zero-filled, each behind a 64-bit
// header word; a table of pointers (null for chunks not made) finds them.
// Tables may share chunks: the header word counts the other tables that
// hold the chunk (0 while one table holds it alone), a chunk is freed by the
// last table that lets go of it, and a table copies a shared chunk before
// it writes into it (OwnChunk). Tables that share may belong to different
// threads.
class btkMemoryArray {
public:
    btkMemoryArray() = default;
    virtual ~btkMemoryArray();
    btkMemoryArray(const btkMemoryArray&) = delete;
    // Takes the other's chunk size, table and chunks (no notification: the
    // chunks stay as they are); the other is left empty with no chunk size.
    btkMemoryArray(btkMemoryArray&& other) noexcept;
    btkMemoryArray& operator=(const btkMemoryArray&) = delete;

    // Notifications for users that track chunks; nothing here.
    virtual void ChunkMade(int32_t, char*, uint64_t*) {}
    virtual void ChunkFreeing(int32_t, char*, uint64_t) {}

    // Frees the chunks from index n up and resizes the table to n entries
    // (0: the table stays as it is); false when the table cannot be made.
    bool Reserve(int32_t n);
    // The chunk's bytes, made when missing (the table grows to index*2+2
    // entries when needed); null when memory runs out.
    char* ChunkAt(int32_t index);
    // As ChunkAt, but a chunk made here holds whatever its memory held, not
    // zeros: only for a caller that writes the whole chunk before anything
    // reads from it.
    char* ChunkToOverwrite(int32_t index);
    // The address of offset and the bytes from there to its chunk's end.
    char* Locate(int64_t offset, int64_t* room);
    // The chunk of from at from_index (made there when missing) becomes also
    // this table's chunk at index, in place of any there; false when memory
    // runs out. The chunk sizes must be equal.
    bool ShareChunk(int32_t index, btkMemoryArray& from, int32_t from_index);
    // The chunk record (a btk_malloc'd block: a header word of 0, then the
    // chunk size's bytes) becomes the chunk at index, in place of any there,
    // and the array frees it as its own; false, the record still the
    // caller's, when the table cannot grow.
    bool AdoptChunk(int32_t index, uint64_t* record);
    // The made chunk at index, this table's alone: a shared one is first
    // replaced by a copy of its bytes (no notification: the entry holds the
    // same bytes); null when memory runs out or no chunk is made there.
    char* OwnChunk(int32_t index);
    // Whether another table holds the made chunk at index too.
    bool Shared(int32_t index) const
    {
        return std::atomic_ref<uint64_t>(*m_table[index]).load(std::memory_order_acquire) != 0;
    }
    void FreeChunks(int32_t first, int32_t count);
    // Moves the whole chunks before offset (at most 64) from the front of
    // the table to its end; offset becomes the remainder.
    void DropFront(int64_t& offset);
    // Frees every chunk and the table; nothing to do for a table never made,
    // as a buffer's is when it is set up and once more as it goes.
    void Release()
    {
        if (m_table != nullptr)
            release_table();
    }

    void SetChunkSize(int64_t size) { m_chunk_size = size; }
    int64_t ChunkSize() const { return m_chunk_size; }
    int32_t Entries() const { return m_entries; }
    int32_t ChunkCount() const;  // chunks made
    char* ChunkIfMade(int32_t index) const;

private:
    void release_table();
    enum class Fill { ZEROS, NONE };
    char* chunk_at(int32_t index, Fill fill);
    // A chunk record, its header word 0; null when memory runs out.
    uint64_t* new_record(Fill fill) const;
    // The table lets go of a chunk record: freed when no other table holds it.
    static void let_go(uint64_t* record);
    // A table of up to this many entries lies in the array itself: most
    // memory streams hold a few small pieces, and allocate only their chunks.
    static constexpr int32_t INLINE_ENTRIES = 2;

    int64_t m_chunk_size = 0;
    uint64_t** m_table = nullptr;  // chunk records: the header word, then the bytes (m_inline or allocated)
    int32_t m_entries = 0;
    uint64_t* m_inline[INLINE_ENTRIES] = {};
};

// A random-access stream buffer over chunked storage.
class btkRandomBuf : public std::streambuf {
public:
    // The size becomes max(size, position + count).
    virtual bool NoteWrite(int64_t position, const char* bytes, int64_t count) = 0;
    // The chunk address of position and the room to its end; null on failure.
    virtual char* ChunkAt(int64_t position, int64_t* room) = 0;
    // Below the size: the chunk, the offset in it and the readable bytes.
    virtual bool ChunkAtForRead(int64_t position, char** chunk, int64_t* offset, int64_t* length) = 0;
    virtual void SetSize(int64_t position) = 0;
    virtual int64_t Size() = 0;
};

class btkMemoryBuf : public btkRandomBuf {
public:
    btkMemoryBuf() = default;
    ~btkMemoryBuf() override;
    btkMemoryBuf(const btkMemoryBuf&) = delete;
    // Takes everything the other holds: its chunks, size, positions, get and
    // put areas, tie and locale; the other is left as a new buffer is.
    btkMemoryBuf(btkMemoryBuf&& other) noexcept;
    btkMemoryBuf& operator=(const btkMemoryBuf&) = delete;

    // Frees what it held and sets the chunk size; null (everything released)
    // when the size is not positive or the table cannot be made.
    btkMemoryBuf* SetChunkSize(int64_t chunk_size, int64_t initial_size);
    // Both positions back to 0; chunks and size stay.
    void Reset();
    int64_t Tell() const { return read_position(); }
    void ReleaseChunks();
    // Tied: every seek moves both positions.
    void SetTied(bool tied) { m_tied = tied ? 1 : 0; }

    bool NoteWrite(int64_t position, const char* bytes, int64_t count) override;
    char* ChunkAt(int64_t position, int64_t* room) override;
    bool ChunkAtForRead(int64_t position, char** chunk, int64_t* offset, int64_t* length) override;
    void SetSize(int64_t position) override { m_size = position; }
    int64_t Size() override { return m_size; }
    // Where the next bytes written go, as writing would put them there: the
    // rest of the write position's chunk (made when missing) and its room;
    // null when memory runs out. Commit then counts the bytes placed there
    // (at most the room) as written.
    char* WriteSpace(int64_t* room);
    // As WriteSpace, for a caller that places up to coming bytes there: a
    // chunk not yet made that they fill whole is made without its zero-fill,
    // and *unfilled tells so; the caller then zero-fills whatever part of the
    // room it does not write before it uses the buffer in any other way.
    char* WriteSpace(int64_t* room, int64_t coming, bool* unfilled);
    void Commit(int count) { pbump(count); }
    // Takes up to count bytes from the source's read position as reading
    // them and writing them here would, without copying: the source's whole
    // chunks in that range become shared with this buffer, which takes the
    // source's chunk size (each side copies a shared chunk before it writes
    // into it). Only into an empty buffer (nothing written, write position
    // 0) from a read position on a chunk boundary; the bytes of a last
    // partial chunk are not taken. The count taken, a multiple of the chunk
    // size.
    int64_t ShareFrom(btkMemoryBuf& source, int64_t count);
    // Takes a chunk record holding count bytes (btkMemoryArray::AdoptChunk;
    // its bytes after them zero) as its first chunk, as writing the bytes
    // into it would, without copying them. Only into an empty buffer
    // (nothing written, write position 0) and count at most the chunk size;
    // false, the record still the caller's, otherwise or when memory runs
    // out.
    bool Adopt(uint64_t* record, int64_t count);

    const btkMemoryArray& Array() const { return m_array; }
    btkMemoryArray& Array() { return m_array; }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    std::streamsize xsgetn(char* bytes, std::streamsize count) override;
    int underflow() override;
    int pbackfail(int c) override;
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    int sync() override;

private:
    int64_t read_position() const { return m_read_base + (gptr() - eback()); }
    int64_t write_position() const { return m_write_base + (pptr() - pbase()); }
    void flush_put();
    bool read_area_at(int64_t position);
    // The write address of position and the room to its chunk's end, for a
    // write of `coming` bytes there: a chunk not yet made that the write
    // fills whole is made without zero-filling it (*unfilled then set).
    char* chunk_for_write(int64_t position, int64_t coming, int64_t* room, bool* unfilled);
    // The chunk at index as this buffer's alone, the get area moved along
    // when the chunk was copied; null when memory runs out.
    char* own_chunk(int32_t index);

    int32_t m_tied = 0;
    int64_t m_read_base = 0;   // stream position of eback()
    int64_t m_write_base = 0;  // stream position of pbase()
    int64_t m_size = 0;        // end of the data written so far
    int64_t m_chunk_size = 0;
    btkMemoryArray m_array;
    bool m_owns = false;
};

// The memory buffer a stream reads raw bytes from (its serializer reads
// bytes as they lie, its buffer is a btkMemoryBuf itself); null for any
// other stream.
btkMemoryBuf* btk_raw_memory_input(btkIStream* stream);

class btkMemStream : public btkIOStream {
public:
    btkMemStream() {}
    ~btkMemStream() override;

    // A new buffer of that chunk size, which lies in the stream itself (null
    // serializer: the shared binary one); a buffer an earlier Open made goes.
    bool Open(int64_t chunk_size, btkIOSerializer* serializer);
    bool OpenDefault(btkIOSerializer* serializer) { return Open(1024, serializer); }
    // Uses the caller's buffer, which stays the caller's.
    void Attach(btkMemoryBuf* buffer, btkIOSerializer* serializer);
    // Hands the buffer to the caller, who deletes it, and closes the stream.
    // A buffer the stream made moves, as it stands, into a new one of the
    // heap: null when memory runs out, the stream then left as it was.
    btkMemoryBuf* Detach();
    // Deletes the buffer the stream made.
    bool Close() override { return CloseBuffer(); }
    bool CloseBuffer();
    // The size; the read position stays.
    int64_t Size();
    void Seek(int64_t position, std::ios_base::openmode which);

    btkMemoryBuf* Buffer() const { return m_buffer; }

private:
    btkMemoryBuf* m_buffer = nullptr;
    bool m_owns = false;  // the stream made the buffer: m_buffer is m_made
    // The buffer Open makes, alive while m_owns: most memory streams are
    // opened, used and closed, and stream and buffer are then one block.
    union {
        btkMemoryBuf m_made;
    };
};
