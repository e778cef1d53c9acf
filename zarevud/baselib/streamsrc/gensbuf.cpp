/*
 * Buffers bytes between the standard stream buffer interface and devices that move whole blocks
 * through DeviceRead and DeviceWrite. Input reaches Fill through underflow and moves its unread
 * bytes to the front before reading behind them; output collects in the put area until Sync or
 * FlushSome sends it. The two-way buffer inherits both sides virtually, so they share one size and
 * one block, and a first use from either side sets up both areas. The rest supplies fixed views
 * built in place, defaults for the extended interface, and a table from system errors to stream
 * errors.
 */
#include "zarevud/baselib/streamsrc/gensbuf.h"

#include <cstring>
#include <new>

#include "platform/plat_lasterror.h"
#include "zarevud/rtlcore/btk_fatal.h"

namespace {

constexpr const char* SOURCE = "zarevud/baselib/streamsrc/gensbuf";

char* new_block(int64_t bytes)
{
    // The count is 64 bits wide so that a doubled two-way size cannot wrap before this test:
    // 1,500,000,000 doubled is 3,000,000,000, which is above INT32_MAX and gives null.
    if (bytes <= 0 || bytes > INT32_MAX)
        return nullptr;
    return static_cast<char*>(::operator new(size_t(bytes), std::nothrow));
}

// Resizes a buffer's block to `size` bytes keeping the `kept` bytes at
// `from` at its start. False, with nothing changed, when the size cannot hold
// them or no block can be had. Without a block yet only the size is taken;
// *moved tells whether the areas must be set on a new block.
bool resize_block(char*& block, int32_t& block_size, int32_t size, const char* from, int kept, bool* moved)
{
    *moved = false;
    if (size < kept || size <= 0)
        return false;
    if (!block) {
        block_size = size;
        return true;
    }
    // The new block is filled before the old one is freed, because from points into the old one; a
    // failed allocation therefore leaves the buffer usable as it was.
    char* resized = new_block(size);
    if (!resized)
        return false;
    std::memcpy(resized, from, size_t(kept));
    ::operator delete(block);
    block = resized;
    block_size = size;
    *moved = true;
    return true;
}

using Traits = std::char_traits<char>;

}  // namespace

// ---- size and block ---------------------------------------------------------

btkStreamBufferSize::~btkStreamBufferSize() = default;

bool btkStreamBufferSize::Set(int32_t size)
{
    m_size = size;
    return true;
}

// Virtual bases are destroyed last, so the block outlives the derived destructors, which can still
// flush from it. Pending output is not sent here.
btkStreamBufferBase::~btkStreamBufferBase()
{
    ::operator delete(m_block);
}

// ---- input side -------------------------------------------------------------

btkIStreamBuf::~btkIStreamBuf() = default;

int btkIStreamBuf::AllocateAreas()
{
    if (m_block)
        return 0;
    m_block = new_block(m_size);
    if (!m_block)
        return -1;
    // An empty get area makes the first read go to underflow, and so to Fill.
    setg(m_block, m_block, m_block);
    return 1;
}

int btkIStreamBuf::Fill()
{
    // The call is virtual: in a two-way buffer it lays out the put area as well. A size still at 0
    // yields no block and so end of data.
    if (!eback() && AllocateAreas() < 0)
        return Traits::eof();
    char* start = m_block;
    int unread = gptr() ? int(egptr() - gptr()) : 0;
    if (unread > 0 && gptr() != start)
        std::memmove(start, gptr(), size_t(unread));
    // The unread bytes have just moved, so the pointers must follow before the device is asked; if
    // the read then fails, they still mark exactly those bytes. With a size of 4096 and 100
    // unread, the device is offered the 3996 bytes behind them.
    setg(start, start, start + unread);
    int room = m_size - unread;
    if (room > 0) {
        int count;
        while ((count = DeviceRead(start + unread, room)) == 0) {
        }
        if (count < 0)
            return Traits::eof();
        setg(start, start, start + unread + count);
    }
    // The answer is the oldest unread byte, not the first one just read. With no room left the
    // device is not called at all.
    return gptr() < egptr() ? Traits::to_int_type(*gptr()) : Traits::eof();
}

btkIStreamBuf::int_type btkIStreamBuf::underflow()
{
    if (gptr() && gptr() < egptr())
        return Traits::to_int_type(*gptr());
    return Fill();
}

btkIStreamBuf::int_type btkIStreamBuf::overflow(int_type)
{
    btk_fatal("btkIStreamBuf::overflow () can not be called", "btkIStreamBuf::overflow", SOURCE, __LINE__);
    return Traits::eof();
}

int btkIStreamBuf::sync()
{
    return 0;
}

std::streamsize btkIStreamBuf::showmanyc()
{
    return 0;
}

bool btkIStreamBuf::Set(int32_t size)
{
    int unread = gptr() ? int(egptr() - gptr()) : 0;
    bool moved = false;
    // Only unread bytes are kept, so consumed ones can no longer be put back after a move. A size
    // below the unread count is refused.
    if (!resize_block(m_block, m_size, size, gptr(), unread, &moved))
        return false;
    if (moved)
        setg(m_block, m_block, m_block + unread);
    return true;
}

