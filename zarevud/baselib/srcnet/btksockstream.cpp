// This module implements the socket stream buffer, its extended interface and
// the socket stream.
#include "zarevud/baselib/srcnet/btksockstream.h"

#include "zarevud/baselib/srcnet/btkselevent.h"

#include <new>

#include "platform/plat_lasterror.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

namespace {

// Records a failed send or receive in the socket's status.
void record_failure(btkStreamSocket* socket)
{
    // The last error must still be the one the failed call left, so no other call may come
    // between. The recorded status is what later lets SetState tell a broken connection from a
    // plain end of data.
    socket->SetStatus(plat_get_last_error() == PLAT_WSAENOBUFS ? E_OVERFLOW : btkStreamError_FromSystem());
}

}  // namespace

// ---- socket stream buffer ---------------------------------------------------

btkSocketStreamBuf::btkSocketStreamBuf(btkStreamSocket* socket)
    : btkStreamBufferSize(BTK_SOCKET_BUFFER_SIZE), m_socket(socket)
{
}

// Sync sends through m_socket, so the socket must outlive the buffer; btkSocketStream::Close
// deletes them in that order. The result is dropped because a destructor cannot report it.
btkSocketStreamBuf::~btkSocketStreamBuf()
{
    (void)Sync();
}

int btkSocketStreamBuf::Receive(char* buffer, int length)
{
    m_timed_out = false;
    if (!m_socket)
        return -1;
    // Only a limited time-out waits here; otherwise the receive itself does the waiting. A passed
    // time-out leaves the socket's status alone, so m_timed_out is the only trace that tells it
    // from the peer's end of data.
    if (!m_receive_timeout.IsUnlimited() && !btkSocket_WaitReadable(m_socket->Handle(), m_receive_timeout)) {
        m_timed_out = true;
        return -1;
    }
    int count = 0;
    if (!m_socket->Receive(buffer, length, &count, false)) {
        record_failure(m_socket);
        return -1;
    }
    // Zero bytes: the peer closed its side, a plain end of data.
    return count > 0 ? count : -1;
}

// The receive time-out plays no part here. A short count is passed on as it is, and the caller has
// to offer the rest again.
int btkSocketStreamBuf::Send(const char* buffer, int length)
{
    if (!m_socket)
        return -1;
    int count = 0;
    if (!m_socket->Send(buffer, length, &count, false)) {
        record_failure(m_socket);
        return -1;
    }
    return count;
}

// ---- extended interface -----------------------------------------------------

xsocketbuf::xsocketbuf(btkStreamSocket* socket) : btkStreamBufferSize(BTK_SOCKET_BUFFER_SIZE), btkSocketStreamBuf(socket)
{
    Bind(static_cast<std::streambuf*>(this));
}

xsocketbuf::~xsocketbuf() = default;

btkBaseEvent* xsocketbuf::NewReadEvent()
{
    // The event gets the handle's value as it is now, so the buffer must have an open socket at
    // this point.
    return new btkRdSOCKETEvent(static_cast<uint64_t>(m_socket->Handle()));
}

btkBaseEvent* xsocketbuf::NewWriteEvent()
{
    return new btkWrSOCKETEvent(static_cast<uint64_t>(m_socket->Handle()));
}

std::streambuf* xsocketbuf::ReadView()
{
    // The readiness test comes first so that the refill does not wait for data. Receive returns -1
    // for the peer's end of data too, so a refill that meets it also sets the error flag.
    if (m_socket && btkSocket_IsReadable(m_socket->Handle())
        && std::char_traits<char>::eq_int_type(Fill(), std::char_traits<char>::eof()))
        m_error = true;
    // The pointers are read only after the refill, which may have moved them. Without a get area
    // the view is empty.
    const int unread = gptr() ? int(egptr() - gptr()) : 0;
    return m_view.Build(btkStreamView::Side::Read, gptr(), unread);
}

void xsocketbuf::ReleaseReadView()
{
    // The count must be taken before Destroy removes the view. With 100 bytes unread and 30
    // consumed, 70 stay for the next read.
    if (btkStreamView* view = m_view.View())
        gbump(view->Consumed());
    m_view.Destroy();
}

std::streambuf* xsocketbuf::WriteView()
{
    if (m_socket && btkSocket_IsWritable(m_socket->Handle()) && FlushSome() < 0)
        m_error = true;
    // Measured after FlushSome, since sending can free space in the put area.
    const int room = pptr() ? int(epptr() - pptr()) : 0;
    return m_view.Build(btkStreamView::Side::Write, pptr(), room);
}

