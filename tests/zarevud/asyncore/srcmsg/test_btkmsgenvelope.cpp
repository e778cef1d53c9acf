/*
 * Checks message envelopes from the outside: a test fills an envelope, writes it to a frame in
 * memory, compares bytes at known offsets, and reads the frame back from a stream or straight from
 * memory. Helpers build peers, messages and frames, so the tests share one picture of the layout:
 * T, R, the header with both peer blocks, extra data, body and trailer. Objects are counted by
 * reference: a test releases what it makes or takes, while an envelope holds references of its
 * own. The constructor that reads a stream reports failure in the stream's state, whereas in-place
 * reading returns null. Later tests end envelope, message and stream in different orders and on
 * several threads.
 */
#include "zarevud/asyncore/srcmsg/btkmsgenvelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "tests/support/mem_stream.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

using Stream = TestMemStream;


// Reads a signed big-endian word at offset; four bytes FF give -1. There is no bounds check, so
// the caller must know that offset + 4 lies within bytes.
int32_t at32(const std::string& bytes, size_t offset)
{
    // Unsigned bytes keep a value of 0x80 or more from being sign-extended and spilling into the
    // higher bytes of the result.
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data() + offset);
    return int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
}

// Writes the envelope to a fresh stream and returns the bytes; the caller's reference is left
// alone. A failed write is noted with EXPECT, because gtest's ASSERT macros return without a value
// and can't be used in a function that returns one.
std::string frame_of(btkMsgEnvelopeImpl* envelope)
{
    Stream out;
    EXPECT_EQ(envelope->WriteTo(out.s), E_OK);
    return out.bytes();
}

// The envelope read in place from frame through the two memos; null when
// the frame is refused.
btkMsgEnvelopeImpl* read_frame(const std::string& frame, btkMsgPeerMemo* memos)
{
    // The size passed is that of the whole frame, T included. memos must point to an array of two,
    // the sender's first and the receiver's second.
    return btkMsgEnvelopeImpl::ReadFrameBytes(reinterpret_cast<const uint8_t*>(frame.data()),
                                              int32_t(frame.size()), &memos[0], &memos[1]);
}

// Returns a peer with one reference that belongs to the caller. An envelope given the peer does
// not take that reference over, so the tests release both.
btkMsgPeer* make_peer(const char* id)
{
    auto* peer = new btkMsgPeer();
    EXPECT_TRUE(peer->FormatAddress("mtp", "dev", "inst", id));
    return peer;
}

// Returns a message that the caller must release. The input stream ends with this function, so the
// message has to have the body in its own keeping once the constructor is done.
btkMessage* make_message(const std::string& body)
{
    Stream input(body);
    return new btkMessage(input.s, BTK_MSG_ALL);
}

// Offsets from the start of the frame. The header's fixed part is 122 bytes: a lead word (4), the
// header word (2), eight wide fields (64), twelve reserved words (48) and four flag bytes. The
// jumbo flag is the third flag byte, at 8 + 120 = 128, and the sender's block starts right behind
// the fixed part, at 130.
constexpr size_t HEADER = 8;                  // T and R come first
constexpr size_t JUMBO_FLAG = HEADER + 120;   // in the header block
constexpr size_t SENDER_BLOCK = HEADER + 122; // in the header block

// The smallest frame adds up as T 4, R 4, fixed part 122, two absent peers 8, extra data length 4,
// body length 4 and trailer 4, which is 150. T doesn't count itself, hence 146. H is 122 + 8 =
// 130, and R adds the extra data's length word to it.
TEST(MsgEnvelope, BlankEnvelopeIsA150ByteFrame)
{
    auto* envelope = new btkMsgEnvelopeImpl();
    const std::string frame = frame_of(envelope);
    ASSERT_EQ(frame.size(), 150u);
    EXPECT_EQ(at32(frame, 0), 146); // T
    EXPECT_EQ(at32(frame, 4), 134); // R = H + 4
    EXPECT_EQ(frame.substr(HEADER, 122), std::string(122, '\0'));
    // A length of -1 marks a peer that is absent. It is not the same as 0, which makes a reader
    // stop at that block.
    EXPECT_EQ(at32(frame, SENDER_BLOCK), -1);
    EXPECT_EQ(at32(frame, SENDER_BLOCK + 4), -1);
    EXPECT_EQ(at32(frame, 138), -1); // no extra data
    EXPECT_EQ(at32(frame, 142), 0);  // body length
    EXPECT_EQ(at32(frame, 146), 0);  // trailer
    envelope->Release();
}

// The sequence 2^32 + 2 has different halves, 1 and 2, so swapped halves or swapped bytes would
// both show in the comparison.
TEST(MsgEnvelope, HeaderFieldsAreBigEndianHighHalfFirst)
{
    auto* envelope = new btkMsgEnvelopeImpl(btkMsgControl::VRECOVER, true);
    envelope->SetSequence((uint64_t(1) << 32) + 2);
    const std::string frame = frame_of(envelope);
    EXPECT_EQ(frame.substr(HEADER + 6, 8), be32(1) + be32(2));
    EXPECT_EQ(frame[HEADER + 118], 1);  // control flag
    EXPECT_EQ(frame[HEADER + 119], 12); // control code
    EXPECT_EQ(frame[JUMBO_FLAG], 0);
    EXPECT_EQ(frame[HEADER + 121], 1); // control argument
    envelope->Release();
}

