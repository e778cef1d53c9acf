// This module implements memory streams: the chunk table, the memory buffer
// with its independent read and write areas of at most one chunk each, and
// the stream that owns such a buffer.

#include "zarevud/baselib/streamsrc/btkmemstream.h"

#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_alloc.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <new>
#include <typeinfo>
#include <utility>

namespace {

constexpr int32_t s_drop_step = 64;
// What overflow answers for an end-of-file argument: any value but EOF.
constexpr int s_cut_answer = 120;

}  // namespace

// ---- chunk table --------------------------------------------------------------------

btkMemoryArray::~btkMemoryArray()
{
    Release();
}

btkMemoryArray::btkMemoryArray(btkMemoryArray&& other) noexcept
    : m_chunk_size(other.m_chunk_size), m_table(other.m_table), m_entries(other.m_entries)
{
    if (other.m_table == other.m_inline) {
        std::memcpy(m_inline, other.m_inline, sizeof m_inline);
        m_table = m_inline;
    }
    other.m_chunk_size = 0;
    other.m_table = nullptr;
    other.m_entries = 0;
}

void btkMemoryArray::release_table()
{
    FreeChunks(0, m_entries);
    // Most tables lie in line: nothing to free then.
    if (m_table != m_inline)
        btk_free(m_table);
    m_table = nullptr;
    m_entries = 0;
}

bool btkMemoryArray::Reserve(int32_t n)
{
    if (n <= 0)
        return true;
    // The first table of most arrays (a stream's first chunk makes it): the
    // one in line, whose entries need only be emptied.
    if (m_table == nullptr && n <= INLINE_ENTRIES) {
        static_assert(INLINE_ENTRIES == 2);
        m_inline[0] = m_inline[1] = nullptr;
        m_table = m_inline;
        m_entries = n;
        return true;
    }
    if (n < m_entries)
        FreeChunks(n, m_entries - n);
    const auto kept = static_cast<size_t>(std::min(n, m_entries));
    uint64_t** table = m_inline;
    if (n > INLINE_ENTRIES) {
        table = static_cast<uint64_t**>(btk_malloc(sizeof(uint64_t*) * static_cast<size_t>(n)));
        if (table == nullptr)
            return false;
    }
    if (table != m_table && kept != 0)
        std::memcpy(table, m_table, sizeof(uint64_t*) * kept);
    std::memset(table + kept, 0, sizeof(uint64_t*) * (static_cast<size_t>(n) - kept));
    if (m_table != m_inline && m_table != table && m_table != nullptr)
        btk_free(m_table);
    m_table = table;
    m_entries = n;
    return true;
}

char* btkMemoryArray::ChunkAt(int32_t index)
{
    return chunk_at(index, Fill::ZEROS);
}

char* btkMemoryArray::ChunkToOverwrite(int32_t index)
{
    return chunk_at(index, Fill::NONE);
}

uint64_t* btkMemoryArray::new_record(Fill fill) const
{
    const size_t size = sizeof(uint64_t) + static_cast<size_t>(m_chunk_size);
    // The memory manager hands its blocks out zero-filled: the header word
    // starts at 0 and the bytes read as zeros until written.
    if (fill == Fill::ZEROS)
        return static_cast<uint64_t*>(btk_malloc(size));
    auto* record = static_cast<uint64_t*>(btk_malloc_unfilled(size));
    if (record != nullptr)
        *record = 0;
    return record;
}

char* btkMemoryArray::chunk_at(int32_t index, Fill fill)
{
    if (index < 0 || m_chunk_size <= 0)
        return nullptr;
    if (index >= m_entries) {
        if (index > (INT32_MAX - 2) / 2 || !Reserve(index * 2 + 2))
            return nullptr;
    }
    if (m_table[index] == nullptr) {
        uint64_t* record = new_record(fill);
        if (record == nullptr)
            return nullptr;
        m_table[index] = record;
        ChunkMade(index, reinterpret_cast<char*>(record + 1), record);
    }
    return reinterpret_cast<char*>(m_table[index] + 1);
}

