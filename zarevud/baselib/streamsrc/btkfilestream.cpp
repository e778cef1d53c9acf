// This module implements file streams: the file buffer with its write-back
// cache over system file handles, its text mode over C-runtime streams,
// temporary files, and the stream that owns such a buffer.

#include "zarevud/baselib/streamsrc/btkfilestream.h"

#include "platform/plat_crtfile.h"
#include "platform/plat_fileio.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_winfile.h"
#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"
#include "zarevud/rtlcore/srcwrappers/btk_string.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// These are the bits that pick a row of s_open_ways. BTK_FILE_AT_END and BTK_FILE_BINARY stay out
// because they are handled apart from the table, so mode 0x23 is looked up as 0x03.
constexpr int32_t s_mode_key = BTK_FILE_READ | BTK_FILE_WRITE | BTK_FILE_KEEP | BTK_FILE_CREATE;
constexpr uint32_t s_random_access = 0x10000000;
constexpr uint32_t s_temporary = 0x100;
constexpr int64_t s_stream_cache = 4096;

// How one accepted mode opens its file in each kind.
struct OpenWay {
    int32_t key;
    uint32_t access;       // binary
    uint32_t disposition;  // binary
    const char* text_mode;
    int text_flags;
};

// A combination without a row here cannot be opened, for example BTK_FILE_READ with BTK_FILE_KEEP
// (0x09). Existing content survives exactly in the rows with PLAT_OPEN_EXISTING or
// PLAT_OPEN_ALWAYS, and their text flags lack PLAT_O_TRUNC to match. A new row has to keep both
// halves in step.
const OpenWay s_open_ways[] = {
    {BTK_FILE_READ, PLAT_GENERIC_READ, PLAT_OPEN_EXISTING, "r", PLAT_O_RDONLY},
    {BTK_FILE_WRITE, PLAT_GENERIC_WRITE, PLAT_CREATE_ALWAYS, "w", PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_TRUNC},
    {BTK_FILE_WRITE | BTK_FILE_CREATE, PLAT_GENERIC_WRITE, PLAT_CREATE_ALWAYS, "w",
     PLAT_O_WRONLY | PLAT_O_CREAT | PLAT_O_TRUNC},
    {BTK_FILE_READ | BTK_FILE_WRITE, PLAT_GENERIC_READ | PLAT_GENERIC_WRITE, PLAT_OPEN_ALWAYS, "r+",
     PLAT_O_RDWR | PLAT_O_CREAT},
    {BTK_FILE_READ | BTK_FILE_WRITE | BTK_FILE_KEEP, PLAT_GENERIC_READ | PLAT_GENERIC_WRITE, PLAT_OPEN_ALWAYS, "r+",
     PLAT_O_RDWR | PLAT_O_CREAT},
    {BTK_FILE_WRITE | BTK_FILE_KEEP, PLAT_GENERIC_WRITE, PLAT_OPEN_ALWAYS, "w", PLAT_O_WRONLY | PLAT_O_CREAT},
    {BTK_FILE_READ | BTK_FILE_WRITE | BTK_FILE_CREATE, PLAT_GENERIC_READ | PLAT_GENERIC_WRITE, PLAT_CREATE_ALWAYS,
     "w+", PLAT_O_RDWR | PLAT_O_CREAT | PLAT_O_TRUNC},
};

// Returns null for a mode without a row. btkFileBuf::Open relies on that to refuse the mode, and
// open_text and open_binary then use the row without checking it again.
const OpenWay* open_way(int32_t mode)
{
    for (const OpenWay& way : s_open_ways) {
        if (way.key == (mode & s_mode_key))
            return &way;
    }
    return nullptr;
}


// The storage of the exported plain stream: made at load, ended only by
// its exit function.
union StdStreamStorage {
    // As a union member the stream is not destroyed automatically when the program ends. The empty
    // destructor below leaves that to StdStreamExit.
    btkProcess::DefaultStream stream;
    constexpr StdStreamStorage() : stream() {}
    ~StdStreamStorage() {}
};
// constinit makes the compiler reject any initialisation at run time, so constructors of other
// global objects can already use the stream, whatever their order.
constinit StdStreamStorage s_std_stream;

}  // namespace

btkProcess::DefaultStream& btkProcess::StdStream = s_std_stream.stream;

void btkProcess::StdStreamExit()
{
    // A user after the exit (a later exit function, a thread still running)
    // finds a stream with nothing open again rather than a destroyed object.
    s_std_stream.stream.~DefaultStream();
    // The new object has the same type and address, so the StdStream reference goes on naming a
    // live stream.
    new (&s_std_stream.stream) DefaultStream();
}