// A jumbo envelope sends the size and key of a body kept elsewhere. The message set first must
// leave no trace in the frame, and the size reported is the 5000 given with the key, not the ten
// bytes of the message.
TEST(MsgEnvelope, JumboFrameCarriesSizeAndKeyInsteadOfTheBody)
{
    auto* envelope = new btkMsgEnvelopeImpl();
    btkMessage* message = make_message("body bytes");
    ASSERT_EQ(envelope->SetMessage(message), E_OK);
    // The envelope holds its own reference from SetMessage on, so the test can drop its own at
    // once.
    message->Release();
    envelope->SetJumbo("1|2|3", 5000);
    EXPECT_EQ(envelope->GetBodySize(), 5000);
    const std::string frame = frame_of(envelope);
    const int32_t h = BTK_ENVELOPE_HEADER_BASE;
    // The 25 is R 4, extra data length 4, body size 4, key length 4, the key's 5 bytes and the
    // trailer's 4. X, the length of the extra data, is 0 here.
    EXPECT_EQ(at32(frame, 0), h + 0 + 25); // T = H + X + 25
    EXPECT_EQ(frame[JUMBO_FLAG], 1);
    // Skips T and R, the header and the extra data's length word. The substring runs to the
    // frame's end, so the comparison also proves that nothing follows the trailer.
    EXPECT_EQ(frame.substr(HEADER + size_t(h) + 4), be32(5000) + be32(5) + "1|2|3" + be32(0));

    // The key and size come back; there is no body.
    Stream wire(frame);
    auto* read = new btkMsgEnvelopeImpl(wire.s);
    EXPECT_EQ(wire.s->StateOf(), 0);
    EXPECT_TRUE(read->JumboKey().EqualsText("1|2|3"));
    EXPECT_EQ(read->GetBodySize(), 5000);
    EXPECT_EQ(read->Message(), nullptr);
    EXPECT_EQ(read->UnreadFrameBytes(), 0);
    read->Release();

    // Clearing drops both kinds of body together, the jumbo size and the message.
    envelope->ClearBody();
    EXPECT_EQ(envelope->GetBodySize(), 0);
    EXPECT_EQ(envelope->Message(), nullptr);
    envelope->Release();
}

// A reply turns the envelope around: the old sender becomes the receiver, the old sequence 7
// becomes the number replied to, and the reply's own sequence starts at 0. Sender, control flag
// and message are not carried over.
TEST(MsgEnvelope, ReplyAnswersTheSender)
{
    auto* envelope = new btkMsgEnvelopeImpl();
    btkMsgPeer* sender = make_peer("aaaa");
    ASSERT_TRUE(envelope->SetSender(sender, false));
    envelope->SetSequence(7);
    btkMsgEnvelope* reply = nullptr;
    ASSERT_TRUE(envelope->MakeReply(&reply));
    // impl is the same object as reply seen through its concrete type. It holds no reference of
    // its own, so one Release through reply is enough.
    auto* impl = dynamic_cast<btkMsgEnvelopeImpl*>(reply);
    ASSERT_NE(impl, nullptr);
    EXPECT_EQ(impl->GetSequence(), 0u);
    EXPECT_EQ(impl->GetReplyTo(), 7u);
    // The very same peer object is expected, because SetSender was called with false and so made
    // no copy.
    EXPECT_EQ(impl->Receiver(), sender);
    EXPECT_EQ(impl->Sender(), nullptr);
    EXPECT_STREQ(impl->GetReceiverId(), "aaaa");
    EXPECT_EQ(impl->GetControlFlag(), 0);
    EXPECT_EQ(impl->Message(), nullptr);
    reply->Release();
    envelope->Release();
    sender->Release();
}

// With true as second argument the envelope copies the peer, so a later change of name or address
// on the original must not show through the envelope.
TEST(MsgEnvelope, CopiedPeerIsTheEnvelopesOwn)
{
    auto* envelope = new btkMsgEnvelopeImpl();
    btkMsgPeer* peer = make_peer("bbbb");
    peer->SetName("before");
    ASSERT_TRUE(envelope->SetReceiver(peer, true));
    EXPECT_NE(envelope->Receiver(), peer);
    peer->SetName("after");
    ASSERT_TRUE(peer->FormatAddress("mtp", "x", "y", "cccc"));
    EXPECT_TRUE(envelope->Receiver()->Name().EqualsText("before"));
    EXPECT_STREQ(envelope->GetReceiverId(), "bbbb");
    // Setting null removes the receiver. The id is then an empty string, not null, and the
    // caller's string must be overwritten too; it starts as "stale" so that an untouched one would
    // be noticed.
    ASSERT_TRUE(envelope->SetReceiver(nullptr, true));
    EXPECT_EQ(envelope->Receiver(), nullptr);
    btkString id("stale");
    EXPECT_STREQ(envelope->GetReceiverId(&id), "");
    EXPECT_TRUE(id.EqualsText(""));
    envelope->Release();
    peer->Release();
}

// A shared peer's copy is made once, whichever thread asks first: threads
// asking at once while another writes the frame all get the same peer of
// the envelope's own, and the frame the writer reads stays whole.
TEST(MsgEnvelope, ThreadsAskingForASharedPeerAtOnceGetOneCopy)
{
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 50;
    btkMsgPeer* shared = make_peer("aaaa");
    shared->SetName("shared");
    // The frame to expect comes from an envelope that copied the peer up front with no other
    // thread about. A frame written during the race must match it byte for byte.
    const std::string want = [&] {
        auto* plain = new btkMsgEnvelopeImpl();
        EXPECT_TRUE(plain->SetSender(shared, true));
        const std::string frame = frame_of(plain);
        plain->Release();
        return frame;
    }();
    for (int round = 0; round < ROUNDS; ++round) {
        auto* envelope = new btkMsgEnvelopeImpl();
        envelope->ShareSender(shared);
        // Start line for eight askers and the writer. Each adds one and spins until the count is
        // 9, so the Sender calls and the frame's writing start as close together as possible.
        std::atomic<int> ready{0};
        // Sized before the threads start: each thread writes only its own slot, so no lock is
        // needed and the vector never moves while they run.
        std::vector<btkMsgPeer*> got(THREADS, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < THREADS; ++t)
            threads.emplace_back([&, t] {
                ready.fetch_add(1);
                while (ready.load() < THREADS + 1) {
                }
                got[size_t(t)] = envelope->Sender();
            });
        ready.fetch_add(1);
        while (ready.load() < THREADS + 1) {
        }
        const std::string frame = frame_of(envelope);
        // The slots may be read only after the joins, which make the threads' writes visible here.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(frame, want);
        // All eight must hold one pointer, and not the shared peer's. The pointers are borrowed
        // from the envelope and are good only until its release below.
        for (btkMsgPeer* peer : got) {
            ASSERT_EQ(peer, got[0]);
            ASSERT_NE(peer, shared);
        }
        EXPECT_TRUE(got[0]->Name().EqualsText("shared"));
        envelope->Release();
    }
    // A count of 0 shows that none of the 50 envelopes kept a reference to the shared peer, copied
    // or not.
    EXPECT_EQ(shared->Release(), 0);
}