// ---- output side ------------------------------------------------------------

btkOStreamBuf::~btkOStreamBuf() = default;

int btkOStreamBuf::AllocateAreas()
{
    if (m_block)
        return 0;
    m_block = new_block(m_size);
    if (!m_block)
        return -1;
    setp(m_block, m_block + m_size);
    return 1;
}

int btkOStreamBuf::WriteAll(const char* buffer, int length)
{
    int count;
    // Despite the name, one successful device write ends the loop, and it may have taken less than
    // length. Sync loops over the rest, while FlushSome keeps it for later.
    while ((count = DeviceWrite(buffer, length)) == 0) {
    }
    return count;
}

int btkOStreamBuf::Sync()
{
    int pending = pbase() ? int(pptr() - pbase()) : 0;
    if (pending <= 0)
        return 0;
    int sent = 0;
    while (sent < pending) {
        int count = WriteAll(pbase() + sent, pending - sent);
        if (count < 0) {
            // Keep only what the device has not taken, so nothing goes twice.
            std::memmove(pbase(), pbase() + sent, size_t(pending - sent));
            // setp puts pptr back at the start, so pbump must step over the kept bytes. If 10 were
            // pending and the device took 4 before failing, 6 stay pending.
            setp(pbase(), epptr());
            pbump(pending - sent);
            return -1;
        }
        sent += count;
    }
    setp(pbase(), epptr());
    return 0;
}

int btkOStreamBuf::FlushSome()
{
    if (!pbase() && AllocateAreas() < 0)
        return -1;
    int pending = int(pptr() - pbase());
    if (pending < 1)
        return 0;
    int count = WriteAll(pbase(), pending);
    if (count < 0)
        return -1;
    int rest = pending - count;
    std::memmove(pbase(), pbase() + count, size_t(rest));
    setp(pbase(), epptr());
    pbump(rest);
    return count;
}

btkOStreamBuf::int_type btkOStreamBuf::Overflow(int_type c)
{
    // not_eof turns the EOF argument into some other value, so that a successful sync is not
    // mistaken for a failure.
    if (Traits::eq_int_type(c, Traits::eof()))
        return Sync() < 0 ? Traits::eof() : Traits::not_eof(c);
    // One write is enough, as any byte taken frees room for c; a slow device is not made to drain
    // the whole area first.
    if (FlushSome() < 0)
        return Traits::eof();
    if (pptr() == epptr())
        return Traits::eof();
    *pptr() = Traits::to_char_type(c);
    pbump(1);
    return c;
}

btkOStreamBuf::int_type btkOStreamBuf::overflow(int_type c)
{
    return Overflow(c);
}

btkOStreamBuf::int_type btkOStreamBuf::underflow()
{
    btk_fatal("btkOStreamBuf::underflow () can not be called", "btkOStreamBuf::underflow", SOURCE, __LINE__);
    return Traits::eof();
}

int btkOStreamBuf::sync()
{
    return Sync();
}

std::streamsize btkOStreamBuf::showmanyc()
{
    return 0;
}

bool btkOStreamBuf::Set(int32_t size)
{
    int pending = pbase() ? int(pptr() - pbase()) : 0;
    bool moved = false;
    if (!resize_block(m_block, m_size, size, pbase(), pending, &moved))
        return false;
    // Without a block there is nothing to lay out yet; AllocateAreas later uses the new size.
    if (moved) {
        setp(m_block, m_block + size);
        pbump(pending);
    }
    return true;
}

// ---- two-way ----------------------------------------------------------------

btkIOStreamBuf::~btkIOStreamBuf() = default;

int btkIOStreamBuf::AllocateAreas()
{
    if (m_block)
        return 0;
    m_block = new_block(int64_t(m_size) * 2);
    if (!m_block)
        return -1;
    setg(m_block, m_block, m_block);
    // With m_size 4096 the get area covers bytes 0 to 4095 and the put area 4096 to 8191. Fill
    // relies on the get area starting at the block's start.
    setp(m_block + m_size, m_block + 2 * int64_t(m_size));
    return 1;
}

btkIOStreamBuf::int_type btkIOStreamBuf::Underflow()
{
    // Output goes first, so that a peer waiting for it can answer before DeviceRead is called.
    Sync();
    if (gptr() && gptr() < egptr())
        return Traits::to_int_type(*gptr());
    return Fill();
}

btkIOStreamBuf::int_type btkIOStreamBuf::underflow()
{
    return Underflow();
}

btkIOStreamBuf::int_type btkIOStreamBuf::overflow(int_type c)
{
    return Overflow(c);
}

int btkIOStreamBuf::sync()
{
    return Sync();
}

std::streamsize btkIOStreamBuf::showmanyc()
{
    return 0;
}