// ---- buffer: opening and closing ----------------------------------------------------

btkFileBuf::btkFileBuf(int64_t cache_size) : m_handle(PLAT_INVALID_HANDLE_VALUE)
{
    // A failed allocation is not an error: m_cache stays null, cached() is false, and binary reads
    // and writes go straight to the device.
    if (cache_size > 0) {
        m_cache = static_cast<char*>(btk_malloc(static_cast<size_t>(cache_size)));
        if (m_cache != nullptr) {
            m_cache_size = cache_size;
            m_owns_cache = true;
        }
    }
}

btkFileBuf::~btkFileBuf()
{
    write_back();
    free_cache();
    Close();
}

void btkFileBuf::free_cache()
{
    // Memory handed in through SetCache belongs to the caller and is only forgotten here.
    if (m_owns_cache)
        btk_free(m_cache);
    m_cache = nullptr;
    m_cache_size = 0;
    m_owns_cache = false;
    // Equal bounds mean an empty window and nothing dirty, so no later read or write back can
    // refer to the cache that has gone.
    m_window_start = m_window_end = m_dirty_start = m_dirty_end = m_position;
}

void btkFileBuf::SetCache(char* memory, int64_t size)
{
    write_back();
    free_cache();
    if (memory != nullptr && size > 0) {
        m_cache = memory;
        m_cache_size = size;
    }
}

// Needs a key that open_way accepts. The descriptor is opened first because its flags carry the
// sharing and no-inherit choices, which a plain stream open does not offer in this form; the C
// stream is then wrapped around it.
bool btkFileBuf::open_text(const char* name, int32_t key)
{
    const OpenWay* way = open_way(key);
    const btkString host = btkFSHostName(name);
    const int descriptor = btk_sopen(host.Text(), way->text_flags | PLAT_O_TEXT | PLAT_O_NOINHERIT, PLAT_SH_DENYNO,
                                     PLAT_S_IREAD | PLAT_S_IWRITE);
    if (descriptor < 0)
        return false;
    FILE* stream = btk_fdopen(descriptor, way->text_mode);
    // Until the stream exists the descriptor has no other owner, so it has to be closed here.
    // Later, closing the stream closes it too.
    if (stream == nullptr) {
        btk_close(descriptor);
        return false;
    }
    // setvbuf has to come before the first read or write on the stream. From here on the C runtime
    // manages this memory: cached() is false for text, so the window and dirty bounds say nothing
    // about it.
    if (m_cache != nullptr)
        btk_setvbuf(stream, m_cache, _IOFBF, static_cast<size_t>(m_cache_size));
    else
        btk_setvbuf(stream, nullptr, _IONBF, 0);
    m_descriptor = descriptor;
    m_stream = stream;
    m_handle = plat_get_osfhandle(descriptor);
    m_last_text_op = 0;
    return true;
}

bool btkFileBuf::open_binary(const char* name, int32_t key)
{
    const OpenWay* way = open_way(key);
    const btkString host = btkFSHostName(name);
    const PlatHandle handle =
        btk_CreateFileA(host.Text(), way->access, PLAT_FILE_SHARE_READ | PLAT_FILE_SHARE_WRITE, nullptr,
                        way->disposition, PLAT_FILE_ATTRIBUTE_NORMAL | s_random_access, nullptr);
    if (handle == PLAT_INVALID_HANDLE_VALUE)
        return false;
    m_handle = handle;
    // A new handle starts at offset 0, so a first access there needs no seek.
    m_device_position = 0;
    return true;
}

bool btkFileBuf::Open(const char* name, int32_t mode)
{
    // An open buffer is refused rather than replaced, which is why Reopen closes first.
    if (m_open || name == nullptr || open_way(mode) == nullptr)
        return false;
    m_mode = mode;  // the device calls below look at the kind
    const bool opened = (mode & BTK_FILE_BINARY) != 0 ? open_binary(name, mode) : open_text(name, mode);
    if (!opened) {
        m_mode = 0;
        return false;
    }
    SetOpenState(mode, true);
    return true;
}