// Sends one envelope with a control code, both peers, extra data, a body and a sequence through a
// stream, then checks the getters, the lengths in the frame and the rules for taking the message
// out.
TEST(MsgEnvelope, RoundTripKeepsEveryField)
{
    auto* envelope = new btkMsgEnvelopeImpl(btkMsgControl::VCONNECT, true);
    btkMsgPeer* sender = make_peer("0123456789abcdef0123456789abcdef");
    btkMsgPeer* receiver = make_peer("fedcba9876543210fedcba9876543210");
    ASSERT_TRUE(envelope->SetSender(sender, false));
    ASSERT_TRUE(envelope->SetReceiver(receiver, false));
    ASSERT_EQ(envelope->SetExtraData("connect", 7), E_OK);
    btkMessage* message = make_message("hello");
    ASSERT_EQ(envelope->SetMessage(message), E_OK);
    message->Release();
    envelope->SetSequence(42);

    const std::string frame = frame_of(envelope);
    // Finds the header's length by subtracting what surrounds it: T, R, the extra data's length
    // and 7 bytes, the body's length and 5 bytes, and the trailer.
    const int32_t h = int32_t(frame.size()) - 4 - 4 - 4 - 7 - 4 - 5 - 4;
    // The 16 stands for four words: R, the extra data's length, the body's length and the trailer.
    // T leaves itself out.
    EXPECT_EQ(at32(frame, 0), h + 7 + 5 + 16);
    EXPECT_EQ(at32(frame, 4), h + 4 + 7);
    Stream wire(frame);
    auto* read = new btkMsgEnvelopeImpl(wire.s);
    EXPECT_EQ(wire.s->StateOf(), 0);
    EXPECT_EQ(read->GetControlFlag(), 1);
    EXPECT_EQ(read->GetControlCode(), btkMsgControl::VCONNECT);
    EXPECT_TRUE(read->ControlArgument());
    EXPECT_EQ(read->GetSequence(), 42u);
    EXPECT_STREQ(read->GetSenderId(), sender->GetPeerId());
    EXPECT_STREQ(read->GetReceiverId(), receiver->GetPeerId());
    ASSERT_EQ(read->ExtraDataLength(), 7);
    EXPECT_EQ(std::memcmp(read->ExtraData(), "connect", 7), 0);
    ASSERT_NE(read->Message(), nullptr);
    EXPECT_EQ(read->GetBodySize(), 5);
    Stream body;
    EXPECT_EQ(read->Message()->WriteTo(body.s), E_OK);
    EXPECT_EQ(body.bytes(), "hello");
    EXPECT_EQ(read->UnreadFrameBytes(), 0);
    uint8_t uuid[BTK_UUID_SIZE];
    uint8_t want[BTK_UUID_SIZE];
    EXPECT_EQ(btkUuid_Equal(read->GetSenderUuid(uuid), sender->GetUuid(want)), 1);

    // Taking hands the envelope's message to the caller, who must release it; the envelope has
    // none afterwards. The second call is refused and leaves taken as it was, so the release that
    // follows still ends the right message.
    btkMessage* taken = nullptr;
    EXPECT_EQ(read->TakeMessage(&taken), E_OK);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(read->Message(), nullptr);
    EXPECT_EQ(read->TakeMessage(&taken), E_INVALID_ARG); // the pointer must be empty
    taken->Release();
    // Null is not a way to drop the message; ClearBody does that.
    EXPECT_EQ(read->SetMessage(nullptr), E_INVALID_ARG);
    read->Release();
    envelope->Release();
    sender->Release();
    receiver->Release();
}

// Peers of every size: each block of the frame holds a zero word and the
// peer's own wire form, the header's length counts both blocks, and the
// envelope read back has both peers whole. Small headers and peer blocks are
// made on the stack, large ones in memory: the sizes cross both limits.
TEST(MsgEnvelope, PeerBlocksOfAnySizeAreWrittenAndReadWhole)
{
    // Data lengths for the sender and the receiver. The pairs put small, middling and large data
    // on either side, so that one block can be large while the other stays small.
    const int32_t sizes[][2] = { { 0, 0 }, { 400, 10 }, { 470, 480 }, { 600, 0 }, { 0, 2000 }, { 3000, 5000 } };
    for (const auto& size : sizes) {
        auto* envelope = new btkMsgEnvelopeImpl();
        btkMsgPeer* peers[2] = { make_peer("sender"), make_peer("receiver") };
        std::string wire[2];
        for (int i = 0; i < 2; ++i) {
            // The sender's data is all 'a' and the receiver's all 'b', so blocks in the wrong
            // order could not compare equal.
            const std::string data(size_t(size[i]), char('a' + i));
            ASSERT_TRUE(peers[i]->SetData(data.data(), size[i]));
            Stream form;
            ASSERT_EQ(peers[i]->WriteTo(form.s), E_OK);
            wire[i] = form.bytes();
        }
        ASSERT_TRUE(envelope->SetSender(peers[0], false));
        ASSERT_TRUE(envelope->SetReceiver(peers[1], false));
        btkMessage* message = make_message("body");
        ASSERT_EQ(envelope->SetMessage(message), E_OK);
        message->Release();
        const std::string frame = frame_of(envelope);
        // Each length word counts the zero word and the wire form but not itself, hence the + 4.
        const std::string blocks = be32(int32_t(wire[0].size()) + 4) + be32(0) + wire[0] +
                                   be32(int32_t(wire[1].size()) + 4) + be32(0) + wire[1];
        ASSERT_EQ(frame.substr(SENDER_BLOCK, blocks.size()), blocks) << size[0] << " and " << size[1];
        // blocks already contains both length words, so the header is the 122 fixed bytes plus all
        // of it. Two absent peers would give 122 + 8 = 130, as in the blank frame.
        const int32_t h = int32_t(122 + blocks.size());
        EXPECT_EQ(at32(frame, 4), h + 4);
        EXPECT_EQ(at32(frame, 0), int32_t(frame.size()) - 4);

        Stream input(frame);
        auto* read = new btkMsgEnvelopeImpl(input.s);
        EXPECT_EQ(input.s->StateOf(), 0);
        EXPECT_EQ(read->UnreadFrameBytes(), 0);
        btkMsgPeer* read_peers[2] = { read->Sender(), read->Receiver() };
        for (int i = 0; i < 2; ++i) {
            ASSERT_NE(read_peers[i], nullptr);
            EXPECT_STREQ(read_peers[i]->GetPeerId(), peers[i]->GetPeerId());
            ASSERT_EQ(read_peers[i]->DataLength(), size[i]);
            // The first test keeps memcmp from being called on the pointer of empty data.
            EXPECT_TRUE(size[i] == 0 || std::memcmp(read_peers[i]->Data(), peers[i]->Data(), size_t(size[i])) == 0);
        }
        EXPECT_EQ(read->GetBodySize(), 4);
        read->Release();
        envelope->Release();
        peers[0]->Release();
        peers[1]->Release();
    }
}