bool btkMemoryArray::ShareChunk(int32_t index, btkMemoryArray& from, int32_t from_index)
{
    if (index < 0 || m_chunk_size <= 0 || from.m_chunk_size != m_chunk_size || from.ChunkAt(from_index) == nullptr)
        return false;
    if (index >= m_entries && (index > (INT32_MAX - 2) / 2 || !Reserve(index * 2 + 2)))
        return false;
    FreeChunks(index, 1);
    uint64_t* record = from.m_table[from_index];
    // Only a holder shares a chunk, so the count cannot reach 0 meanwhile.
    std::atomic_ref<uint64_t>(*record).fetch_add(1, std::memory_order_relaxed);
    m_table[index] = record;
    return true;
}

bool btkMemoryArray::AdoptChunk(int32_t index, uint64_t* record)
{
    if (index < 0 || record == nullptr || m_chunk_size <= 0)
        return false;
    if (index >= m_entries && (index > (INT32_MAX - 2) / 2 || !Reserve(index * 2 + 2)))
        return false;
    if (m_table[index] != nullptr)
        FreeChunks(index, 1);
    m_table[index] = record;
    ChunkMade(index, reinterpret_cast<char*>(record + 1), record);
    return true;
}

char* btkMemoryArray::OwnChunk(int32_t index)
{
    if (index < 0 || index >= m_entries || m_table[index] == nullptr)
        return nullptr;
    uint64_t* record = m_table[index];
    // Acquire: the other tables' reads of the chunk happened before they let
    // go of it, so this table may write once it holds the chunk alone.
    if (std::atomic_ref<uint64_t>(*record).load(std::memory_order_acquire) == 0)
        return reinterpret_cast<char*>(record + 1);
    // The copy takes every byte of the chunk: nothing to zero first.
    uint64_t* copy = new_record(Fill::NONE);
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy + 1, record + 1, static_cast<size_t>(m_chunk_size));
    m_table[index] = copy;
    let_go(record);
    return reinterpret_cast<char*>(copy + 1);
}

void btkMemoryArray::let_go(uint64_t* record)
{
    // A chunk no other table holds is this table's alone: no other thread
    // can take a share of it meanwhile.
    std::atomic_ref<uint64_t> others(*record);
    if (others.load(std::memory_order_acquire) == 0 || others.fetch_sub(1, std::memory_order_acq_rel) == 0)
        btk_free(record);
}

char* btkMemoryArray::ChunkIfMade(int32_t index) const
{
    if (index < 0 || index >= m_entries || m_table[index] == nullptr)
        return nullptr;
    return reinterpret_cast<char*>(m_table[index] + 1);
}

char* btkMemoryArray::Locate(int64_t offset, int64_t* room)
{
    if (offset < 0 || m_chunk_size <= 0 || offset / m_chunk_size > INT32_MAX)
        return nullptr;
    char* chunk = ChunkAt(static_cast<int32_t>(offset / m_chunk_size));
    if (chunk == nullptr)
        return nullptr;
    const int64_t inside = offset % m_chunk_size;
    *room = m_chunk_size - inside;
    return chunk + inside;
}

void btkMemoryArray::FreeChunks(int32_t first, int32_t count)
{
    const int32_t end = std::min(m_entries, first + count);
    for (int32_t i = std::max(first, 0); i < end; ++i) {
        if (m_table[i] == nullptr)
            continue;
        const uint64_t others = std::atomic_ref<uint64_t>(*m_table[i]).load(std::memory_order_acquire);
        ChunkFreeing(i, reinterpret_cast<char*>(m_table[i] + 1), others);
        if (others == 0)
            btk_free(m_table[i]);
        else
            let_go(m_table[i]);
        m_table[i] = nullptr;
    }
}

int32_t btkMemoryArray::ChunkCount() const
{
    int32_t count = 0;
    for (int32_t i = 0; i < m_entries; ++i)
        count += m_table[i] != nullptr ? 1 : 0;
    return count;
}