// Picks a name and creates the file in one loop. PLAT_CREATE_NEW fails if the file already exists,
// so a name taken by someone else in the meantime leads to another try with a new name, while any
// other error gives up. The share mode of 0 keeps others from opening the file while it is in use.
bool btkFileBuf::OpenTemp(bool keep, btkFSEntry* entry)
{
    if (m_open)
        return false;
    while (true) {
        btkFSEntry name;
        if (!name.SetToTempFile("fb"))
            return false;
        const btkString host = btkFSHostName(name.Text());
        uint32_t flags = s_random_access | PLAT_FILE_ATTRIBUTE_HIDDEN;
        // Without an entry nobody learns the name, so the system is told to delete the file when
        // its handle closes.
        if (entry == nullptr)
            flags |= s_temporary | PLAT_FILE_FLAG_DELETE_ON_CLOSE;
        const PlatHandle handle = btk_CreateFileA(host.Text(), PLAT_GENERIC_READ | PLAT_GENERIC_WRITE, 0, nullptr,
                                                  PLAT_CREATE_NEW, flags, nullptr);
        if (handle == PLAT_INVALID_HANDLE_VALUE) {
            if (plat_get_last_error() == PLAT_ERROR_FILE_EXISTS)
                continue;
            return false;
        }
        // The caller's entry is set only once the file exists and stays untouched on failure.
        if (entry != nullptr)
            *entry = name;
        m_handle = handle;
        m_device_position = 0;
        m_mode = BTK_FILE_BINARY;
        // 0x23 is read, write and binary; 0x2B adds BTK_FILE_KEEP (0x08). Neither has
        // BTK_FILE_AT_END, and a new file is empty anyway.
        SetOpenState(keep ? 0x2B : 0x23, true);
        return true;
    }
}

// Starts the buffer's state over for a device that is already open. m_mode has to be set before
// the position is asked for, since the device calls choose between handle and C stream by it.
void btkFileBuf::SetOpenState(int32_t mode, bool owns)
{
    m_open = true;
    m_owns_device = owns;
    // These two bits act only at opening, so 0x13 is remembered as 0x03.
    m_mode = mode & ~(BTK_FILE_AT_END | BTK_FILE_CREATE);
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    m_position = (mode & BTK_FILE_AT_END) != 0 ? DeviceSeek(0, SEEK_END) : DeviceTell();
    // A device that cannot tell its position is counted from 0.
    if (m_position < 0)
        m_position = 0;
    m_window_start = m_window_end = m_dirty_start = m_dirty_end = m_position;
}

bool btkFileBuf::Close()
{
    bool ok = true;
    if (m_open && m_owns_device) {
        // The two results are taken separately so that the device is closed even if the write back
        // fails. The write back comes first because it needs the open handle.
        const bool written = write_back();
        const bool closed = DeviceClose();
        ok = written && closed;
    }
    m_open = false;
    m_owns_device = false;
    m_mode = 0;
    m_window_start = m_window_end = m_dirty_start = m_dirty_end = m_position = 0;
    setg(nullptr, nullptr, nullptr);
    setp(nullptr, nullptr);
    return ok;
}

// Null means that the new opening failed; the buffer is then closed, as the earlier file has been
// given up already.
btkFileBuf* btkFileBuf::Reopen(const char* name, int32_t mode)
{
    Close();
    return Open(name, mode) ? this : nullptr;
}

// ---- buffer: device ------------------------------------------------------------------

int64_t btkFileBuf::DeviceRead(char* buffer, int64_t count)
{
    if (binary()) {
        uint32_t read = 0;
        // The system call counts in 32 bits, so a larger request is cut and the result is the
        // number of bytes really read.
        const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(count, UINT32_MAX));
        if (plat_read_file(m_handle, buffer, wanted, &read) == 0) {
            // After a failure the device may be anywhere. With -1 the next device_at seeks instead
            // of trusting the old value.
            m_device_position = -1;
            return -1;
        }
        m_device_position += read;
        return read;
    }
    if (m_last_text_op == 2)
        btk_fseek(m_stream, 0, SEEK_CUR);  // a read after a write needs a seek
    m_last_text_op = 1;
    const size_t read = btk_fread(buffer, 1, static_cast<size_t>(count), m_stream);
    // In text mode a short count is accepted only at the end of the file; otherwise it is reported
    // as an error, even if some bytes arrived.
    if (read == static_cast<size_t>(count) || btk_feof(m_stream))
        return static_cast<int64_t>(read);
    return -1;
}