bool btkIOStreamBuf::Set(int32_t size)
{
    int pending = pbase() ? int(pptr() - pbase()) : 0;
    int unread = gptr() ? int(egptr() - gptr()) : 0;
    // Each half must hold its own bytes: with 300 pending and 100 unread, a size of 200 is refused
    // although the block of 400 could hold both together.
    if (size < pending || size < unread || size <= 0)
        return false;
    if (!m_block) {
        m_size = size;
        return true;
    }
    char* block = new_block(int64_t(size) * 2);
    if (!block)
        return false;
    std::memcpy(block, gptr(), size_t(unread));
    std::memcpy(block + size, pbase(), size_t(pending));
    ::operator delete(m_block);
    m_block = block;
    m_size = size;
    setg(block, block, block + unread);
    setp(block + size, block + 2 * int64_t(size));
    pbump(pending);
    return true;
}

// ---- views ------------------------------------------------------------------

btkStreamView::btkStreamView(Side side, char* begin, int length)
{
    // An empty range leaves the pointers null, so the view's first read or write meets the
    // standard buffer's end of data, and Consumed and Produced give 0.
    if (length <= 0)
        return;
    if (side == Side::Read)
        setg(begin, begin, begin + length);
    else
        setp(begin, begin + length);
}

btkStreamView* btkStreamViewSlot::Build(btkStreamView::Side side, char* begin, int length)
{
    // The slot has storage for one view, so building another ends the previous one and pointers to
    // it become invalid.
    Destroy();
    m_view = new (m_storage) btkStreamView(side, begin, length);
    return m_view;
}

void btkStreamViewSlot::Destroy()
{
    if (m_view) {
        // The view lives in the slot's own storage, so only its destructor runs; delete would try
        // to free memory that was never allocated.
        m_view->~btkStreamView();
        m_view = nullptr;
    }
}

// ---- extended interface -----------------------------------------------------

xstreambuf::~xstreambuf() = default;

std::streambuf* xstreambuf::BeginRead()
{
    std::streambuf* view = ReadView();
    // The flag is raised only when there is a view to give back. Both directions share it.
    if (view)
        m_view_in_use = true;
    return view;
}

void xstreambuf::EndRead()
{
    m_view_in_use = false;
    ReleaseReadView();
}

std::streambuf* xstreambuf::BeginWrite()
{
    std::streambuf* view = WriteView();
    if (view)
        m_view_in_use = true;
    return view;
}

void xstreambuf::EndWrite()
{
    m_view_in_use = false;
    ReleaseWriteView();
}

void xstreambuf::SetTimeout(btkTimeValue)
{
}

btkTimeValue xstreambuf::GetTimeout() const
{
    return BTK_TIME_UNLIMITED;
}

bool xstreambuf::TimedOut() const
{
    return false;
}

void xstreambuf::Bind(std::streambuf* buffer)
{
    // The pointer is only stored; this class never deletes the buffer.
    m_buffer = buffer;
    m_error = false;
}

// ---- system errors ----------------------------------------------------------

int btkStreamError_FromSystem()
{
    struct Row {
        // Unsigned, so that codes such as 0x80070057 compare by their full 32 bits; that one gives
        // 16, as does 87.
        uint32_t code;
        int error;
    };
    static const Row rows[] = {
        { 38, 3 },
        { 2, 5 }, { 1751, 5 }, { 1761, 5 },
        { 995, 6 }, { 996, 6 }, { 997, 6 }, { 1016, 6 }, { 1117, 6 }, { 0x80028CA2, 6 },
        { 80, 7 }, { 183, 7 }, { 1760, 7 },
        { 5, 8 }, { 12, 8 }, { 65, 8 }, { 994, 8 }, { 0x80030005, 8 }, { 0x80070005, 8 },
        { 1816, 9 },
        { 111, 11 }, { 154, 11 }, { 206, 11 }, { 1382, 11 }, { 1743, 11 },
        { 39, 12 }, { 112, 12 }, { 0x80030070, 12 },
        { 19, 13 }, { 0x80030013, 13 },
        { 267, 14 },
        { 87, 16 }, { 160, 16 }, { 0x80020007, 16 }, { 0x80070057, 16 },
        { 6, 17 }, { 9, 17 }, { 13, 17 }, { 114, 17 }, { 0x80004003, 17 }, { 0x80030009, 17 }, { 0x80080009, 17 },
        { 36, 19 }, { 0x80030004, 19 },
        { 1344, 20 }, { 0x80004008, 20 }, { 0x80030008, 20 }, { 0x8007000E, 20 },
        { 1338, 21 }, { 1361, 21 },
        { 162, 22 }, { 10004, 22 },
        { 33, 23 }, { 108, 23 }, { 212, 23 }, { 1055, 23 }, { 0x80030021, 23 },
        { 1131, 24 },
        { 0x80030020, 25 },
        { 158, 26 },
        { 1307, 30 },
        { 148, 32 },
        { 145, 33 },
        { 3, 34 },
        { 1005, 35 },
    };
    // Call this right after the failing operation, since a later system call may replace the
    // thread's last error.
    uint32_t code = plat_get_last_error();
    for (const Row& row : rows) {
        if (row.code == code)
            return row.error;
    }
    return 4;
}