// Frames read one after another through a reader's two peer memos, as a
// channel reads them: each envelope gets peers of its own with the fields
// its frame carries, whether a block repeats the last one or differs in its
// address, its data or one of its words; a change to a peer read earlier
// reaches no later envelope.
TEST(MsgEnvelope, FramesReadThroughPeerMemosGiveEachEnvelopeItsOwnPeers)
{
    struct Case {
        const char* sender;
        const char* sender_data;
        const char* receiver;
        int16_t receiver_word;
    };
    // Each row changes little from the one before: a plain repeat, another receiver, data added,
    // data of the same length with one byte changed ("xy" to "xz"), the word set to 9 and back to
    // 0, and at last the first row again. A memo that compared only addresses or lengths would
    // hand out a stale peer on one of them.
    const Case cases[] = {
        {"alpha", "", "beta", 0},   {"alpha", "", "beta", 0},   {"alpha", "", "gamma", 0},
        {"alpha", "xy", "gamma", 0}, {"alpha", "xz", "gamma", 0}, {"alpha", "xz", "gamma", 9},
        {"alpha", "xz", "gamma", 0}, {"alpha", "", "beta", 0},
    };
    // All eight frames go into one stream back to back. Each read below must therefore stop
    // exactly at its frame's end, or the next one starts in the wrong place.
    Stream wire;
    for (const Case& c : cases) {
        auto* envelope = new btkMsgEnvelopeImpl();
        btkMsgPeer* sender = make_peer(c.sender);
        btkMsgPeer* receiver = make_peer(c.receiver);
        ASSERT_TRUE(sender->SetData(c.sender_data, int32_t(std::strlen(c.sender_data))));
        receiver->SetWords(c.receiver_word, 0);
        ASSERT_TRUE(envelope->SetSender(sender, false));
        ASSERT_TRUE(envelope->SetReceiver(receiver, false));
        ASSERT_EQ(envelope->WriteTo(wire.s), E_OK);
        envelope->Release();
        sender->Release();
        receiver->Release();
    }
    // The memos live across all the reads, which is what lets one frame's peers affect the next
    // frame's.
    btkMsgPeerMemo memos[2];
    // Envelopes read earlier stay alive until the end. Were they released, a new peer could be
    // given a freed peer's address and the pointer comparisons would mean nothing.
    std::vector<btkMsgEnvelopeImpl*> read;
    for (const Case& c : cases) {
        auto* envelope = new btkMsgEnvelopeImpl(wire.s, &memos[0], &memos[1]);
        ASSERT_EQ(wire.s->StateOf(), 0) << c.receiver;
        ASSERT_NE(envelope->Sender(), nullptr);
        ASSERT_NE(envelope->Receiver(), nullptr);
        for (btkMsgEnvelopeImpl* earlier : read) {
            EXPECT_NE(envelope->Sender(), earlier->Sender());
            EXPECT_NE(envelope->Receiver(), earlier->Receiver());
        }
        EXPECT_STREQ(envelope->GetSenderId(), c.sender);
        EXPECT_STREQ(envelope->GetReceiverId(), c.receiver);
        const auto data_length = int32_t(std::strlen(c.sender_data));
        ASSERT_EQ(envelope->Sender()->DataLength(), data_length);
        EXPECT_TRUE(data_length == 0 ||
                    std::memcmp(envelope->Sender()->Data(), c.sender_data, size_t(data_length)) == 0);
        // The words of the sender read before were changed to 3 and 4, so a 0 here shows that the
        // change did not travel through the memo.
        EXPECT_EQ(envelope->Sender()->WordA(), 0);
        EXPECT_EQ(envelope->Receiver()->WordA(), c.receiver_word);
        // What a user does to a peer it received stays with that peer.
        ASSERT_TRUE(envelope->Sender()->SetData("changed", 7));
        envelope->Sender()->SetWords(3, 4);
        read.push_back(envelope);
    }
    for (btkMsgEnvelopeImpl* envelope : read)
        envelope->Release();
}

// A frame of an envelope with both peers, extra data and a body.
std::string full_frame()
{
    // Several tests find fields by counting back from the end of this frame, where the body's
    // length word, its four bytes and the trailer make up the last 12 bytes. A change to the body
    // here changes those offsets.
    auto* envelope = new btkMsgEnvelopeImpl();
    btkMsgPeer* sender = make_peer("s1");
    btkMsgPeer* receiver = make_peer("r1");
    EXPECT_TRUE(envelope->SetSender(sender, false));
    EXPECT_TRUE(envelope->SetReceiver(receiver, false));
    EXPECT_EQ(envelope->SetExtraData("xy", 2), E_OK);
    btkMessage* message = make_message("body");
    EXPECT_EQ(envelope->SetMessage(message), E_OK);
    message->Release();
    std::string frame = frame_of(envelope);
    envelope->Release();
    sender->Release();
    receiver->Release();
    return frame;
}

// Two frames whose own fields tell the reader to leave something out: what comes before the
// stopping point is kept, and what comes after gives no message.
TEST(MsgEnvelope, ReadingStopsWhereTheFrameSaysSo)
{
    // A sender block of length 0 stops the reading there.
    {
        auto* blank = new btkMsgEnvelopeImpl();
        btkMessage* message = make_message("body");
        ASSERT_EQ(blank->SetMessage(message), E_OK);
        message->Release();
        std::string frame = frame_of(blank);
        blank->Release();
        // Turns the sender's -1 into 0. The receiver's block, the extra data and the body still
        // follow in the frame, so they are left as unread bytes.
        frame.replace(SENDER_BLOCK, 4, be32(0));
        Stream wire(frame);
        auto* read = new btkMsgEnvelopeImpl(wire.s);
        EXPECT_EQ(read->Sender(), nullptr);
        EXPECT_EQ(read->Receiver(), nullptr);
        EXPECT_EQ(read->Message(), nullptr);
        EXPECT_GT(read->UnreadFrameBytes(), 0);
        read->Release();
    }
    // Jumbo flag 2: peers and extra data, neither body nor key.
    {
        std::string frame = full_frame();
        // Only the flag changes; the body's bytes are still in the frame, yet no message may be
        // made of them.
        frame[JUMBO_FLAG] = 2;
        Stream wire(frame);
        auto* read = new btkMsgEnvelopeImpl(wire.s);
        EXPECT_STREQ(read->GetSenderId(), "s1");
        EXPECT_STREQ(read->GetReceiverId(), "r1");
        EXPECT_EQ(read->ExtraDataLength(), 2);
        EXPECT_EQ(read->Message(), nullptr);
        EXPECT_EQ(read->JumboKey().Length(), 0);
        read->Release();
    }
}