int64_t btkFileBuf::DeviceWrite(const char* buffer, int64_t count)
{
    if (binary()) {
        uint32_t written = 0;
        // A cut or partial write returns fewer bytes than asked for. The callers in the cache code
        // compare the result with their count and treat less as failure.
        const uint32_t wanted = static_cast<uint32_t>(std::min<int64_t>(count, UINT32_MAX));
        if (plat_write_file(m_handle, buffer, wanted, &written) == 0) {
            m_device_position = -1;
            return -1;
        }
        m_device_position += written;
        return written;
    }
    if (m_last_text_op == 1)
        btk_fseek(m_stream, 0, SEEK_CUR);  // a write after a read needs a seek
    m_last_text_op = 2;
    if (count == 1)
        return btk_fputc(static_cast<unsigned char>(buffer[0]), m_stream) == EOF ? -1 : 1;
    return btk_fwrite(buffer, 1, static_cast<size_t>(count), m_stream) == static_cast<size_t>(count) ? count : -1;
}

bool btkFileBuf::Truncate(int64_t size, int64_t current)
{
    // The position has to be asked for before the cut, because the binary way moves the device.
    // With the device at 40, Truncate(100, -1) seeks to 100, cuts there and returns to 40.
    if (current < 0)
        current = DeviceTell();
    if (binary()) {
        // The system ends the file at the handle's current position, hence the seek first.
        if (DeviceSeek(size, SEEK_SET) < 0 || plat_set_end_of_file(m_handle) == 0)
            return false;
    } else {
        // Bytes still in the C stream's buffer have to reach the file before its size is changed
        // through the descriptor underneath.
        if (!DeviceFlush() || plat_chsize(m_descriptor, size) != 0)
            return false;
    }
    return current < 0 || DeviceSeek(current, SEEK_SET) >= 0;
}

int64_t btkFileBuf::DeviceSeek(int64_t offset, int whence)
{
    if (binary()) {
        int64_t position = -1;
        // SEEK_SET, SEEK_CUR and SEEK_END have the same values (0, 1, 2) as the system's move
        // methods, so whence passes through unchanged.
        if (plat_set_file_pointer_ex(m_handle, offset, &position, static_cast<uint32_t>(whence)) == 0) {
            m_device_position = -1;
            return -1;
        }
        m_device_position = position;
        return position;
    }
    // A seek is what the C runtime asks for between reading and writing, so after it either may
    // follow without another one.
    m_last_text_op = 0;
    if (btk_fseek(m_stream, offset, whence) != 0)
        return -1;
    return btk_ftell(m_stream);
}

bool btkFileBuf::DeviceFlush()
{
    // Binary writes do not pass through the C runtime, so it holds nothing to flush. Bytes in the
    // buffer's own cache are the business of write_back, not of this call.
    if (binary())
        return true;
    return btk_fflush(m_stream) == 0 && !btk_ferror(m_stream);
}

int64_t btkFileBuf::DeviceTell()
{
    // A seek by 0 moves nothing but also refreshes m_device_position.
    if (binary())
        return DeviceSeek(0, SEEK_CUR);
    return btk_ftell(m_stream);
}

bool btkFileBuf::DeviceClose()
{
    // Closing the C stream closes its descriptor and the system handle below it. m_handle is
    // therefore only reset here, as closing it again would hit a handle that is gone.
    if (m_stream != nullptr) {
        const bool closed = btk_fclose(m_stream) == 0;
        m_stream = nullptr;
        m_descriptor = -1;
        m_handle = PLAT_INVALID_HANDLE_VALUE;
        return closed;
    }
    if (m_handle == PLAT_INVALID_HANDLE_VALUE)
        return true;
    const bool closed = btk_CloseHandle(m_handle) != 0;
    m_handle = PLAT_INVALID_HANDLE_VALUE;
    m_device_position = -1;
    return closed;
}

// ---- buffer: cache -----------------------------------------------------------------

bool btkFileBuf::device_at(int64_t position)
{
    // Runs of consecutive reads or writes find the device in place and save the system call. The
    // unknown value -1 matches no real position and so leads to a seek.
    if (m_device_position == position)
        return true;
    return DeviceSeek(position, SEEK_SET) == position;
}

bool btkFileBuf::write_back()
{
    if (m_dirty_end <= m_dirty_start || m_cache == nullptr)
        return true;
    const int64_t count = m_dirty_end - m_dirty_start;
    // With the window starting at 1000 and dirty bytes from 1200 to 1500, this writes 300 bytes
    // from offset 200 in the cache. On failure the dirty range stays as it was, so a later call
    // tries the same bytes again.
    if (!device_at(m_dirty_start) || DeviceWrite(m_cache + (m_dirty_start - m_window_start), count) != count)
        return false;
    // Only the dirty range is emptied; the window stays, and its bytes can still be read from the
    // cache.
    m_dirty_start = m_dirty_end;
    return true;
}

