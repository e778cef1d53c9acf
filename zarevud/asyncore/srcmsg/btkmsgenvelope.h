// Message envelopes: one message body with its sender and receiver peers and
// the channel protocol's fields, written as one big-endian length-prefixed
// frame and rebuilt from a frame by the reading constructor. An envelope is
// reference-counted (born at 1), does not lock, and is not changed once it
// has been sent or read.
#pragma once

#include <atomic>
#include <cstdint>

#include "zarevud/asyncore/srcmsg/btkmessage.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/rtlcore/btk_refcount.h"

class btkIStream;
class btkMemStream;
class btkOStream;

// Control codes of the channel protocol.
struct btkMsgControl {
    enum : uint8_t {
        VACK = 1,
        VNACK = 2,
        VCONNECT = 10,
        VCLOSE = 11,
        VRECOVER = 12,
        VRECOVER_ACK = 13,
        VRECOVER_NACK = 14,
        VACCEPT = 20,
        STOP_VACCEPT = 21,
        VRECOVERY_STARTED = 25,
        VRECOVERY_FAILED = 26,
        VRECOVERY_COMPLETED = 27,
        VERROR = 30,
    };
};

// Length of a frame's header block without its two peer blocks' bodies.
constexpr int32_t BTK_ENVELOPE_HEADER_BASE = 130;

class btkMsgEnvelope : public virtual btkRefCountable {
public:
    virtual btkMsgTransport* GetTransport() = 0;
    virtual const char* GetReceiverId(btkString* out = nullptr) = 0;
    virtual uint8_t* GetReceiverUuid(uint8_t* out) = 0;
    // Keeps the peer (a clone of it with copy); false when the clone failed.
    virtual bool SetReceiver(btkMsgPeer* peer, bool copy) = 0;
    virtual const char* GetSenderId(btkString* out = nullptr) = 0;
    virtual uint8_t* GetSenderUuid(uint8_t* out) = 0;
    virtual bool SetSender(btkMsgPeer* peer, bool copy) = 0;
    virtual uint64_t GetSequence() = 0;
    virtual uint64_t GetReplyTo() = 0;
    // A new reply into *out; false when memory runs out.
    virtual bool MakeReply(btkMsgEnvelope** out) = 0;
    virtual int64_t GetBodySize() = 0;
    virtual int32_t SetMessage(btkMessage* message) = 0;
    virtual int32_t TakeMessage(btkMessage** out) = 0;
    virtual void ClearBody() = 0;
    virtual int32_t WriteTo(btkOStream* output) = 0;
    virtual void SetSequence(uint64_t sequence) = 0;
    virtual uint8_t GetControlFlag() = 0;
    virtual uint8_t GetControlCode() = 0;
};

class btkMsgEnvelopeImpl : public btkMsgEnvelope {
public:
    // Blank: every field 0 or empty.
    btkMsgEnvelopeImpl() = default;
    // A control envelope of the channel protocol.
    btkMsgEnvelopeImpl(uint8_t code, bool argument);
    // Reads one frame from input. Reading stops at the first failure of
    // input, keeping what was read; a length inside the frame that reaches
    // past its total length marks input failed (the frame is malformed).
    explicit btkMsgEnvelopeImpl(btkIStream* input);
    // The same, for a reader that reads many frames: their sending and
    // receiving peers come through the reader's two memos.
    btkMsgEnvelopeImpl(btkIStream* input, btkMsgPeerMemo* sender_memo, btkMsgPeerMemo* receiver_memo);
    ~btkMsgEnvelopeImpl() override;
    // What a block of NewWithMessage holds besides the envelope and its
    // message: with MESSAGE_AND_STREAM, room for the stream the message's
    // TakeStream hands out first (a read envelope's receiver takes one).
    enum class BlockRoom { MESSAGE, MESSAGE_AND_STREAM };
    // A blank envelope that carries a blank message (*message, the
    // envelope's reference) for a body about to be loaded: the two (and the
    // body stream taken from the message, with the room for it) are made in
    // one block of memory, each keeping its own count and ending at its own
    // last release as if made alone; the block goes with the last end.
    // Null, and *message null, when memory runs out.
    static btkMsgEnvelopeImpl* NewWithMessage(btkMessage** message, BlockRoom room = BlockRoom::MESSAGE);
    // A hint to the processor, for a thread about to take the envelope over
    // from another: bring the memory of the envelope and of what a block of
    // NewWithMessage holds after it into this processor's cache. It reads
    // nothing and changes nothing.
    void PrefetchBlock() const;
    // A new envelope (one reference) read from the frame that is the length
    // bytes at bytes (its total length first), as the reading constructor
    // with the memos would read it from a stream, when it is the usual
    // frame: no extra data, the body inside it, its peers without endpoints,
    // every length inside it consistent and no byte left over. Null for any
    // other frame (which the stream's reading then reads, and judges), and
    // when memory runs out.
    static btkMsgEnvelopeImpl* ReadFrameBytes(const uint8_t* bytes, int32_t length, btkMsgPeerMemo* sender_memo,
                                              btkMsgPeerMemo* receiver_memo);