// Each case damages a good frame in one place, or two for the huge total. The reader must put the
// stream into a failed state and must not hand out a message, not even one with part of a body.
TEST(MsgEnvelope, MalformedAndTruncatedFramesFailTheStream)
{
    const std::string good = full_frame();
    const int32_t total = at32(good, 0);
    const size_t body_length = good.size() - 4 - 4 - 4; // body length field
    struct Case {
        const char* what;
        std::string frame;
    };
    std::string short_total = good;
    // Ten bytes less puts the end two bytes into the body's length word, as that word, the body
    // and the trailer take the last 12.
    short_total.replace(0, 4, be32(total - 10));
    std::string long_body = good;
    // This length is close to the largest int32_t: adding as little as 16 to it would overflow, so
    // a bounds check has to be written without such a sum.
    long_body.replace(body_length, 4, be32(0x7FFFFFF0));
    std::string huge_total = long_body;
    // Now T is huge as well and does not expose the body's length by itself, while the stream
    // still holds only four body bytes.
    huge_total.replace(0, 4, be32(0x7FFFFFFF));
    std::string negative_total = good;
    negative_total.replace(0, 4, be32(-1));
    std::string short_sender = good;
    // A present peer's block starts with a zero word of 4 bytes, so a length of 3 can't even hold
    // that.
    short_sender.replace(SENDER_BLOCK, 4, be32(3));
    const Case cases[] = {
        {"truncated", good.substr(0, good.size() - 6)},
        {"total shorter than the content", short_total},
        {"body length past the total", long_body},
        {"lying body length inside a lying total", huge_total},
        {"negative total", negative_total},
        {"sender block too short for its lead", short_sender},
    };
    for (const Case& c : cases) {
        Stream wire(c.frame);
        auto* read = new btkMsgEnvelopeImpl(wire.s);
        EXPECT_NE(wire.s->StateOf(), 0) << c.what;
        EXPECT_EQ(read->Message(), nullptr) << c.what;
        read->Release();
    }
    // A null or failed stream leaves a blank envelope.
    auto* blank = new btkMsgEnvelopeImpl(nullptr);
    // -1 says that no frame was begun, as opposed to 0 for a frame read to its end.
    EXPECT_EQ(blank->UnreadFrameBytes(), -1);
    blank->Release();
}

// A frame cut inside the header's fixed part keeps each field that arrived
// whole and counts the field it ended in as taken; a total too short for
// the fixed part fails the frame at the first field it cannot hold.
TEST(MsgEnvelope, AFrameCutInsideTheHeaderKeepsTheFieldsThatArrived)
{
    std::string frame = full_frame();
    frame.replace(HEADER + 4, 2, std::string("\x12\x34", 2));
    // Gives the eight wide fields values that can be told apart: field i gets the high half i + 1
    // and the low half 100 + i. The sequence is field 0, TagB is field 4 and TagBEcho is field 5.
    for (int32_t i = 0; i < 8; ++i)
        frame.replace(HEADER + 6 + 8 * size_t(i), 8, be32(i + 1) + be32(100 + i));
    frame[HEADER + 119] = 7;  // control code
    frame[HEADER + 121] = 1;  // control argument
    const int32_t total = at32(frame, 0);
    // Where each field ends, from the frame's start: R, the lead word, the
    // header word, the halves of the wide fields, the reserved words, the
    // flag bytes.
    std::vector<int32_t> ends{8, 12, 14};
    // The sixteen halves end at 18, 22 and so on up to 78, the twelve reserved words at 82 up to
    // 126, and the flag bytes at 127 to 130.
    for (int32_t i = 1; i <= 16; ++i)
        ends.push_back(14 + 4 * i);
    for (int32_t i = 1; i <= 12; ++i)
        ends.push_back(78 + 4 * i);
    for (int32_t i = 1; i <= 4; ++i)
        ends.push_back(126 + i);
    // Starts where T and R are whole and the header is still empty, and ends one byte short of the
    // whole fixed part.
    for (int32_t cut = 8; cut < 130; ++cut) {
        Stream wire(frame.substr(0, size_t(cut)));
        auto* read = new btkMsgEnvelopeImpl(wire.s);
        EXPECT_EQ(wire.s->StateOf(), BTK_STREAM_EOF) << cut;
        // Finds the field the stream ran out in, the first one that ends past the cut. The last
        // end is 130 and cut stays below it, so the search can't run off the vector.
        size_t field = 0;
        while (ends[field] <= cut)
            ++field;
        // ends counts from the frame's start but total leaves out T, hence the - 4. With a cut at
        // 15, the field ends at 18, so 14 bytes count as taken though only 11 arrived after T.
        EXPECT_EQ(read->UnreadFrameBytes(), total - (ends[field] - 4)) << cut;
        EXPECT_EQ(read->HeaderWord(), cut >= 14 ? 0x1234 : 0) << cut;
        // A wide field needs both halves: the sequence lies at 14 to 22, so a cut at 20 leaves it
        // 0 although its high half arrived. TagBEcho lies at 54 to 62 in the same way.
        EXPECT_EQ(read->GetSequence(), cut >= 22 ? (uint64_t(1) << 32 | 100) : 0) << cut;
        EXPECT_EQ(read->TagBEcho(), cut >= 62 ? (uint64_t(6) << 32 | 105) : 0) << cut;
        EXPECT_EQ(read->GetControlCode(), cut >= 128 ? 7 : 0) << cut;
        EXPECT_FALSE(read->ControlArgument()) << cut; // set once the whole part arrived
        read->Release();
    }
    std::string short_total = frame;
    // A total of 50 counted from offset 4 ends at 54, exactly between TagB and TagBEcho. The first
    // is kept and the second stays 0. The stream still has bytes, so the state is a failure and
    // not the end of the stream.
    short_total.replace(0, 4, be32(50));
    Stream wire(short_total);
    auto* read = new btkMsgEnvelopeImpl(wire.s);
    EXPECT_EQ(wire.s->StateOf(), BTK_STREAM_FAIL);
    EXPECT_EQ(read->TagB(), uint64_t(5) << 32 | 104);
    EXPECT_EQ(read->TagBEcho(), 0u);
    EXPECT_EQ(read->UnreadFrameBytes(), 0);
    read->Release();
}

