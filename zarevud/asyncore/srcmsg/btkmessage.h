// Messages and peers of the message layer. A btkMessage is a counted run of
// body bytes held in an input stream (a memory copy the message owns, or a
// stream lent to it; a small copy waits as plain bytes until its stream is
// asked for); a btkMsgPeer names one end of a conversation by an
// address "scheme://device/instance/peer" and carries the endpoints where it
// can be reached. Both are reference-counted (born at 1) and do not lock: they
// are filled by one thread and then only read.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcsys/btkuuid.h"
#include "zarevud/rtlcore/btk_refcount.h"

class btkCommEndpoint;
class btkCommTransport;
class btkIStream;
class btkOStream;
class btkMemStream;
class btkMsgTransport;

// Byte count meaning "everything up to the end of the stream".
constexpr uint64_t BTK_MSG_ALL = ~uint64_t(0);
// Bound of a formatted peer address, terminator included.
constexpr int32_t BTK_MSG_ADDRESS_BOUND = 128;

// The process's message transport (null until one is published); peers and
// envelopes answer it for GetTransport.
btkMsgTransport* btk_msg_transport();
// Publishes the process's transport (the caller keeps it alive).
void btk_msg_transport_publish(btkMsgTransport* transport);

// Reads a block of length raw bytes into *out (btk_malloc'd, null for
// length <= 0), taking it in pieces as the bytes arrive: E_OK, E_NO_MEMORY,
// or E_IO_FAILURE when the stream ends first (its end-of-data bit is then set).
int32_t btk_msg_read_block(btkIStream* input, int32_t length, uint8_t** out);

// Frees *block and keeps a copy of data there (none for a null block or
// size 0): E_OK or E_NO_MEMORY.
int32_t btk_msg_copy_block(const void* data, int32_t size, uint8_t** block, int32_t* length);

// The wire forms' integers, most significant byte first, in line: the
// envelope and peer writers and readers move every integer of a frame
// through these, with constant counts, which come down to one byte-swapped
// load or store each.
namespace btk_msg_wire {
constexpr bool SWAP = std::endian::native == std::endian::little;
inline uint64_t to_wire(uint64_t value) { return SWAP ? __builtin_bswap64(value) : value; }
inline uint32_t to_wire(uint32_t value) { return SWAP ? __builtin_bswap32(value) : value; }
inline uint16_t to_wire(uint16_t value) { return SWAP ? __builtin_bswap16(value) : value; }
} // namespace btk_msg_wire

// The integer of the count bytes at at, most significant first.
inline uint64_t btk_msg_get_wire(const uint8_t* at, int bytes)
{
    using btk_msg_wire::to_wire;
    switch (bytes) {
    case 8: {
        uint64_t value;
        std::memcpy(&value, at, 8);
        return to_wire(value);
    }
    case 4: {
        uint32_t value;
        std::memcpy(&value, at, 4);
        return to_wire(value);
    }
    case 2: {
        uint16_t value;
        std::memcpy(&value, at, 2);
        return to_wire(value);
    }
    default: {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value = value << 8 | at[i];
        return value;
    }
    }
}

// Stores the value's low bytes at at, most significant first (as the wire
// forms carry integers): the byte after them.
inline uint8_t* btk_msg_put_wire(uint8_t* at, uint64_t value, int bytes)
{
    using btk_msg_wire::to_wire;
    switch (bytes) {
    case 8: {
        const uint64_t wire = to_wire(value);
        std::memcpy(at, &wire, 8);
        return at + 8;
    }
    case 4: {
        const uint32_t wire = to_wire(uint32_t(value));
        std::memcpy(at, &wire, 4);
        return at + 4;
    }
    case 2: {
        const uint16_t wire = to_wire(uint16_t(value));
        std::memcpy(at, &wire, 2);
        return at + 2;
    }
    default:
        for (int i = bytes - 1; i >= 0; --i)
            *at++ = uint8_t(value >> (8 * i));
        return at;
    }
}

class btkMessage : public virtual btkRefCountable {
public:
    btkMessage() = default;
    // Loads count bytes of input; a failed load leaves an empty message.
    btkMessage(btkIStream* input, uint64_t count);
    ~btkMessage() override;