    btkMsgTransport* GetTransport() override;
    const char* GetReceiverId(btkString* out = nullptr) override;
    uint8_t* GetReceiverUuid(uint8_t* out) override;
    bool SetReceiver(btkMsgPeer* peer, bool copy) override;
    const char* GetSenderId(btkString* out = nullptr) override;
    uint8_t* GetSenderUuid(uint8_t* out) override;
    bool SetSender(btkMsgPeer* peer, bool copy) override;
    uint64_t GetSequence() override { return m_sequence; }
    uint64_t GetReplyTo() override { return m_reply_to; }
    bool MakeReply(btkMsgEnvelope** out) override;
    // The jumbo size with a jumbo key, else the message's size.
    int64_t GetBodySize() override;
    int32_t SetMessage(btkMessage* message) override;
    int32_t TakeMessage(btkMessage** out) override;
    void ClearBody() override;
    // Writes the frame: E_INVALID_ARG, E_STREAM_CLOSED (output at its end),
    // E_BAD_STREAM_STATE, E_NO_MEMORY, a peer's or the body's failure,
    // E_IO_FAILURE, or E_OK.
    int32_t WriteTo(btkOStream* output) override;
    void SetSequence(uint64_t sequence) override { m_sequence = sequence; }
    uint8_t GetControlFlag() override { return m_control_flag; }
    uint8_t GetControlCode() override { return m_control_code; }