// A frame held whole in memory is read in place as the stream's reading
// reads it when it is the usual frame; any other is refused, the envelope
// left blank, for the stream's reading to read and judge.
TEST(MsgEnvelope, AFrameInMemoryIsReadAsTheStreamReadsItOrLeftToTheStream)
{
    // Builds a frame from the envelope passed in and releases that envelope, so callers hand over
    // a fresh one and must not use it again. A null name leaves that peer absent, an empty body
    // sets no message, and sender_data is the number of bytes of data given to the sender.
    const auto frame_with = [](btkMsgEnvelopeImpl* envelope, const char* sender, const char* receiver,
                               const std::string& body, int32_t sender_data) {
        btkMsgPeer* peers[2] = {sender != nullptr ? make_peer(sender) : nullptr,
                                receiver != nullptr ? make_peer(receiver) : nullptr};
        if (peers[0] != nullptr && sender_data > 0) {
            const std::string data(size_t(sender_data), 'd');
            EXPECT_TRUE(peers[0]->SetData(data.data(), sender_data));
        }
        EXPECT_TRUE(envelope->SetSender(peers[0], false));
        EXPECT_TRUE(envelope->SetReceiver(peers[1], false));
        if (!body.empty()) {
            btkMessage* message = make_message(body);
            EXPECT_EQ(envelope->SetMessage(message), E_OK);
            message->Release();
        }
        std::string frame = frame_of(envelope);
        envelope->Release();
        for (btkMsgPeer* peer : peers)
            if (peer != nullptr)
                peer->Release();
        return frame;
    };
    std::string fields = frame_with(new btkMsgEnvelopeImpl(btkMsgControl::VACK, true), "s", "r", std::string(64, 'b'), 0);
    // Overwrites the header word and the wide fields straight in the frame, so that each getter
    // compared below has a value of its own to return.
    fields.replace(HEADER + 4, 2, std::string("\x12\x34", 2));
    for (int32_t i = 0; i < 8; ++i)
        fields.replace(HEADER + 6 + 8 * size_t(i), 8, be32(i + 1) + be32(100 + i));
    auto* jumbo = new btkMsgEnvelopeImpl();
    jumbo->SetJumbo("key", 9);
    const std::string plain = frame_with(new btkMsgEnvelopeImpl(), "s", "r", "body", 0);
    std::string trailing = plain + "x";
    // T is raised along with the added byte, so it still agrees with the frame's size. Only the
    // content, which ends one byte early, can give the frame away.
    trailing.replace(0, 4, be32(at32(plain, 0) + 1));
    std::string zero_sender = plain;
    zero_sender.replace(SENDER_BLOCK, 4, be32(0));
    std::string long_body = plain;
    // The body's length word lies 12 bytes from the end, before the four body bytes and the
    // trailer. T stays right, so only the body's length is wrong.
    long_body.replace(plain.size() - 12, 4, be32(400));
    struct Case {
        const char* what;
        std::string frame;
        bool read_in_place;
    };
    // The last column says whether reading in place must succeed. A refusal doesn't mean that the
    // frame is bad: extra data, a jumbo body and a large peer block are good frames that are left
    // to the stream.
    const Case cases[] = {
        {"every fixed field set", fields, true},
        {"no peers, no body", frame_with(new btkMsgEnvelopeImpl(), nullptr, nullptr, "", 0), true},
        {"a body of 600 bytes", frame_with(new btkMsgEnvelopeImpl(), "s", "r", std::string(600, 'z'), 0), true},
        {"a body of 5000 bytes", frame_with(new btkMsgEnvelopeImpl(), "s", "r", std::string(5000, 'q'), 0), true},
        {"extra data", full_frame(), false},
        {"a jumbo body", frame_with(jumbo, "s", "r", "", 0), false},
        {"a peer block too large to read in place", frame_with(new btkMsgEnvelopeImpl(), "s", "r", "b", 600), false},
        {"a byte left over", trailing, false},
        {"the frame cut short", plain.substr(0, plain.size() - 1), false},
        {"a sender block of length 0", zero_sender, false},
        {"a body longer than the frame", long_body, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New memos for each case, and another pair for the stream's reading, so that neither
        // result can lean on peers remembered from elsewhere.
        btkMsgPeerMemo memos[2];
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.frame.data());
        btkMsgEnvelopeImpl* in_place =
            btkMsgEnvelopeImpl::ReadFrameBytes(bytes, int32_t(c.frame.size()), &memos[0], &memos[1]);
        ASSERT_EQ(in_place != nullptr, c.read_in_place);
        if (!c.read_in_place)
            continue;
        btkMsgPeerMemo stream_memos[2];
        Stream wire(c.frame);
        auto* streamed = new btkMsgEnvelopeImpl(wire.s, &stream_memos[0], &stream_memos[1]);
        ASSERT_EQ(wire.s->StateOf(), 0);
        EXPECT_EQ(in_place->HeaderWord(), streamed->HeaderWord());
        for (auto [mine, theirs] : {std::pair{in_place->GetSequence(), streamed->GetSequence()},
                                    std::pair{in_place->GetReplyTo(), streamed->GetReplyTo()},
                                    std::pair{in_place->TagA(), streamed->TagA()},
                                    std::pair{in_place->TagAEcho(), streamed->TagAEcho()},
                                    std::pair{in_place->TagB(), streamed->TagB()},
                                    std::pair{in_place->TagBEcho(), streamed->TagBEcho()}})
            EXPECT_EQ(mine, theirs);
        EXPECT_EQ(in_place->GetControlFlag(), streamed->GetControlFlag());
        EXPECT_EQ(in_place->GetControlCode(), streamed->GetControlCode());
        EXPECT_EQ(in_place->ControlArgument(), streamed->ControlArgument());
        // Compares presence and not pointers, since each of the two envelopes has peers of its
        // own.
        EXPECT_EQ(in_place->Sender() == nullptr, streamed->Sender() == nullptr);
        EXPECT_EQ(in_place->Receiver() == nullptr, streamed->Receiver() == nullptr);
        EXPECT_STREQ(in_place->GetSenderId(), streamed->GetSenderId());
        EXPECT_STREQ(in_place->GetReceiverId(), streamed->GetReceiverId());
        EXPECT_EQ(in_place->GetBodySize(), streamed->GetBodySize());
        EXPECT_EQ(in_place->UnreadFrameBytes(), streamed->UnreadFrameBytes());
        EXPECT_EQ(in_place->ExtraDataLength(), streamed->ExtraDataLength());
        // The frame written again is the frame read.
        EXPECT_TRUE(frame_of(in_place) == c.frame);
        // Bytes that were set in the frame alone, such as the header word, must survive reading
        // and writing too.
        EXPECT_TRUE(frame_of(streamed) == c.frame);
        in_place->Release();
        streamed->Release();
    }
}