int64_t btkFileBuf::read_cached(char* target, int64_t count)
{
    // A refill overwrites the cache, so unwritten bytes have to leave it first.
    if (!write_back())
        return -1;
    // Text reads always take this way. They skip device_at because m_device_position is kept for
    // binary files only.
    if (!cached()) {
        if (binary() && !device_at(m_position))
            return -1;
        const int64_t read = DeviceRead(target, count);
        if (read < 0)
            return -1;
        m_position += read;
        return read;
    }
    int64_t delivered = 0;
    // Each round copies what the window holds and then refills it at the position. Reading 5000
    // bytes from offset 0 of a 6000-byte file with a 4096-byte cache copies 4096, refills with the
    // remaining 1904 and copies 904 of them.
    while (true) {
        if (m_position >= m_window_start && m_position < m_window_end) {
            const int64_t take = std::min(m_window_end - m_position, count - delivered);
            std::memcpy(target + delivered, m_cache + (m_position - m_window_start), static_cast<size_t>(take));
            delivered += take;
            m_position += take;
        }
        if (delivered == count)
            return delivered;
        // An error after some bytes were delivered returns those bytes, so the caller sees a short
        // read instead of losing them.
        if (!device_at(m_position))
            return delivered > 0 ? delivered : -1;
        const int64_t read = DeviceRead(m_cache, m_cache_size);
        if (read < 0)
            return delivered > 0 ? delivered : -1;
        m_window_start = m_dirty_start = m_dirty_end = m_position;
        m_window_end = m_position + read;
        if (read < m_cache_size) {
            // End of file: what the last fill brought is all there is.
            const int64_t take = std::min(read, count - delivered);
            std::memcpy(target + delivered, m_cache, static_cast<size_t>(take));
            delivered += take;
            m_position += take;
            return delivered;
        }
    }
}

int64_t btkFileBuf::write_cached(const char* data, int64_t count)
{
    // With BTK_FILE_KEEP each write first moves to the file's end. That seek writes the cache
    // back, so leaving it out while appending lets many small writes gather in the cache.
    if ((m_mode & BTK_FILE_KEEP) != 0) {
        // Unwritten appended bytes already end at the position: stay there.
        const bool appending = cached() && m_dirty_end > m_dirty_start && m_position == m_dirty_end;
        if (!appending && seekoff(0, std::ios_base::end, std::ios_base::out) == pos_type(off_type(-1)))
            return -1;
    }
    if (!cached()) {
        if (binary() && !device_at(m_position))
            return -1;
        if (DeviceWrite(data, count) != count)
            return -1;
        // Without memory for buffering the bytes are pushed out at once. When the C stream buffers
        // in m_cache, flushing is left to it and to sync.
        if (m_cache == nullptr && !DeviceFlush())
            return -1;
        m_position += count;
        return count;
    }
    // A position equal to m_window_end just extends the window. One byte further would leave a
    // hole of unknown bytes in it, so the window is written back and started anew.
    if (m_position < m_window_start || m_position > m_window_end) {
        if (!write_back())
            return -1;
        m_window_start = m_window_end = m_dirty_start = m_dirty_end = m_position;
    }
    const bool clean = m_dirty_end <= m_dirty_start;
    // There is a single dirty range, so new bytes may join it only if they overlap or touch it.
    // With 10 to 20 dirty, a write at 50 goes on to the write back below.
    if (clean || (m_position >= m_dirty_start && m_position <= m_dirty_end)) {
        const int64_t dirty_start = clean ? m_position : m_dirty_start;
        const int64_t dirty_end = std::max(clean ? m_position : m_dirty_end, m_position + count);
        if (m_position + count <= m_window_start + m_cache_size) {
            std::memcpy(m_cache + (m_position - m_window_start), data, static_cast<size_t>(count));
            m_window_end = std::max(m_window_end, m_position + count);
            m_dirty_start = dirty_start;
            m_dirty_end = dirty_end;
            m_position += count;
            return count;
        }
        // The bytes no longer fit behind the window's start, but the dirty range alone still fits
        // the cache. With 4096 bytes of cache, a window from 0 and 3000 to 4000 dirty, writing 200
        // at 4000 moves 1000 bytes to the front, starts the window at 3000 and copies the new
        // bytes to offset 1000. memmove is needed as the two places can overlap.
        if (dirty_end - dirty_start <= m_cache_size) {
            // Move the unwritten bytes to the cache's start and add these.
            std::memmove(m_cache, m_cache + (dirty_start - m_window_start),
                         static_cast<size_t>((clean ? m_position : m_dirty_end) - dirty_start));
            m_window_start = dirty_start;
            std::memcpy(m_cache + (m_position - m_window_start), data, static_cast<size_t>(count));
            m_window_end = dirty_end;
            m_dirty_start = dirty_start;
            m_dirty_end = dirty_end;
            m_position += count;
            return count;
        }
    }
    // The new bytes cannot join the dirty range, which has to reach the device before the window
    // is replaced.
    if (!write_back())
        return -1;
    if (count <= m_cache_size) {
        std::memcpy(m_cache, data, static_cast<size_t>(count));
        m_window_start = m_dirty_start = m_position;
        m_window_end = m_dirty_end = m_position + count;
    } else {
        // Data larger than the cache goes to the device directly, leaving an empty window at its
        // end.
        m_window_start = m_window_end = m_dirty_start = m_dirty_end = m_position + count;
        if (!device_at(m_position) || DeviceWrite(data, count) != count)
            return -1;
    }
    m_position += count;
    return count;
}