void btkMemoryArray::DropFront(int64_t& offset)
{
    if (m_chunk_size <= 0 || offset < m_chunk_size || offset >= m_chunk_size * m_entries)
        return;
    const int32_t moved = static_cast<int32_t>(std::min<int64_t>(offset / m_chunk_size, s_drop_step));
    uint64_t* front[s_drop_step];
    std::memcpy(front, m_table, sizeof(uint64_t*) * static_cast<size_t>(moved));
    std::memmove(m_table, m_table + moved, sizeof(uint64_t*) * static_cast<size_t>(m_entries - moved));
    std::memcpy(m_table + (m_entries - moved), front, sizeof(uint64_t*) * static_cast<size_t>(moved));
    offset -= moved * m_chunk_size;
}

// ---- memory buffer ----------------------------------------------------------------

btkMemoryBuf::~btkMemoryBuf()
{
    ReleaseChunks();
}

// The standard buffer's copy takes the areas, whose addresses lie in the
// chunks that move along, and the locale.
btkMemoryBuf::btkMemoryBuf(btkMemoryBuf&& other) noexcept
    : btkRandomBuf(other),
      m_tied(other.m_tied),
      m_read_base(other.m_read_base),
      m_write_base(other.m_write_base),
      m_size(other.m_size),
      m_chunk_size(other.m_chunk_size),
      m_array(std::move(other.m_array)),
      m_owns(other.m_owns)
{
    other.setg(nullptr, nullptr, nullptr);
    other.setp(nullptr, nullptr);
    other.m_tied = 0;
    other.m_read_base = other.m_write_base = other.m_size = other.m_chunk_size = 0;
    other.m_owns = false;
}

btkMemoryBuf* btkMemoryBuf::SetChunkSize(int64_t chunk_size, int64_t initial_size)
{
    m_array.Release();
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    m_chunk_size = 0;
    m_owns = false;
    if (chunk_size <= 0 || initial_size < 0)
        return nullptr;
    m_array.SetChunkSize(chunk_size);
    const int64_t entries = (initial_size + chunk_size - 1) / chunk_size;
    if (entries > INT32_MAX || !m_array.Reserve(static_cast<int32_t>(entries))) {
        m_array.Release();
        m_array.SetChunkSize(0);
        return nullptr;
    }
    m_chunk_size = chunk_size;
    m_owns = true;
    m_size = m_read_base = m_write_base = 0;
    return this;
}

void btkMemoryBuf::Reset()
{
    m_read_base = m_write_base = 0;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
}

void btkMemoryBuf::ReleaseChunks()
{
    if (!m_owns)
        return;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    m_array.Release();
    m_array.SetChunkSize(0);
    m_chunk_size = 0;
    m_owns = false;
}

bool btkMemoryBuf::NoteWrite(int64_t position, const char*, int64_t count)
{
    m_size = std::max(m_size, position + count);
    return true;
}

char* btkMemoryBuf::ChunkAt(int64_t position, int64_t* room)
{
    char* address = m_array.Locate(position, room);
    const auto index = static_cast<int32_t>(position / m_chunk_size);
    if (address == nullptr || !m_array.Shared(index))
        return address;
    // Whoever asks for the chunk of a position writes there.
    char* chunk = own_chunk(index);
    return chunk != nullptr ? chunk + position % m_chunk_size : nullptr;
}

char* btkMemoryBuf::own_chunk(int32_t index)
{
    char* before = m_array.ChunkIfMade(index);
    char* after = m_array.OwnChunk(index);
    if (after != nullptr && after != before && eback() == before)
        setg(after, after + (gptr() - before), after + (egptr() - before));
    return after;
}