// The body's bytes that a message hands out, read to the end.
std::string body_of(btkMessage* message)
{
    // Takes the stream out of the message and releases it here; the message itself remains the
    // caller's. EXPECT does not end the function, so the loop and the release both allow for a
    // null stream.
    btkIStream* body = nullptr;
    EXPECT_EQ(message->TakeStream(&body), E_OK);
    std::string bytes;
    char piece[64];
    // Stops on 0 as well as on a negative result, so a failing read shows up as a body that is too
    // short.
    for (int n = 0; body != nullptr && (n = body->Read(piece, int(sizeof piece))) > 0;)
        bytes.append(piece, size_t(n));
    if (body != nullptr)
        body->Release();
    return bytes;
}

// An envelope made together with its message in one block: each ends at its
// own last release, in either order, and the one left keeps its values.
TEST(MsgEnvelope, AnEnvelopeAndTheMessageMadeWithItEndApart)
{
    enum class End { EnvelopeFirst, MessageFirst, MessageWithTheEnvelope, MessageKeptElsewhere };
    for (End end : {End::EnvelopeFirst, End::MessageFirst, End::MessageWithTheEnvelope, End::MessageKeptElsewhere}) {
        SCOPED_TRACE(int(end));
        btkMessage* message = nullptr;
        // message is only borrowed: the envelope holds the one reference, and releasing the
        // envelope alone must end both unless someone else has taken or shared the message.
        btkMsgEnvelopeImpl* envelope = btkMsgEnvelopeImpl::NewWithMessage(&message);
        ASSERT_NE(envelope, nullptr);
        ASSERT_EQ(envelope->Message(), message);
        Stream input("a body of its own");
        ASSERT_EQ(message->Load(input.s, 17), E_OK);
        EXPECT_EQ(envelope->GetBodySize(), 17);
        envelope->SetSequence(9);
        switch (end) {
        case End::EnvelopeFirst: {
            // Moves the message's reference out first, so the body must still be readable after
            // the envelope is gone.
            btkMessage* taken = nullptr;
            ASSERT_EQ(envelope->TakeMessage(&taken), E_OK);
            envelope->Release();
            EXPECT_EQ(body_of(taken), "a body of its own");
            taken->Release();
            break;
        }
        case End::MessageFirst: {
            // Setting another message drops the only reference to the first, so message must not
            // be used from here on. The envelope then has to go on working: it is written, read
            // back, and must still show sequence 9 and the new body.
            btkMessage* other = make_message("another");
            ASSERT_EQ(envelope->SetMessage(other), E_OK); // the first message ends here
            other->Release();
            btkMsgPeerMemo memos[2];
            const std::string frame = frame_of(envelope);
            envelope->Release();
            btkMsgEnvelopeImpl* read = read_frame(frame, memos);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->GetSequence(), 9u);
            btkMessage* taken = nullptr;
            ASSERT_EQ(read->TakeMessage(&taken), E_OK);
            read->Release();
            EXPECT_EQ(body_of(taken), "another");
            taken->Release();
            break;
        }
        case End::MessageWithTheEnvelope:
            // Nobody else holds the message, so this one release must end both halves of the
            // block.
            envelope->Release();
            break;
        case End::MessageKeptElsewhere: {
            // Here the message is shared and not taken: the second envelope adds its own
            // reference, which keeps the message alive past the first envelope.
            auto* second = new btkMsgEnvelopeImpl();
            ASSERT_EQ(second->SetMessage(message), E_OK);
            envelope->Release();
            // The body follows the 146 bytes of a frame without peers.
            EXPECT_EQ(frame_of(second).substr(146, 17), "a body of its own");
            second->Release();
            break;
        }
        }
    }
}

// Ends the envelopes on another thread while this one runs check(i) for
// each index i of them.
void end_on_another_thread(const std::vector<btkMsgEnvelopeImpl*>& envelopes, const std::function<void(size_t)>& check)
{
    // Holds the new thread back until this one is ready to start its checks, so that the two loops
    // overlap. Both walk the indexes from 0 upwards, which makes it likely that they meet on the
    // same block.
    std::atomic<bool> go{false};
    std::thread ender([&] {
        while (!go.load())
            std::this_thread::yield();
        // Uses up the caller's references, so neither check nor the caller may touch these
        // envelopes any more.
        for (btkMsgEnvelopeImpl* envelope : envelopes)
            envelope->Release();
    });
    go.store(true);
    for (size_t i = 0; i < envelopes.size(); ++i)
        check(i);
    // The thread's lambda refers to locals of this function and to the caller's vector, so it must
    // have ended before the function returns.
    ender.join();
}

// The two ends of one block on two threads at once: each message taken
// keeps its body while another thread ends its envelope.
TEST(MsgEnvelope, AMessageTakenKeepsItsBodyWhileAnotherThreadEndsItsEnvelope)
{
    // Many pairs, because a single one would seldom have both ends fall at the same moment.
    constexpr int PAIRS = 1000;
    std::vector<btkMsgEnvelopeImpl*> envelopes;
    std::vector<btkMessage*> messages;
    for (int i = 0; i < PAIRS; ++i) {
        btkMessage* message = nullptr;
        btkMsgEnvelopeImpl* envelope = btkMsgEnvelopeImpl::NewWithMessage(&message);
        ASSERT_NE(envelope, nullptr);
        const std::string body = "body " + std::to_string(i);
        Stream input(body);
        ASSERT_EQ(message->Load(input.s, body.size()), E_OK);
        btkMessage* taken = nullptr;
        // All messages are taken before the second thread starts. The race is therefore only
        // between the two releases and the reading of the body.
        ASSERT_EQ(envelope->TakeMessage(&taken), E_OK);
        envelopes.push_back(envelope);
        messages.push_back(taken);
    }
    end_on_another_thread(envelopes, [&](size_t i) {
        EXPECT_EQ(body_of(messages[i]), "body " + std::to_string(i));
        messages[i]->Release();
    });
}