// ---- buffer: standard operations --------------------------------------------------------

bool btkFileBuf::drop_get_area()
{
    // underflow moves m_position past the byte it offers. If that byte was not taken, one is
    // unread and the position goes back, say from 11 to 10.
    const std::streamsize unread = egptr() - gptr();
    setg(nullptr, nullptr, nullptr);
    if (unread <= 0)
        return true;
    m_position -= unread;
    // With the cache, m_position alone decides what comes next; without it the device has run
    // ahead and has to move back too.
    return cached() || DeviceSeek(m_position, SEEK_SET) >= 0;
}

int btkFileBuf::overflow(int c)
{
    if (!m_open || (m_mode & BTK_FILE_WRITE) == 0 || !drop_get_area())
        return BTK_STREAM_EOF_VALUE;
    // An end-of-file argument carries no byte to write and counts as success.
    if (c != BTK_STREAM_EOF_VALUE) {
        const char byte = static_cast<char>(c);
        if (write_cached(&byte, 1) != 1)
            return BTK_STREAM_EOF_VALUE;
    }
    // The put area stays empty, so each single character put into the buffer comes back to
    // overflow and m_position stays exact.
    setp(&m_byte, &m_byte);
    return 0;
}

int btkFileBuf::underflow()
{
    if (!m_open || (m_mode & BTK_FILE_READ) == 0)
        return BTK_STREAM_EOF_VALUE;
    // Asking again without taking the byte has to give the same byte, so nothing is read here.
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    setp(nullptr, nullptr);
    if (read_cached(&m_byte, 1) != 1)
        return BTK_STREAM_EOF_VALUE;
    setg(&m_byte, &m_byte, &m_byte + 1);
    // to_int_type turns the byte 0xFF into 255, which keeps it apart from the end-of-file value.
    return traits_type::to_int_type(m_byte);
}

std::streamsize btkFileBuf::xsgetn(char* target, std::streamsize count)
{
    // drop_get_area hands back a byte that was looked at but not taken, so it comes first in
    // target again.
    if (!m_open || (m_mode & BTK_FILE_READ) == 0 || count <= 0 || !drop_get_area())
        return 0;
    setp(nullptr, nullptr);
    const int64_t read = read_cached(target, count);
    return read < 0 ? 0 : read;
}

std::streamsize btkFileBuf::xsputn(const char* data, std::streamsize count)
{
    if (!m_open || (m_mode & BTK_FILE_WRITE) == 0 || count <= 0 || !drop_get_area())
        return 0;
    setp(nullptr, nullptr);
    // All or nothing: a failed write reports 0 bytes, even if part of them reached the device.
    return write_cached(data, count) == count ? count : 0;
}

// The open mode argument is ignored because reading and writing share one position.
btkFileBuf::pos_type btkFileBuf::seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode)
{
    if (!m_open || !drop_get_area())
        return pos_type(off_type(-1));
    setp(nullptr, nullptr);
    int64_t target;
    if (direction == std::ios_base::beg) {
        target = offset;
    } else if (direction == std::ios_base::cur) {
        // Text mode reads a CR LF pair as one character, so counting delivered bytes can fall
        // behind the file offset. The C stream is asked instead.
        if (!binary()) {
            const int64_t at = DeviceTell();
            if (at < 0)
                return pos_type(off_type(-1));
            m_position = at;
        }
        target = m_position + offset;
    } else {
        // Unwritten bytes may lie past the device's end of file. With a 100-byte file and 100 to
        // 150 dirty, the end would otherwise come out as 100 instead of 150.
        if (!write_back())
            return pos_type(off_type(-1));
        const int64_t end = DeviceSeek(0, SEEK_END);
        if (end < 0)
            return pos_type(off_type(-1));
        target = end + offset;
    }
    return pos_type(off_type(seek_to(target)));
}