    // Copies count bytes (BTK_MSG_ALL: the rest) of input into an own buffer:
    // E_INVALID_ARG, E_NO_MEMORY, E_PREMATURELY_ENDED (input ended early), a
    // copy failure, or E_OK. On failure the message is empty.
    int32_t Load(btkIStream* input, uint64_t count);
    // The same for count bytes in memory: what Load makes of a stream that
    // holds them.
    int32_t LoadBytes(const void* bytes, uint64_t count);
    // Lends input as a body of count bytes from its current position (the
    // message takes one reference); BTK_MSG_ALL loads instead.
    int32_t SetStream(btkIStream* input, uint64_t count);
    // Hands the body stream with the message's reference to *out (whose old
    // stream is released) and empties the message.
    int32_t TakeStream(btkIStream** out);
    void Reset();
    [[nodiscard]] uint64_t Size() const { return m_size; }
    // Appends the body's remaining bytes to output.
    virtual int32_t WriteTo(btkOStream* output);

protected:
    // A new memory stream, not opened and holding no reference yet, for a
    // small body that TakeStream hands out; null when memory runs out. Here
    // one of the heap, which its last release deletes; a message made in
    // one block with other objects may place it there instead.
    virtual btkMemStream* NewBodyStream();

private:
    // Copies of at most this many bytes are kept as plain bytes: no more
    // than the piece in which an output copies from a stream, so that a write
    // takes them whole as that copy would.
    static constexpr uint64_t SMALL_BODY = 512;
    // Bodies of at most this many bytes lie in the message itself.
    static constexpr uint64_t INLINE_BODY = 64;
    int32_t load_small(btkIStream* input, uint64_t count);
    // Room for a small body of count bytes (1 to SMALL_BODY): the message's
    // own, or the bytes of a memory chunk record that the body's stream can
    // take as its first chunk; null when memory runs out. let_go_room frees
    // it (null: nothing).
    uint8_t* small_room(uint64_t count);
    void let_go_room(uint8_t* room);
    // The memory stream the small body's bytes make, positioned and marked
    // as the copy made at once would be by now, which takes the allocated
    // room along (m_small is then null); null when memory runs out.
    btkMemStream* take_small_stream();

    uint64_t m_size = 0;
    btkIStream* m_body = nullptr;  // one reference held
    btkMemStream* m_own = nullptr; // the copied body; m_body is its input side
    // A small copied body (m_size bytes in m_inline or a chunk record's; null
    // when empty) in place of m_own, and how many of its bytes were read as a
    // stream's would have been. The stream is made from them when it is
    // taken.
    uint8_t* m_small = nullptr;
    uint64_t m_small_read = 0;
    bool m_small_held = false;  // the body is m_small's bytes (also when there are none)
    bool m_small_ended = false; // a write took the last of them and then found the end
    uint8_t m_inline[INLINE_BODY];
};

class btkMsgPeer : public virtual btkRefCountable {
public:
    btkMsgPeer() = default;
    ~btkMsgPeer() override;

    virtual btkMsgTransport* GetTransport();
    // The peer-id part of the address ("" without one), also into out.
    virtual const char* GetPeerId(btkString* out = nullptr);
    // The peer id as a UUID value (parsed once; all zero when it is none).
    virtual uint8_t* GetUuid(uint8_t* out);
    virtual int32_t CheckObject(const void* object);
    // A copy, or null when memory runs out; endpoints are cloned in order up
    // to the first that cannot be.
    virtual btkMsgPeer* Clone();
    virtual int32_t WriteTo(btkOStream* output);
    virtual int32_t ReadFrom(btkIStream* input);
    // Reads a wire form without endpoints, in network byte order, from the
    // length bytes at bytes, as ReadFrom would read it from an XDR stream
    // over them; false, with the peer unchanged, for a form with endpoints or
    // one ReadFrom would refuse (ReadFrom then reads it and tells why).
    bool ReadPlainForm(const uint8_t* bytes, int32_t length);
    // Writes the wire form of a peer without endpoints, in network byte
    // order, into the room bytes at out, as WriteTo writes it onto an XDR
    // stream: the bytes written, or -1 for a peer with endpoints or a form
    // that does not fit (WriteTo then writes it).
    [[nodiscard]] int32_t WritePlainForm(uint8_t* out, int32_t room) const;
    // Keeps the plain form as it is now, for a peer that nobody changes any
    // more (see btkMsgPeerCopy): WritePlainForm copies it from then on, as
    // long as the peer has not changed since. Nothing is kept for a peer
    // with endpoints or when memory runs out.
    void KeepPlainForm();

    // A new peer read from input into *out (which must be empty).
    static int32_t CreateFromStream(btkMsgPeer** out, btkIStream* input);

    void GetAddress(btkString& out) const { out = m_address; }
    [[nodiscard]] const btkString& Address() const { return m_address; }
    // Formats "scheme://device/instance/peer" (cut at 127 characters) as the
    // address: false when the text comes out empty.
    bool FormatAddress(const char* scheme, const char* device, const char* instance, const char* peer);
    // The first endpoint whose scheme names a registered transport (stored
    // in *transport); null and a null transport when none is.
    btkCommEndpoint* FindEndpoint(btkCommTransport** transport);