// The rest of a body stream, read to its end.
std::string rest_of(btkIStream* body)
{
    // Only borrows the stream, which must not be null, and starts wherever the last read ended.
    // Pieces of 8 bytes make longer bodies take several reads.
    std::string bytes;
    char piece[8];
    for (int n = 0; (n = body->Read(piece, int(sizeof piece))) > 0;)
        bytes.append(piece, size_t(n));
    return bytes;
}

// A read envelope's message hands its first stream out of the envelope's own
// block: envelope, message and stream each end at their own last release,
// in every order, and a stream keeps its place and bytes while the others
// end before it. A second stream, taken after the message was loaded again,
// is one of its own beside the first.
TEST(MsgEnvelope, AStreamTakenFromAReadMessageEndsApartFromItsEnvelopeAndMessage)
{
    enum Object { ENVELOPE, MESSAGE, STREAM };
    std::string frame;
    {
        btkMessage* message = nullptr;
        btkMsgEnvelopeImpl* sent = btkMsgEnvelopeImpl::NewWithMessage(&message);
        ASSERT_NE(sent, nullptr);
        ASSERT_EQ(message->LoadBytes("a body read in place", 20), E_OK);
        frame = frame_of(sent);
        sent->Release();
    }
    // The order starts sorted, which next_permutation needs in order to visit all six orders
    // before it returns false.
    std::vector<Object> order{ENVELOPE, MESSAGE, STREAM};
    do {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]));
        btkMsgPeerMemo memos[2];
        // Every order gets a newly read envelope, since the round before has ended all of its
        // objects.
        btkMsgEnvelopeImpl* read = read_frame(frame, memos);
        ASSERT_NE(read, nullptr);
        btkMessage* message = nullptr;
        ASSERT_EQ(read->TakeMessage(&message), E_OK);
        btkIStream* first = nullptr;
        ASSERT_EQ(message->TakeStream(&first), E_OK);
        ASSERT_NE(first, nullptr);
        // Seven zeroed bytes for a read of six, so that lead ends in a null for the string
        // comparison. The stream now stands at byte 6, and the rest must follow from there
        // whatever ends first.
        char lead[7] = {};
        ASSERT_EQ(first->Read(lead, 6), 6);
        EXPECT_STREQ(lead, "a body");
        // Handing out the stream leaves the message empty, which is why it has to be loaded again
        // before a second stream can carry anything.
        EXPECT_EQ(message->Size(), 0u);
        // Loaded again, the message hands out a stream apart from the first.
        ASSERT_EQ(message->LoadBytes("again", 5), E_OK);
        btkIStream* second = nullptr;
        ASSERT_EQ(message->TakeStream(&second), E_OK);
        ASSERT_NE(second, nullptr);
        EXPECT_NE(second, first);
        for (Object object : order) {
            if (object == ENVELOPE) {
                read->Release();
            } else if (object == MESSAGE) {
                message->Release();
            } else {
                // The remaining 14 bytes are checked when the stream's turn comes, so in the order
                // envelope, message, stream they are read after both others have ended.
                EXPECT_EQ(rest_of(first), " read in place");
                first->Release();
            }
        }
        // The second stream outlives the envelope, the message and the first stream in every
        // order, so its bytes can't depend on any of them.
        EXPECT_EQ(rest_of(second), "again");
        second->Release();
    } while (std::next_permutation(order.begin(), order.end()));
}

// A stream taken from a read envelope's message, read and ended on one
// thread while another ends the envelopes: the block goes with whichever
// end comes last.
TEST(MsgEnvelope, AStreamTakenKeepsItsBytesWhileAnotherThreadEndsItsEnvelope)
{
    constexpr int PAIRS = 1000;
    std::vector<btkMsgEnvelopeImpl*> envelopes;
    std::vector<btkIStream*> streams;
    btkMsgPeerMemo memos[2];
    for (int i = 0; i < PAIRS; ++i) {
        btkMessage* message = nullptr;
        btkMsgEnvelopeImpl* sent = btkMsgEnvelopeImpl::NewWithMessage(&message);
        ASSERT_NE(sent, nullptr);
        const std::string body = "body " + std::to_string(i);
        ASSERT_EQ(message->LoadBytes(body.data(), body.size()), E_OK);
        // The frame's string ends with each round, but the body is checked only after the loop.
        // The envelope read from it must therefore hold the body's bytes itself and not point into
        // the frame.
        const std::string frame = frame_of(sent);
        sent->Release();
        btkMsgEnvelopeImpl* read = read_frame(frame, memos);
        ASSERT_NE(read, nullptr);
        btkMessage* taken = nullptr;
        ASSERT_EQ(read->TakeMessage(&taken), E_OK);
        btkIStream* stream = nullptr;
        ASSERT_EQ(taken->TakeStream(&stream), E_OK);
        // The message ends here, on this thread, so that only the stream and the envelope are left
        // to end at the same time.
        taken->Release();
        envelopes.push_back(read);
        streams.push_back(stream);
    }
    end_on_another_thread(envelopes, [&](size_t i) {
        EXPECT_EQ(rest_of(streams[i]), "body " + std::to_string(i));
        streams[i]->Release();
    });
}

// A null target is an invalid argument. A target that is already in a bad state is reported as
// such: the end of the stream as closed, the other two states as a bad stream state.
TEST(MsgEnvelope, WriteToReportsTheTargetsState)
{
    auto* envelope = new btkMsgEnvelopeImpl();
    EXPECT_EQ(envelope->WriteTo(nullptr), E_INVALID_ARG);
    struct Case {
        int32_t state;
        int32_t rc;
    };
    for (const Case& c : {Case{BTK_STREAM_EOF, E_STREAM_CLOSED}, Case{BTK_STREAM_BAD, E_BAD_STREAM_STATE},
                          Case{BTK_STREAM_FAIL, E_BAD_STREAM_STATE}}) {
        // A new stream for each case, so that no state is left over from the one before; the same
        // envelope serves for all of them.
        Stream out;
        out.s->SetState(c.state);
        EXPECT_EQ(envelope->WriteTo(out.s), c.rc) << c.state;
    }
    envelope->Release();
}

} // namespace