int64_t btkMemoryBuf::ShareFrom(btkMemoryBuf& source, int64_t count)
{
    const int64_t chunk = source.m_chunk_size;
    if (!m_owns || m_size != 0 || write_position() != 0 || m_array.ChunkCount() != 0 || chunk <= 0 || count < chunk)
        return 0;
    // Reading would first make what the source's writer left in its put area
    // readable; the put area goes, so that the source's next write asks for
    // its chunk again.
    source.flush_put();
    const int64_t start = source.read_position();
    if (start % chunk != 0 || source.m_size - start < chunk)
        return 0;
    const int64_t whole = std::min(count, source.m_size - start) / chunk;
    const int64_t first = start / chunk;
    if (whole > INT32_MAX || first > INT32_MAX - whole)
        return 0;
    // Empty, this buffer takes the source's chunk size (always possible with
    // no initial size).
    if (chunk != m_chunk_size)
        (void)SetChunkSize(chunk, 0);
    if (!m_array.Reserve(static_cast<int32_t>(whole)))
        return 0;
    int32_t shared = 0;
    while (shared < whole && m_array.ShareChunk(shared, source.m_array, static_cast<int32_t>(first) + shared))
        ++shared;
    const int64_t taken = shared * chunk;
    m_write_base = taken;
    m_size = taken;
    source.m_read_base = start + taken;
    source.setg(nullptr, nullptr, nullptr);
    return taken;
}

bool btkMemoryBuf::Adopt(uint64_t* record, int64_t count)
{
    if (!m_owns || m_size != 0 || write_position() != 0 || m_array.ChunkCount() != 0 || count < 0 ||
        count > m_chunk_size || !m_array.AdoptChunk(0, record))
        return false;
    setp(nullptr, nullptr);
    m_write_base = count;
    m_size = count;
    return true;
}

bool btkMemoryBuf::ChunkAtForRead(int64_t position, char** chunk, int64_t* offset, int64_t* length)
{
    if (position < 0 || position >= m_size || m_chunk_size <= 0)
        return false;
    char* bytes = m_array.ChunkAt(static_cast<int32_t>(position / m_chunk_size));
    if (bytes == nullptr)
        return false;
    *chunk = bytes;
    *offset = position % m_chunk_size;
    *length = std::min(m_chunk_size - *offset, m_size - position);
    return true;
}

void btkMemoryBuf::flush_put()
{
    const int64_t count = pptr() - pbase();
    if (count > 0) {
        NoteWrite(m_write_base, pbase(), count);
        m_write_base += count;
    }
    setp(nullptr, nullptr);
}

bool btkMemoryBuf::read_area_at(int64_t position)
{
    char* chunk = nullptr;
    int64_t offset = 0;
    int64_t length = 0;
    if (!ChunkAtForRead(position, &chunk, &offset, &length))
        return false;
    setg(chunk, chunk + offset, chunk + offset + length);
    m_read_base = position - offset;
    return true;
}

char* btkMemoryBuf::WriteSpace(int64_t* room)
{
    bool unfilled = false;
    return WriteSpace(room, 0, &unfilled);
}

char* btkMemoryBuf::WriteSpace(int64_t* room, int64_t coming, bool* unfilled)
{
    *unfilled = false;
    if (pptr() != nullptr && pptr() < epptr()) {
        *room = epptr() - pptr();
        return pptr();
    }
    flush_put();
    char* address = chunk_for_write(m_write_base, coming, room, unfilled);
    if (address == nullptr)
        return nullptr;
    setp(address, address + *room);
    return address;
}

int btkMemoryBuf::overflow(int c)
{
    flush_put();
    const int64_t position = m_write_base;
    if (c == BTK_STREAM_EOF_VALUE) {
        SetSize(position);  // what lay beyond the write position is dropped
        if (eback() != nullptr && m_read_base + (egptr() - eback()) > position) {
            m_read_base = read_position();
            setg(nullptr, nullptr, nullptr);
        }
        return s_cut_answer;
    }
    int64_t room = 0;
    char* address = ChunkAt(position, &room);
    if (address == nullptr)
        return BTK_STREAM_EOF_VALUE;
    setp(address, address + room);
    *pptr() = static_cast<char>(c);
    pbump(1);
    return c;
}

// What the stream buffer's own sputn does, putting each next chunk in place
// as overflow would, but knowing how much is coming: a chunk the write
// covers whole need not be zero-filled first.
std::streamsize btkMemoryBuf::xsputn(const char* bytes, std::streamsize count)
{
    std::streamsize written = 0;
    while (written < count) {
        if (pptr() == epptr()) {
            flush_put();
            int64_t room = 0;
            bool unfilled = false;
            char* address = chunk_for_write(m_write_base, count - written, &room, &unfilled);
            if (address == nullptr)
                break;
            setp(address, address + room);
        }
        const auto n = static_cast<int>(std::min<std::streamsize>({epptr() - pptr(), count - written, INT_MAX}));
        std::memcpy(pptr(), bytes + written, static_cast<size_t>(n));
        pbump(n);
        written += n;
    }
    return written;
}