    // Takes over the caller's reference; false when memory runs out.
    bool AddEndpoint(btkCommEndpoint* endpoint);
    [[nodiscard]] int32_t EndpointCount() const { return m_endpoint_count; }
    [[nodiscard]] btkCommEndpoint* Endpoint(int32_t index) const;
    // A copy of the bytes (none for a null block or size 0); false when
    // memory runs out.
    bool SetData(const void* data, int32_t size);
    // Counts the changes of the peer's values (every setter and read), so
    // that a copy made earlier can be known to hold them still.
    [[nodiscard]] uint64_t Changes() const { return m_changes; }
    [[nodiscard]] const uint8_t* Data() const { return m_data; }
    [[nodiscard]] int32_t DataLength() const { return m_data_length; }
    void SetWords(int16_t a, int16_t b)
    {
        m_word_a = a;
        m_word_b = b;
        ++m_changes;
    }
    [[nodiscard]] int16_t WordA() const { return m_word_a; }
    [[nodiscard]] int16_t WordB() const { return m_word_b; }
    void SetName(const btkString& name)
    {
        m_name = name;
        ++m_changes;
    }
    [[nodiscard]] const btkString& Name() const { return m_name; }

private:
    void set_address(const btkString& address);
    void release_endpoints();

    uint8_t* m_data = nullptr;
    int32_t m_data_length = 0;
    int16_t m_word_a = 0; // carried, not interpreted
    int16_t m_word_b = 0; // carried, not interpreted
    btkString m_name;
    btkCommEndpoint** m_endpoints = nullptr; // each entry holds one reference
    int32_t m_endpoint_count = 0;
    int32_t m_endpoint_capacity = 0;
    btkString m_address;
    uint8_t m_uuid[BTK_UUID_SIZE] = {};
    int32_t m_peer_id_offset = -1; // first byte after the address's last "/"; -1 without address
    uint8_t m_uuid_known = 0;
    uint64_t m_changes = 0;
    uint8_t* m_form = nullptr;   // the plain form kept (m_form_length bytes); null when none is
    int32_t m_form_length = 0;
    uint64_t m_form_changes = 0; // m_changes when the form was kept
};

// The peer one reader read last from a peer block of its frames, kept with
// the block's bytes: a block equal to the last one gives that peer again,
// without reading the block (a connection's frames carry the same two peers
// over and over). Nobody changes the kept peer: the envelopes that share it
// copy it before their user gets a peer, so a peer a reader's user changes
// changes no other envelope's. One reader at a time.
class btkMsgPeerMemo {
public:
    btkMsgPeerMemo() = default;
    ~btkMsgPeerMemo();
    btkMsgPeerMemo(const btkMsgPeerMemo&) = delete;
    btkMsgPeerMemo& operator=(const btkMsgPeerMemo&) = delete;

    // A peer (one reference for the caller) read from the plain form in the
    // length bytes at bytes, as btkMsgPeer::ReadPlainForm reads it: the one
    // kept for the same bytes, which nobody changes (an envelope shares it
    // until its peer is asked for, see btkMsgEnvelopeImpl::ShareSender);
    // null when that would refuse the form or memory runs out.
    [[nodiscard]] btkMsgPeer* ReadPlainForm(const uint8_t* bytes, int32_t length);

private:
    // Forms longer than this are read each time.
    static constexpr int32_t ROOM = 256;
    btkMsgPeer* m_peer = nullptr; // read from m_bytes; null when none is kept
    int32_t m_length = 0;
    uint8_t m_bytes[ROOM];
};

// The copy of a peer that the envelopes of one sender share (see
// btkMsgEnvelopeImpl::ShareSender): made from the peer when first asked for,
// and made again once the peer has changed or another peer is asked for,
// so that it always holds the values the peer has at the time of asking.
// Never changed itself, and it keeps its plain form for the frames that
// carry it. Guarded by its owner's lock.
class btkMsgPeerCopy {
public:
    btkMsgPeerCopy() = default;
    ~btkMsgPeerCopy();
    btkMsgPeerCopy(const btkMsgPeerCopy&) = delete;
    btkMsgPeerCopy& operator=(const btkMsgPeerCopy&) = delete;

    // The copy of peer (no reference for the caller); null for a null peer,
    // a peer with endpoints (whose copies clone them each time) or when
    // memory runs out.
    [[nodiscard]] btkMsgPeer* Of(btkMsgPeer* peer);

private:
    btkMsgPeer* m_source = nullptr; // one reference: not freed while it is compared
    btkMsgPeer* m_copy = nullptr;   // one reference
    uint64_t m_changes = 0;         // the source's changes when copied
};