btkFileBuf::pos_type btkFileBuf::seekpos(pos_type position, std::ios_base::openmode)
{
    if (!m_open || !drop_get_area())
        return pos_type(off_type(-1));
    setp(nullptr, nullptr);
    // Position -1 stands for the file's end here, so a failed position passed in moves there
    // instead of being refused.
    if (off_type(position) == -1) {
        if (!write_back())
            return pos_type(off_type(-1));
        const int64_t end = DeviceSeek(0, SEEK_END);
        if (end < 0)
            return pos_type(off_type(-1));
        if (cached())
            m_window_start = m_window_end = m_dirty_start = m_dirty_end = end;
        m_position = end;
        return pos_type(off_type(end));
    }
    return pos_type(off_type(seek_to(off_type(position))));
}

int64_t btkFileBuf::seek_to(int64_t target)
{
    if (target < 0)
        return -1;
    if (cached()) {
        if (target == m_position)
            return target;
        // The window's end counts as inside: a write there extends the window and a read there
        // refills it.
        const bool inside = [this](int64_t at) { return at >= m_window_start && at <= m_window_end; }(target) &&
                            m_position >= m_window_start && m_position <= m_window_end;
        if (inside) {
            m_position = target;  // within the cached bytes: no device call
            return target;
        }
        // The window is about to be dropped, so its dirty bytes go out first; if that fails, the
        // position stays unchanged.
        if (!write_back())
            return -1;
        m_window_start = m_window_end = m_dirty_start = m_dirty_end = target;
    }
    if (DeviceSeek(target, SEEK_SET) != target)
        return -1;
    m_position = target;
    return target;
}

int btkFileBuf::sync()
{
    if (!m_open)
        return 0;
    if (!drop_get_area())
        return -1;
    // The cache is emptied before the device is flushed. In binary mode the second step has
    // nothing to do, in text mode the first.
    return write_back() && DeviceFlush() ? 0 : -1;
}

// ---- stream ----------------------------------------------------------------------------

btkFileStream::~btkFileStream()
{
    CloseIfAttached();
}

// A derived class may supply another buffer, or null to make Open fail. Open takes ownership and
// deletes it if the file cannot be opened.
btkFileBuf* btkFileStream::NewBuffer()
{
    return new btkFileBuf(s_stream_cache);
}

namespace {

bool serializer_is_binary(btkIOSerializer* serializer)
{
    // A null serializer, or one that is not a btkByteSerializer, gives a null pointer here and
    // counts as text.
    auto* bytes = dynamic_cast<btkByteSerializer*>(serializer);
    return bytes != nullptr && bytes->IsBinary() != 0;
}

}  // namespace

bool btkFileStream::Open(const char* name, int32_t mode, btkIOSerializer* serializer)
{
    if (serializer == nullptr)
        serializer = btkBinarySerializer::Instance();
    if (serializer_is_binary(serializer))
        mode |= BTK_FILE_BINARY;
    btkFileBuf* buffer = NewBuffer();
    if (buffer == nullptr)
        return false;
    if (buffer->IsOpen())
        buffer->Close();
    // The new file is opened before the earlier one is touched, so a failure leaves the stream
    // with its old buffer, name and mode.
    if (!buffer->Open(name, mode)) {
        delete buffer;
        return false;
    }
    if (m_buffer != nullptr) {
        // A stream opened again lets go of its earlier file.
        m_buffer->Close();
        delete m_buffer;
    }
    m_mode = mode;
    m_name = name;
    m_buffer = buffer;
    AttachBuffer(buffer, serializer);
    // The mode may ask for binary while the serializer is a text one; this call then reopens the
    // file to match the serializer.
    SerializerChanged();
    return true;
}

bool btkFileStream::Close()
{
    if (m_buffer == nullptr)
        return true;
    bool closed = true;
    // The buffer is closed explicitly to learn whether the last bytes were written, a result that
    // its destructor could not return.
    if (!m_name.IsNull()) {
        closed = m_buffer->Close();
        m_name = btkString();
    }
    delete m_buffer;
    m_buffer = nullptr;
    // Both pointers would otherwise still lead to the deleted buffer.
    m_in = m_out = nullptr;
    m_mode = 0;
    if (m_native_handle != -1) {
        btk_CloseHandle(reinterpret_cast<PlatHandle>(m_native_handle));
        m_native_handle = -1;
    }
    return closed;
}