// What the stream buffer's own sgetn does, a get area at a time, without
// its call to uflow and the byte taken apart for each area. A read that
// reaches the end of the data with no bytes waiting in the put area stops
// there, as underflow would answer, keeping its spent get area: the read
// of a whole body ends so, and the next read asks again. A class derived
// from this one is asked through its own underflow, which may do more.
std::streamsize btkMemoryBuf::xsgetn(char* bytes, std::streamsize count)
{
    const bool own_underflow = typeid(*this) == typeid(btkMemoryBuf);
    std::streamsize got = 0;
    while (got < count) {
        if (gptr() == egptr() && ((own_underflow && pptr() == pbase() && read_position() >= m_size) ||
                                  underflow() == BTK_STREAM_EOF_VALUE))
            break;
        const auto n = static_cast<int>(std::min<std::streamsize>({egptr() - gptr(), count - got, INT_MAX}));
        std::memcpy(bytes + got, gptr(), static_cast<size_t>(n));
        gbump(n);
        got += n;
    }
    return got;
}

char* btkMemoryBuf::chunk_for_write(int64_t position, int64_t coming, int64_t* room, bool* unfilled)
{
    *unfilled = false;
    if (m_chunk_size > 0 && coming >= m_chunk_size && position >= 0 && position % m_chunk_size == 0 &&
        position / m_chunk_size <= INT32_MAX) {
        const auto index = static_cast<int32_t>(position / m_chunk_size);
        if (m_array.ChunkIfMade(index) == nullptr) {
            char* chunk = m_array.ChunkToOverwrite(index);
            if (chunk != nullptr) {
                *room = m_chunk_size;
                *unfilled = true;
            }
            return chunk;
        }
    }
    return ChunkAt(position, room);
}

int btkMemoryBuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    flush_put();
    const int64_t position = read_position();
    setg(nullptr, nullptr, nullptr);
    m_read_base = position;
    // Nothing lies at or past the size (ChunkAtForRead would say so): a
    // reader asks here once more at the end of nearly every read.
    if (position >= m_size || !read_area_at(position))
        return BTK_STREAM_EOF_VALUE;
    return traits_type::to_int_type(*gptr());
}

int btkMemoryBuf::pbackfail(int c)
{
    const int64_t position = read_position();
    if (position <= 0)
        return BTK_STREAM_EOF_VALUE;
    flush_put();
    if (!read_area_at(position - 1))
        return BTK_STREAM_EOF_VALUE;
    if (c == BTK_STREAM_EOF_VALUE)
        return traits_type::not_eof(c);
    // The byte put back changes the data: the chunk must be this buffer's.
    if (own_chunk(static_cast<int32_t>((position - 1) / m_chunk_size)) == nullptr)
        return BTK_STREAM_EOF_VALUE;
    *gptr() = static_cast<char>(c);
    return c;
}

btkMemoryBuf::pos_type btkMemoryBuf::seekoff(off_type offset, std::ios_base::seekdir direction,
                                             std::ios_base::openmode which)
{
    const bool read_side = (which & std::ios_base::in) != 0;
    const bool write_side = (which & std::ios_base::out) != 0;
    int64_t target;
    if (direction == std::ios_base::beg) {
        target = offset;
    } else if (direction == std::ios_base::cur) {
        if (read_side == write_side)
            return pos_type(off_type(-1));  // one side, and only one, names the position
        const int64_t current = read_side ? read_position() : write_position();
        target = current + offset;
        if (offset == 0)
            return pos_type(off_type(target));
    } else {
        sync();
        target = m_size + offset;
    }
    if (target < 0)
        return pos_type(off_type(-1));
    if (m_tied != 0 || read_side) {
        m_read_base = target;
        setg(nullptr, nullptr, nullptr);
    }
    if (m_tied != 0 || write_side) {
        flush_put();
        m_write_base = target;
    }
    return pos_type(off_type(target));
}