void xsocketbuf::ReleaseWriteView()
{
    // This only marks the view's bytes as pending output; a later flush sends them.
    if (btkStreamView* view = m_view.View())
        pbump(view->Produced());
    m_view.Destroy();
}

// ---- socket stream ----------------------------------------------------------

btkSocketStream::~btkSocketStream()
{
    CloseIfAttached();
    // Catches a buffer or socket that is still held. In a destructor the virtual call runs this
    // class's Close, not an override in a derived class.
    if (m_buffer || m_socket)
        Close();
}

bool btkSocketStream::Attach(btkStreamSocket* socket, btkIOSerializer* serializer)
{
    if (!socket)
        return false;
    if (!serializer)
        serializer = btkXDRSerializer::Instance();
    // The new buffer is made before the old attachment is closed, so a failed allocation leaves
    // the stream as it was and the socket with the caller.
    auto* buffer = new (std::nothrow) xsocketbuf(socket);
    if (!buffer)
        return false;
    CloseIfAttached();
    m_socket = socket;
    m_buffer = buffer;
    btkCLStream::Attach(buffer, serializer);
    return true;
}

bool btkSocketStream::Connect(const btkNetAddress& address, btkTimeValue timeout)
{
    // GetHost may fill in an unset host, so it works on a copy and the caller's address stays
    // unchanged.
    btkNetAddress target(address);
    btkStreamSocket* socket = NewSocket();
    if (!socket)
        return false;
    btkString host = target.GetHost();
    if (socket->ConnectTo(host.Text(), target.GetPort(), PLAT_AF_UNSPEC, timeout) && AttachSocket(socket))
        return true;
    // Reached when the connection or the attachment failed. In both cases the stream has not taken
    // the socket, so it is still owned here.
    delete socket;
    return false;
}

// A derived stream can supply another socket class here. The object must come from new, because
// Connect and Close delete it.
btkStreamSocket* btkSocketStream::NewSocket()
{
    return new (std::nothrow) btkStreamSocket();
}

bool btkSocketStream::Close()
{
    if (m_buffer) {
        Flush();
        // The buffer's destructor tries what is still pending once more.
        delete m_buffer;
        m_buffer = nullptr;
    }
    // The socket goes after the buffer, whose destructor may still send through it. A second Close
    // finds null pointers and does no harm.
    delete m_socket;
    m_socket = nullptr;
    m_in = nullptr;
    m_out = nullptr;
    m_xin = nullptr;
    m_xout = nullptr;
    return true;
}

void btkSocketStream::SetState(int32_t bits)
{
    // After a connection reset, Receive records the failure and returns -1, which reaches the
    // stream as end of data; here it becomes bad. After an orderly close the status is still OK
    // and the end of data stands.
    if ((bits & BTK_STREAM_EOF) && m_socket && m_socket->Status() != BTK_SOCKET_STATUS_OK)
        bits = (bits & ~BTK_STREAM_EOF) | BTK_STREAM_BAD;
    SetStateChecked(bits);
}

bool btkSocketStream::GetPeerAddress(btkNetAddress& address)
{
    if (!m_socket || !m_socket->IsOpen())
        return false;
    int length;
    switch (m_socket->Family()) {
    case PLAT_AF_UNSPEC:
    case PLAT_AF_INET6:
        length = sizeof(PlatSockAddrIn6);
        break;
    case PLAT_AF_INET:
        length = sizeof(PlatSockAddrIn);
        break;
    default:
        return false;
    }
    // The IPv6 record is the larger one, so it holds either family. The port lies at the same
    // offset in both, which lets the code below read it without a look at the family.
    PlatSockAddrIn6 peer{};
    if (btk_getpeername(m_socket->Handle(), reinterpret_cast<PlatSockAddr*>(&peer), &length) != 0)
        return false;
    char host[PLAT_NI_MAXHOST];
    // With flags of 0, a peer without a registered name yields its numeric address as text instead
    // of a failure.
    if (btk_getnameinfo(reinterpret_cast<PlatSockAddr*>(&peer), uint32_t(length), host, sizeof host, nullptr, 0, 0) != 0)
        return false;
    address.SetHost(host);
    // Swaps the port from network order. Port 80 arrives as 0x5000 and becomes 0x0050; the cast
    // drops the bits shifted above 16.
    address.SetPort(uint16_t((peer.port >> 8) | (peer.port << 8)));
    return true;
}