void btkFileStream::SerializerChanged()
{
    if (m_serializer == nullptr || m_buffer == nullptr || m_name.EqualsText("$dummy"))
        return;
    const bool binary = serializer_is_binary(m_serializer);
    if (binary == ((m_mode & BTK_FILE_BINARY) != 0))
        return;
    // Opening anew would truncate what was written so far: the file is
    // reopened keeping its content, at the position it had.
    const std::streampos position = m_buffer->pubseekoff(0, std::ios_base::cur);
    m_mode ^= BTK_FILE_BINARY;
    int32_t mode = m_mode & ~BTK_FILE_CREATE;
    // Opening for writing alone truncates, so BTK_FILE_KEEP is added for the reopening: 0x12 loses
    // BTK_FILE_CREATE and becomes 0x0A. Read-write (0x03) already keeps the content. m_mode itself
    // does not take on the added bit.
    if ((mode & (BTK_FILE_READ | BTK_FILE_WRITE)) == BTK_FILE_WRITE)
        mode |= BTK_FILE_KEEP;
    if (m_buffer->Reopen(m_name.Text(), mode) == nullptr) {
        SetState(BTK_STREAM_BAD);
        return;
    }
    // pubseekpos would take -1 as the file's end, so a position that could not be found is not
    // passed on.
    if (position != std::streampos(std::streamoff(-1)))
        m_buffer->pubseekpos(position);
}

int64_t btkFileStream::NativeReadHandle() const
{
    // The buffer's handle is given out only while it is open for this direction; a file opened for
    // writing alone yields m_native_handle here.
    if (m_buffer != nullptr && m_buffer->IsOpen() && (m_buffer->Mode() & BTK_FILE_READ) != 0)
        return reinterpret_cast<int64_t>(m_buffer->Handle());
    return m_native_handle;
}

int64_t btkFileStream::NativeWriteHandle() const
{
    if (m_buffer != nullptr && m_buffer->IsOpen() && (m_buffer->Mode() & BTK_FILE_WRITE) != 0)
        return reinterpret_cast<int64_t>(m_buffer->Handle());
    return m_native_handle;
}

btkOStream& btkFileStream::Flush()
{
    clear_end_of_data();
    // The call names the base class because a plain Flush() would come back to this override
    // without end.
    return btkOStream::Flush();
}

btkOStream& btkFileStream::Write(const void* data, int count)
{
    // Only the end-of-data bit is cleared; other bits of the state stay as they are.
    clear_end_of_data();
    return btkOStream::Write(data, count);
}

btkOStream& btkFileStream::WriteRaw(const void* data, int count)
{
    clear_end_of_data();
    // This goes to the base Write directly, so an override of Write in a derived class is not
    // called.
    return btkOStream::Write(data, count);
}

btkOStream& btkFileStream::Apply(btkManipulator manipulator)
{
    clear_end_of_data();
    return btkOStream::Apply(manipulator);
}

btkOStream& btkFileStream::CopyFrom(btkIStream& input)
{
    clear_end_of_data();
    return btkOStream::CopyFrom(input);
}

btkOStream& btkFileStream::WriteString(const btkString& value)
{
    clear_end_of_data();
    return btkOStream::WriteString(value);
}

btkOStream& btkFileStream::WriteText(const char* text)
{
    clear_end_of_data();
    return btkOStream::WriteText(text);
}

btkOStream& btkFileStream::WriteDouble(double value)
{
    clear_end_of_data();
    return btkOStream::WriteDouble(value);
}

btkOStream& btkFileStream::WriteInt16(int16_t value)
{
    clear_end_of_data();
    return btkOStream::WriteInt16(value);
}

btkOStream& btkFileStream::WriteChar(char value)
{
    clear_end_of_data();
    return btkOStream::WriteChar(value);
}

btkOStream& btkFileStream::WriteInt64(int64_t value)
{
    clear_end_of_data();
    return btkOStream::WriteInt64(value);
}

btkOStream& btkFileStream::WriteInt32(int32_t value)
{
    clear_end_of_data();
    return btkOStream::WriteInt32(value);
}

btkOStream& btkFileStream::WriteByte(uint8_t value)
{
    clear_end_of_data();
    return btkOStream::WriteByte(value);
}