btkMemoryBuf::pos_type btkMemoryBuf::seekpos(pos_type position, std::ios_base::openmode which)
{
    return seekoff(off_type(position), std::ios_base::beg, which);
}

int btkMemoryBuf::sync()
{
    // What was written counts as data from here; the rest of the put area
    // stays for the next write, which then goes on in place instead of
    // looking its chunk up again (a writer that flushes after each of many
    // small messages would otherwise look up the same chunk for each). A
    // class derived from this one gets its writes back through overflow.
    char* const next = pptr();
    char* const end = epptr();
    flush_put();
    if (next != end && typeid(*this) == typeid(btkMemoryBuf))
        setp(next, end);
    m_read_base = read_position();
    setg(nullptr, nullptr, nullptr);
    return 0;
}

btkMemoryBuf* btk_raw_memory_input(btkIStream* stream)
{
    btkIOSerializer* serializer = stream != nullptr ? stream->Serializer() : nullptr;
    if (serializer == nullptr || serializer->IntegerLayout() == btkIntegerLayout::BY_OPERATIONS)
        return nullptr;
    // The class itself, not one derived from it, which may keep its bytes
    // otherwise; comparing the class is also far cheaper than a cast that
    // searches the class tree, which every message read from a connection
    // would pay for nothing.
    std::streambuf* buffer = stream->InputBuffer();
    return buffer != nullptr && typeid(*buffer) == typeid(btkMemoryBuf) ? static_cast<btkMemoryBuf*>(buffer) : nullptr;
}

// ---- memory stream -------------------------------------------------------------------

btkMemStream::~btkMemStream()
{
    CloseIfAttached();
    // The buffer made here goes before the member it lies in, attached or not.
    (void)CloseBuffer();
}

bool btkMemStream::Open(int64_t chunk_size, btkIOSerializer* serializer)
{
    // The one size a new buffer refuses (it reserves nothing): the stream
    // stays as it was.
    if (chunk_size <= 0)
        return false;
    if (m_owns)
        m_made.~btkMemoryBuf();
    new (&m_made) btkMemoryBuf();
    (void)m_made.SetChunkSize(chunk_size, 0);
    m_buffer = &m_made;
    m_owns = true;
    AttachBuffer(&m_made, serializer != nullptr ? serializer : btkBinarySerializer::Instance());
    return true;
}

void btkMemStream::Attach(btkMemoryBuf* buffer, btkIOSerializer* serializer)
{
    m_buffer = buffer;
    m_owns = false;
    AttachBuffer(buffer, serializer != nullptr ? serializer : btkBinarySerializer::Instance());
}

btkMemoryBuf* btkMemStream::Detach()
{
    btkMemoryBuf* buffer = m_buffer;
    if (m_owns) {
        // The caller's buffer outlives the stream, and so the member it lies in.
        buffer = new (std::nothrow) btkMemoryBuf(std::move(m_made));
        if (buffer == nullptr)
            return nullptr;
        m_made.~btkMemoryBuf();
    }
    m_buffer = nullptr;
    m_owns = false;
    CloseIfAttached();
    m_in = m_out = nullptr;
    return buffer;
}

bool btkMemStream::CloseBuffer()
{
    if (m_owns)
        m_made.~btkMemoryBuf();
    m_buffer = nullptr;
    m_owns = false;
    m_in = m_out = nullptr;
    return true;
}

int64_t btkMemStream::Size()
{
    if (m_buffer == nullptr)
        return 0;
    const int64_t saved = m_buffer->Tell();
    const int64_t size = m_buffer->pubseekoff(0, std::ios_base::end, std::ios_base::in);
    m_buffer->pubseekpos(saved, std::ios_base::in);
    return size;
}

void btkMemStream::Seek(int64_t position, std::ios_base::openmode which)
{
    if (m_buffer == nullptr || m_buffer->pubseekpos(position, which) == std::streampos(std::streamoff(-1)))
        SetState(BTK_STREAM_BAD);
    else
        m_state &= ~BTK_STREAM_EOF;
}