    // A copy of the block (none for a null block or size 0).
    int32_t SetExtraData(const void* data, int32_t size);
    [[nodiscard]] const uint8_t* ExtraData() const { return m_extra; }
    [[nodiscard]] int32_t ExtraDataLength() const { return m_extra_length; }
    // The envelope's own peers (a shared one's copy is made at the first
    // call, safely on any thread); null without one, or when that copy finds
    // no memory.
    [[nodiscard]] btkMsgPeer* Sender() { return m_sender.Own(); }
    [[nodiscard]] btkMsgPeer* Receiver() { return m_receiver.Own(); }
    [[nodiscard]] bool HasSender() const { return m_sender.peer != nullptr; }
    [[nodiscard]] bool HasReceiver() const { return m_receiver.peer != nullptr; }
    // Keeps a reference on a peer that nobody changes any more (a reader's
    // memo, a sender's btkMsgPeerCopy) as the envelope's copy of it, which
    // costs nothing until the peer is asked for: Sender or Receiver makes
    // the copy then, so that each envelope still has a peer of its own. Until
    // then the envelope's ids, uuids and frame read the shared peer, which
    // holds the same values.
    void ShareSender(btkMsgPeer* unchanging);
    void ShareReceiver(btkMsgPeer* unchanging);
    [[nodiscard]] btkMessage* Message() const { return m_message; }
    [[nodiscard]] bool ControlArgument() const { return m_control_argument; }
    void SetControlArgument(bool argument) { m_control_argument = argument; }
    // The body travels apart under key, size bytes.
    void SetJumbo(const btkString& key, int32_t size)
    {
        m_jumbo_key = key;
        m_jumbo_size = size;
    }
    [[nodiscard]] const btkString& JumboKey() const { return m_jumbo_key; }
    [[nodiscard]] int32_t JumboSize() const { return m_jumbo_size; }
    [[nodiscard]] int16_t HeaderWord() const { return m_header_word; }
    [[nodiscard]] uint64_t TagA() const { return m_tag_a; }
    [[nodiscard]] uint64_t TagAEcho() const { return m_tag_a_echo; }
    [[nodiscard]] uint64_t TagB() const { return m_tag_b; }
    [[nodiscard]] uint64_t TagBEcho() const { return m_tag_b_echo; }
    // After reading: frame bytes after the total length that the reading
    // did not consume (-1 when not even the total length was read).
    [[nodiscard]] int64_t UnreadFrameBytes() const { return m_unread; }

private:
    // The header block's fixed part (FIXED_HEADER bytes) into fixed.
    void encode_fixed_part(unsigned char* fixed, bool jumbo) const;
    // The fields of the fixed part's FIXED_HEADER bytes, the jumbo flag and
    // the control argument's byte into *jumbo and *argument.
    void decode_fixed_part(const unsigned char* fixed, uint8_t* jumbo, uint8_t* argument);
    // The header block (fixed fields and both peer blocks) onto header:
    // E_OK, E_NO_MEMORY when header went bad, or a peer's failure.
    int32_t write_header(btkOStream& header, bool jumbo);
    // The same header block into room bytes at once when both peers have
    // plain forms (no endpoints): its length, else -1.
    int encode_plain_header(unsigned char* bytes, int room, bool jumbo) const;
    // The frame around a header block of h bytes (in header, or in
    // in_memory when that is not null), as WriteTo answers.
    int32_t write_frame(btkOStream* output, const char* header, int64_t h, btkMemStream* in_memory, bool jumbo);
    // The frame's end: the body's bytes (none for a null body), the
    // trailer and the flush, as WriteTo answers.
    int32_t end_frame(btkOStream* output, btkMessage* body);
    void read_frame(btkIStream* input, btkMsgPeerMemo* sender_memo, btkMsgPeerMemo* receiver_memo);

    // One peer of the envelope: its own, or a shared one together with the
    // copy made of it when the peer was first asked for. The shared one stays
    // until the envelope goes, so that a writer reading it while a user asks
    // for the peer reads a live peer.
    struct PeerSlot {
        btkMsgPeer* peer = nullptr;            // one reference held
        bool shared = false;                   // peer is shared: never handed out
        std::atomic<btkMsgPeer*> own{nullptr}; // the copy of a shared peer; one reference held
        PeerSlot() = default;
        PeerSlot(const PeerSlot&) = delete;
        PeerSlot& operator=(const PeerSlot&) = delete;
        ~PeerSlot() { Keep(nullptr, false); }
        // What the envelope's values are read from: the copy once made.
        [[nodiscard]] btkMsgPeer* Current() const
        {
            btkMsgPeer* copy = shared ? own.load(std::memory_order_acquire) : nullptr;
            return copy != nullptr ? copy : peer;
        }
        btkMsgPeer* Own();
        // SetSender's and SetReceiver's step.
        bool Set(btkMsgPeer* given, bool copy);
        // Holds kept (whose reference it takes over) in place of the peer.
        void Keep(btkMsgPeer* kept, bool is_shared);
    };

    int16_t m_header_word = 0;   // 0 in every envelope built here
    uint8_t* m_extra = nullptr;  // extra data, counted in the routing length
    int32_t m_extra_length = 0;
    PeerSlot m_sender;
    PeerSlot m_receiver;
    btkMessage* m_message = nullptr;  // one reference held
    uint64_t m_sequence = 0;
    uint64_t m_reply_to = 0;
    uint64_t m_tag_a = 0;
    uint64_t m_tag_a_echo = 0;
    uint64_t m_tag_b = 0;
    uint64_t m_tag_b_echo = 0;
    uint64_t m_reserved1 = 0;
    uint64_t m_reserved2 = 0;
    uint8_t m_control_flag = 0;
    uint8_t m_control_code = 0;
    bool m_control_argument = false;
    int32_t m_jumbo_size = 0;
    btkString m_jumbo_key; // empty when the body is inside the frame
    int64_t m_unread = -1;
};
