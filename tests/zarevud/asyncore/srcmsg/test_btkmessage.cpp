/*
 * Tests message bodies and message peers. A body is loaded, copied or lent, then written out or
 * taken as a stream, and the tests check its size, its bytes, the source's position and who holds
 * the references. A peer carries two words, a name, an address, endpoints and data, and is checked
 * through its exact wire form and through reading that form back. The stream functions WriteTo and
 * CreateFromStream serve as the reference for the memory functions WritePlainForm and
 * ReadPlainForm, which handle peers without endpoints. Objects made with new are given up with
 * Release.
 */
#include "zarevud/asyncore/srcmsg/btkmessage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zarevud/asyncore/srcconn/btkcommapi.h"
#include "zarevud/asyncore/srcconn/btksocktransport.h"
#include "zarevud/baselib/streamsrc/btkmemstream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "tests/support/mem_stream.h"
#include "zarevud/rtlcore/btk_errors.h"

namespace {

using Stream = TestMemStream;


// A four-byte count followed by the bare bytes, with neither padding nor terminator: "nm" takes
// six bytes. The count comes from size(), so a zero byte inside the text is counted too.
std::string xdr_string(const std::string& text)
{
    return be32(int32_t(text.size())) + text;
}

// An endpoint of a given locator whose clone can be refused.
class TestEndpoint : public btkCommEndpoint {
public:
    TestEndpoint(const char* locator, bool clones)
        : m_clones(clones)
    {
        // m_locator belongs to the base class, so it is assigned here and cannot stand in the
        // initialiser list.
        m_locator = locator;
    }
    int32_t AddressText(btkString& out) override
    {
        out = m_locator;
        return E_OK;
    }
    int32_t Write(btkOStream* stream) override
    {
        stream->WriteString(m_locator);
        // A failed write shows in the stream's state, which is why the state decides the result.
        return stream->IsBad() ? E_IO_FAILURE : E_OK;
    }
    // A null result is the refusal. A clone that is granted can itself be cloned.
    btkCommEndpoint* Clone() override { return m_clones ? new TestEndpoint(m_locator.Text(), true) : nullptr; }

private:
    bool m_clones;
};

// Keeps the uuid module started around each test, as the peer tests parse and compare uuids.
struct MessageTest : ::testing::Test {
    void SetUp() override { ASSERT_EQ(btkUuid_ModuleStart(), E_OK); }
    void TearDown() override { btkUuid_ModuleEnd(); }
};

TEST_F(MessageTest, LoadCopiesTheCountOrFailsEmpty)
{
    struct Case {
        uint64_t count;
        int32_t rc;
        std::string body;
    };
    // The source holds six bytes. Asking for 10 fails and keeps none of the six, while BTK_MSG_ALL
    // takes whatever there is and cannot come up short.
    const Case cases[] = {
        {10, E_PREMATURELY_ENDED, ""},
        {6, E_OK, "abcdef"},
        {4, E_OK, "abcd"},
        {BTK_MSG_ALL, E_OK, "abcdef"},
        {0, E_OK, ""},
    };
    for (const Case& c : cases) {
        // A load moves the source's read position, so each row needs a new stream.
        Stream input("abcdef");
        btkMessage* message = new btkMessage();
        EXPECT_EQ(message->Load(input.s, c.count), c.rc) << c.count;
        EXPECT_EQ(message->Size(), c.body.size()) << c.count;
        Stream output;
        // Writing succeeds after a failed load as well; an empty body simply adds no bytes.
        EXPECT_EQ(message->WriteTo(output.s), E_OK);
        EXPECT_EQ(output.bytes(), c.body) << c.count;
        message->Release();
    }
    btkMessage empty;
    EXPECT_EQ(empty.Load(nullptr, 1), E_INVALID_ARG);
}

// A body loaded from a memory stream is the bytes the stream held then,
// whatever is written over the stream afterwards, and the stream reads on
// from where the load left it.
TEST_F(MessageTest, ALoadedBodyKeepsItsBytesWhenItsSourceIsWrittenOver)
{
    struct Case {
        int64_t start;
        uint64_t count;
        int32_t rc;
        int64_t loaded; // the body's size; the bytes the stream reads on past
    };
    // From 1024 there are 3000 - 1024 = 1976 bytes left. Asking for exactly 1976 succeeds, whereas
    // 2048 fails, yet the source has still been read to its end.
    const Case cases[] = {
        {0, 1024, E_OK, 1024},
        {0, 2500, E_OK, 2500},
        {1024, 1500, E_OK, 1500},
        {0, BTK_MSG_ALL, E_OK, 3000},
        {1024, 1976, E_OK, 1976},
        {7, 2048, E_OK, 2048},
        {2048, BTK_MSG_ALL, E_OK, 952},
        {0, 3000, E_OK, 3000},
        {1024, 2048, E_PREMATURELY_ENDED, 1976},
    };
    std::string bytes(3000, '\0');
    // The pattern repeats every 23 bytes so that a misplaced block shows: 1024 leaves a remainder
    // of 12 when divided by 23, so a shift by that much changes every byte.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 23);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.start << ", count " << c.count);
        Stream input(bytes);
        input.s->Seek(c.start, std::ios_base::in);
        btkMessage* message = new btkMessage();
        ASSERT_EQ(message->Load(input.s, c.count), c.rc);
        // The end-of-stream state is expected only when the load wanted more than there was. A
        // count of 3000 from 0 stops exactly at the end and leaves the state 0, but BTK_MSG_ALL
        // has to run into the end to find it.
        const bool ended = c.start + c.loaded == int64_t(bytes.size()) && uint64_t(c.loaded) != c.count;
        EXPECT_EQ(input.s->Buffer()->Tell(), c.start + c.loaded);
        EXPECT_EQ(input.s->StateOf(), ended ? BTK_STREAM_EOF : 0);
        // Moves the write position to the start, so that the '#' bytes cover the whole source. A
        // body still sharing the source's memory would then come out as '#'.
        input.s->Seek(0, std::ios_base::out);
        const std::string other(bytes.size(), '#');
        input.s->Write(other.data(), int(other.size()));
        Stream output;
        EXPECT_EQ(message->WriteTo(output.s), E_OK);
        // A failed load leaves the body empty even though the source has moved on by c.loaded
        // bytes.
        const std::string body = c.rc == E_OK ? bytes.substr(size_t(c.start), size_t(c.loaded)) : "";
        EXPECT_EQ(message->Size(), body.size());
        // Comparing inside EXPECT_TRUE keeps thousands of bytes out of a failure message.
        EXPECT_TRUE(output.bytes() == body);
        EXPECT_TRUE(input.bytes() == other);
        message->Release();
    }
}

// A copied body reads, writes and is handed over alike whatever its size,
// whether it was loaded from a stream or from bytes: a small one waits as
// bytes until its stream is taken, a large one is a memory stream at once.
TEST_F(MessageTest, CopiedBodiesOfEverySizeBehaveAlike)
{
    enum class Source { Stream, Bytes };
    enum class First { Take, WriteThenTake, WriteTwiceThenTake };
    // The sizes lie on both sides of 64 and of 512, and include 0, so a change of handling at
    // either size would show as a difference.
    const uint64_t sizes[] = {0, 1, 64, 65, 511, 512, 513, 1024, 1500};
    for (const uint64_t size : sizes) {
        std::string bytes(size_t(size), '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char('a' + i % 26);
        for (const Source source : {Source::Stream, Source::Bytes}) {
            for (const First first : {First::Take, First::WriteThenTake, First::WriteTwiceThenTake}) {
                SCOPED_TRACE(testing::Message() << size << " bytes from " << (source == Source::Stream ? "a stream" : "memory")
                                                << ", order " << int(first));
                btkMessage* message = new btkMessage();
                // The extra bytes show later that a stream load stopped exactly after the body.
                Stream input(bytes + "tail");
                ASSERT_EQ(source == Source::Stream ? message->Load(input.s, size)
                                                   : message->LoadBytes(bytes.data(), size),
                          E_OK);
                EXPECT_EQ(message->Size(), size);
                std::string written;
                // Runs zero, one or two writes. The second write must succeed but add nothing, so
                // written holds the body once at most.
                for (int i = 0; i < (first == First::Take ? 0 : first == First::WriteThenTake ? 1 : 2); ++i) {
                    Stream output;
                    EXPECT_EQ(message->WriteTo(output.s), E_OK);
                    written += output.bytes();
                }
                // The body is written once; what is left of it is taken.
                EXPECT_TRUE(written == (first == First::Take ? "" : bytes));
                btkIStream* body = nullptr;
                ASSERT_EQ(message->TakeStream(&body), E_OK);
                ASSERT_NE(body, nullptr);
                // Taking the stream leaves the message empty, whatever was written before.
                EXPECT_EQ(message->Size(), 0u);
                // An earlier write has read the body to its end, so the taken stream is already at
                // end of stream. A body of 0 bytes is the exception: writing it reads nothing and
                // its state stays 0.
                const bool drained = first != First::Take && size != 0;
                EXPECT_EQ(body->StateOf(), drained ? BTK_STREAM_EOF : 0);
                // Eight bytes more than the body, so the read asks for too much and must return
                // the short count: a body of 64 is asked for 72 and gives 64.
                std::string rest(bytes.size() + 8, '\0');
                EXPECT_EQ(body->Read(rest.data(), int(rest.size())), drained ? 0 : int(size));
                EXPECT_TRUE(rest.substr(0, drained ? 0 : size_t(size)) == (drained ? "" : bytes));
                EXPECT_EQ(body->Read(rest.data(), 1), 0);
                EXPECT_EQ(body->StateOf(), BTK_STREAM_EOF);
                // The taken stream is the caller's to release, separately from the message.
                body->Release();
                message->Release();
                // A stream load leaves the source just past the body.
                if (source == Source::Stream) {
                    char after[4] = {};
                    EXPECT_EQ(input.s->Read(after, 4), 4);
                    EXPECT_EQ(std::string(after, 4), "tail");
                }
            }
        }
    }
}

TEST_F(MessageTest, SmallLoadsFailAsTheCopyDoes)
{
    Stream bad("abc");
    // The failed state stays on the stream, so two rows can share it.
    bad.s->SetState(BTK_STREAM_FAIL);
    Stream short_input("abc");
    struct Case {
        const char* what;
        btkIStream* input;
        uint64_t count;
        int32_t rc;
    };
    // The state is checked before the count, so a failed stream is refused even when 0 bytes are
    // asked for. short_input serves one row only, because a load uses up its bytes.
    const Case cases[] = {
        {"a failed stream", bad.s, 2, E_STREAM_CLOSED},
        {"a failed stream, nothing asked for", bad.s, 0, E_STREAM_CLOSED},
        {"too few bytes", short_input.s, 5, E_PREMATURELY_ENDED},
    };
    for (const Case& c : cases) {
        btkMessage* message = new btkMessage();
        EXPECT_EQ(message->Load(c.input, c.count), c.rc) << c.what;
        EXPECT_EQ(message->Size(), 0u) << c.what;
        btkIStream* body = nullptr;
        // Having no body is not an error here: the call succeeds and hands out null.
        EXPECT_EQ(message->TakeStream(&body), E_OK);
        EXPECT_EQ(body, nullptr) << c.what;
        message->Release();
    }
    btkMessage* message = new btkMessage();
    EXPECT_EQ(message->LoadBytes(nullptr, 3), E_INVALID_ARG);
    message->Release();
}

TEST_F(MessageTest, ConstructorLoadsAndAFailedLoadLeavesItEmpty)
{
    Stream shortInput("abcdef");
    // A constructor returns no code, so a failed load can be seen only by the message being empty.
    btkMessage* failed = new btkMessage(shortInput.s, 10);
    EXPECT_EQ(failed->Size(), 0u);
    btkIStream* taken = nullptr;
    EXPECT_EQ(failed->TakeStream(&taken), E_OK);
    EXPECT_EQ(taken, nullptr);
    failed->Release();

    Stream input("0123456789");
    btkMessage* loaded = new btkMessage(input.s, BTK_MSG_ALL);
    EXPECT_EQ(loaded->Size(), 10u);
    loaded->Release();
}

TEST_F(MessageTest, EmptyAndLentBodies)
{
    btkMessage* message = new btkMessage();
    EXPECT_EQ(message->WriteTo(nullptr), E_OK); // nothing to write

    // A lent stream of 0 bytes gives no body.
    Stream lent("xyz");
    // The stream does hold bytes; it is the count of 0 that leaves the message without a body.
    EXPECT_EQ(message->SetStream(lent.s, 0), E_OK);
    btkIStream* taken = nullptr;
    EXPECT_EQ(message->TakeStream(&taken), E_OK);
    EXPECT_EQ(taken, nullptr);
    EXPECT_EQ(message->SetStream(nullptr, 3), E_INVALID_ARG);

    // A lent stream is written from its current position, without a copy.
    uint8_t first = 0;
    // Reads past the "x", so the two bytes lent next are "yz".
    lent.s->ReadByte(first);
    EXPECT_EQ(message->SetStream(lent.s, 2), E_OK);
    EXPECT_EQ(message->Size(), 2u);
    Stream output;
    EXPECT_EQ(message->WriteTo(output.s), E_OK);
    EXPECT_EQ(output.bytes(), "yz");
    message->Release(); // drops the message's reference, not the test's
    // The one remaining reference is the test's own, so the message has given back whatever it
    // took.
    EXPECT_EQ(lent.s->RefCount(), 1);
}

TEST_F(MessageTest, TakeStreamHandsTheBodyOverOnce)
{
    Stream input("hello");
    btkMessage* message = new btkMessage(input.s, BTK_MSG_ALL);
    btkIStream* body = nullptr;
    // Refused before anything is handed over, so the body is still there for the next call.
    EXPECT_EQ(message->TakeStream(nullptr), E_INVALID_ARG);
    EXPECT_EQ(message->TakeStream(&body), E_OK);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(message->Size(), 0u);
    char text[6] = {};
    EXPECT_EQ(body->Read(text, 5), 5);
    EXPECT_STREQ(text, "hello");
    // The second take releases what the pointer held and hands out none.
    EXPECT_EQ(message->TakeStream(&body), E_OK);
    EXPECT_EQ(body, nullptr);
    // body is null by now, so the message alone is left to release.
    message->Release();
}

TEST_F(MessageTest, WriteToAFailedStreamFails)
{
    Stream input("abc");
    btkMessage* message = new btkMessage(input.s, BTK_MSG_ALL);
    Stream output;
    // The state is set before the write, and the body is not empty, so there is something that
    // must fail to be written.
    output.s->SetState(BTK_STREAM_BAD);
    EXPECT_EQ(message->WriteTo(output.s), E_IO_FAILURE);
    message->Release();
}

// ---- peers --------------------------------------------------------------------------------

constexpr const char* DEVICE = "00112233445566778899aabbccddeeff";
constexpr const char* INSTANCE = "ffeeddccbbaa99887766554433221100";
// Thirty-two hex digits without dashes, which is the compact form that parses as a uuid.
constexpr const char* PEER_ID = "0123456789abcdef0123456789abcdef";

TEST_F(MessageTest, PeerWithoutAddressHasEmptyIdAndNilUuid)
{
    btkMsgPeer* peer = new btkMsgPeer();
    // Starts with other text, to show that the call overwrites the string and does not merely
    // leave it alone.
    btkString id("stale");
    EXPECT_STREQ(peer->GetPeerId(&id), "");
    EXPECT_TRUE(id.EqualsText(""));
    uint8_t uuid[BTK_UUID_SIZE];
    // A filled buffer cannot pass for nil unless GetUuid really writes it.
    std::memset(uuid, 0xAA, sizeof uuid);
    peer->GetUuid(uuid);
    // A null second argument stands for the nil uuid in the comparison.
    EXPECT_EQ(btkUuid_Equal(uuid, nullptr), 1);
    EXPECT_EQ(peer->CheckObject(nullptr), E_INVALID_ARG);
    EXPECT_EQ(peer->CheckObject(peer), E_OK);
    peer->Release();
}

TEST_F(MessageTest, PeerAddressFieldsAndUuid)
{
    btkMsgPeer* peer = new btkMsgPeer();
    ASSERT_TRUE(peer->FormatAddress("mtp", DEVICE, INSTANCE, PEER_ID));
    EXPECT_EQ(std::string(peer->Address().Text()),
              std::string("mtp://") + DEVICE + "/" + INSTANCE + "/" + PEER_ID);
    EXPECT_STREQ(peer->GetPeerId(), PEER_ID);
    // Empty tokens are not counted: "mtp:" is 0, the device is 1 and the instance is 2, although
    // two slashes follow the scheme.
    EXPECT_TRUE(peer->Address().GetToken("/", 2, 0).EqualsText(INSTANCE));
    uint8_t uuid[BTK_UUID_SIZE];
    uint8_t want[BTK_UUID_SIZE];
    // Parsed separately from the peer, so the comparison does not rest on GetUuid itself.
    ASSERT_EQ(btkUuid_FromText(want, PEER_ID, BTK_UUID_TERMINATED, nullptr, BTK_UUID_FORM_COMPACT), E_OK);
    EXPECT_EQ(btkUuid_Equal(peer->GetUuid(uuid), want), 1);
    peer->Release();
}

TEST_F(MessageTest, NonHexPeerIdGivesNilUuidAndIsNotParsedAgain)
{
    btkMsgPeer* peer = new btkMsgPeer();
    ASSERT_TRUE(peer->FormatAddress("mtp", DEVICE, INSTANCE, "not-a-hex-peer-id"));
    uint8_t uuid[BTK_UUID_SIZE];
    EXPECT_EQ(btkUuid_Equal(peer->GetUuid(uuid), nullptr), 1);
    // A later address does not bring a second parse.
    ASSERT_TRUE(peer->FormatAddress("mtp", DEVICE, INSTANCE, PEER_ID));
    EXPECT_STREQ(peer->GetPeerId(), PEER_ID);
    // The first GetUuid settles the uuid, even when the id does not parse. The address must
    // therefore be set before the uuid is first asked for; afterwards only the peer id follows it.
    EXPECT_EQ(btkUuid_Equal(peer->GetUuid(uuid), nullptr), 1);
    peer->Release();
}

TEST_F(MessageTest, LongAddressIsCutAt127Characters)
{
    const std::string device(50, 'd');
    const std::string instance(50, 'i');
    btkMsgPeer* peer = new btkMsgPeer();
    // Cutting the address is not reported: the call still returns true.
    ASSERT_TRUE(peer->FormatAddress("mtp", device.c_str(), instance.c_str(), PEER_ID));
    // The scheme, device, instance and their slashes take 6 + 50 + 1 + 50 + 1 = 108 characters,
    // which leaves 127 - 108 = 19 for the peer id.
    const std::string full = "mtp://" + device + "/" + instance + "/" + PEER_ID;
    EXPECT_EQ(std::string(peer->Address().Text()), full.substr(0, 127));
    // The peer id is what follows the last "/" of the cut text.
    EXPECT_EQ(std::string(peer->GetPeerId()), std::string(PEER_ID).substr(0, 19));
    peer->Release();
}

TEST_F(MessageTest, PeerWireFormIsExact)
{
    btkMsgPeer* peer = new btkMsgPeer();
    peer->SetWords(0x0102, -2);
    peer->SetName("nm");
    ASSERT_TRUE(peer->FormatAddress("mtp", "d", "i", "p"));
    // The test hands its reference to the peer and does not release the endpoint itself.
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://h:7", true)));
    ASSERT_TRUE(peer->SetData("\x01\x02\x03", 3));
    Stream out;
    EXPECT_EQ(peer->WriteTo(out.s), E_OK);
    // Each word takes two bytes, high byte first, so -2 is FF FE. Then come name, address,
    // endpoint count, endpoints, data length and data; reordering any of them would break peers
    // that read this form.
    const std::string want = std::string("\x01\x02\xFF\xFE", 4) + xdr_string("nm") + xdr_string("mtp://d/i/p") +
                             be32(1) + xdr_string("net://h:7") + be32(3) + "\x01\x02\x03";
    EXPECT_EQ(out.bytes(), want);
    EXPECT_EQ(peer->WriteTo(nullptr), E_INVALID_ARG);
    peer->Release();
}

TEST_F(MessageTest, PeerRoundTripKeepsEveryField)
{
    // The "net" scheme must be known both to make the endpoints and to read them back, since
    // reading looks up the transport by scheme.
    btk_sock_transport_init();
    btkMsgPeer* peer = new btkMsgPeer();
    peer->SetWords(7, -7);
    peer->SetName("name");
    ASSERT_TRUE(peer->FormatAddress("mtp", DEVICE, INSTANCE, PEER_ID));
    btkCommTransport* net = btk_find_comm_transport("net", -1, -1);
    ASSERT_NE(net, nullptr);
    for (const char* address : {"localhost:5000", "localhost:5001"}) {
        btkCommEndpoint* endpoint = nullptr;
        ASSERT_EQ(net->NewEndpoint(&endpoint, address), E_OK);
        ASSERT_TRUE(peer->AddEndpoint(endpoint));
    }
    ASSERT_TRUE(peer->SetData("data", 4));
    Stream wire;
    ASSERT_EQ(peer->WriteTo(wire.s), E_OK);

    // Must be null on entry, as CreateFromStream refuses a pointer that already holds a peer.
    btkMsgPeer* read = nullptr;
    ASSERT_EQ(btkMsgPeer::CreateFromStream(&read, wire.s), E_OK);
    EXPECT_EQ(read->WordA(), 7);
    EXPECT_EQ(read->WordB(), -7);
    EXPECT_TRUE(read->Name() == peer->Name());
    EXPECT_TRUE(read->Address() == peer->Address());
    EXPECT_STREQ(read->GetPeerId(), PEER_ID);
    ASSERT_EQ(read->EndpointCount(), 2);
    for (int32_t i = 0; i < 2; ++i)
        EXPECT_TRUE(read->Endpoint(i)->Locator() == peer->Endpoint(i)->Locator()) << i;
    ASSERT_EQ(read->DataLength(), 4);
    EXPECT_EQ(std::memcmp(read->Data(), "data", 4), 0);
    read->Release();

    // An empty address read back stays empty.
    btkMsgPeer* blank = new btkMsgPeer();
    Stream blank_wire;
    ASSERT_EQ(blank->WriteTo(blank_wire.s), E_OK);
    btkMsgPeer* blank_read = nullptr;
    ASSERT_EQ(btkMsgPeer::CreateFromStream(&blank_read, blank_wire.s), E_OK);
    EXPECT_EQ(blank_read->Address().Length(), 0);
    EXPECT_STREQ(blank_read->GetPeerId(), "");
    EXPECT_EQ(blank_read->EndpointCount(), 0);
    // Data of length 0 comes back as a null pointer, not as an empty buffer.
    EXPECT_EQ(blank_read->Data(), nullptr);
    blank_read->Release();
    blank->Release();
    peer->Release();
}

TEST_F(MessageTest, PeerReadFailures)
{
    btk_sock_transport_init();
    // A valid beginning that stops before the endpoint count. The explicit length 4 is needed
    // because the literal would otherwise end at its first zero byte.
    const std::string head = std::string("\0\0\0\0", 4) + xdr_string("") + xdr_string("mtp://d/i/p");
    struct Case {
        const char* what;
        std::string wire;
        int32_t rc;
    };
    // A scheme without a transport has its own code, apart from the one for broken bytes. The
    // length 0x7FFFFFFF is followed by only ten bytes and must fail as cut input does, as must a
    // negative length.
    const Case cases[] = {
        {"unknown scheme", head + be32(1) + xdr_string("nope://h:1") + be32(0), E_TRANSPORT_NOT_FOUND},
        {"cut in the words", std::string("\0", 1), E_IO_FAILURE},
        {"cut in the endpoints", head + be32(2) + xdr_string("net://localhost:1"), E_IO_FAILURE},
        {"data length past the bytes", head + be32(0) + be32(0x7FFFFFFF) + std::string(10, 'x'), E_IO_FAILURE},
        {"negative data length", head + be32(0) + be32(-5), E_IO_FAILURE},
    };
    for (const Case& c : cases) {
        Stream wire(c.wire);
        btkMsgPeer* peer = nullptr;
        EXPECT_EQ(btkMsgPeer::CreateFromStream(&peer, wire.s), c.rc) << c.what;
        // A peer that was read in part is not handed out.
        EXPECT_EQ(peer, nullptr) << c.what;
    }
    Stream wire(head);
    btkMsgPeer* peer = new btkMsgPeer();
    // head is incomplete, so reading it would give E_IO_FAILURE; this code shows that the
    // arguments are checked first.
    EXPECT_EQ(btkMsgPeer::CreateFromStream(&peer, wire.s), E_INVALID_ARG); // already holds one
    EXPECT_EQ(btkMsgPeer::CreateFromStream(nullptr, wire.s), E_INVALID_ARG);
    btkMsgPeer* none = nullptr;
    EXPECT_EQ(btkMsgPeer::CreateFromStream(&none, nullptr), E_INVALID_ARG);
    peer->Release();
}

// A peer's fields and its wire form written back, for comparing two reads.
std::string peer_fields(btkMsgPeer* peer)
{
    Stream wire;
    EXPECT_EQ(peer->WriteTo(wire.s), E_OK);
    // "(null)" keeps an unset name apart from an empty one. The wire bytes at the end bring in the
    // address, the endpoints and the data contents.
    return std::to_string(peer->WordA()) + "|" + std::to_string(peer->WordB()) + "|" +
           (peer->Name().Text() != nullptr ? peer->Name().Text() : "(null)") + "|" + peer->GetPeerId() + "|" +
           std::to_string(peer->EndpointCount()) + "|" + std::to_string(peer->DataLength()) + "|" + wire.bytes();
}

// Forms without endpoints are read from memory at once; whatever that
// reading takes, the stream's reading takes alike, and whatever it leaves
// (endpoints, long texts, anything refused) leaves the peer as it was.
TEST_F(MessageTest, PlainFormsReadFromMemoryAsTheStreamReadsThem)
{
    btk_sock_transport_init();
    const std::string words("\x01\x02\xFF\xFE", 4);
    const std::string full = words + xdr_string("nm") + xdr_string("mtp://d/i/p") + be32(0) + be32(3) +
                             std::string("\x01\x00\x03", 3);
    struct Case {
        const char* what;
        std::string wire;
        bool plain; // read from memory
    };
    // The longest name taken from memory is 255 bytes; 256 is left to the stream. An endpoint
    // count of -3 is read as none, while a negative text count or data length is refused.
    const Case cases[] = {
        {"blank", words + xdr_string("") + xdr_string("") + be32(0) + be32(0), true},
        {"every field", full, true},
        {"bytes after the form", full + "tail", true},
        {"a text cut at its zero byte", words + xdr_string(std::string("ab\0cd", 5)) + xdr_string("x") + be32(0) + be32(0),
         true},
        {"a negative endpoint count", words + xdr_string("n") + xdr_string("a/b") + be32(-3) + be32(0), true},
        {"a name of 255 bytes", words + xdr_string(std::string(255, 'n')) + xdr_string("a") + be32(0) + be32(0), true},
        {"a name of 256 bytes", words + xdr_string(std::string(256, 'n')) + xdr_string("a") + be32(0) + be32(0), false},
        {"an endpoint", words + xdr_string("n") + xdr_string("a") + be32(1) + xdr_string("net://localhost:1") + be32(0),
         false},
        {"a negative text count", words + be32(-1) + xdr_string("a") + be32(0) + be32(0), false},
        {"a negative data length", words + xdr_string("n") + xdr_string("a") + be32(0) + be32(-5), false},
    };
    for (const Case& c : cases) {
        // Each form whole and cut after every byte.
        for (size_t cut = 0; cut <= c.wire.size(); ++cut) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << cut << " of " << c.wire.size() << " bytes");
            const std::string wire = c.wire.substr(0, cut);
            Stream input(wire);
            btkMsgPeer* streamed = nullptr;
            const int32_t rc = btkMsgPeer::CreateFromStream(&streamed, input.s);

            btkMsgPeer* plain = new btkMsgPeer();
            // These values occur in no case, so a refused read that had changed a field would show
            // against before.
            plain->SetWords(9, 9);
            plain->SetName("before");
            ASSERT_TRUE(plain->SetData("old", 3));
            const std::string before = peer_fields(plain);
            const bool taken = plain->ReadPlainForm(reinterpret_cast<const uint8_t*>(wire.data()), int32_t(wire.size()));
            // The expected answer is known only for the whole wire. A cut can still be a complete
            // form: "every field" plus "tail" is taken with any part of the tail missing.
            if (cut == c.wire.size()) {
                EXPECT_EQ(taken, c.plain);
            }
            // The check runs one way. What memory takes the stream must take equally, but a
            // refusal does not mean that the stream fails: a form with an endpoint is refused here
            // and read there.
            if (taken) {
                ASSERT_EQ(rc, E_OK);
                EXPECT_EQ(peer_fields(plain), peer_fields(streamed));
            } else {
                EXPECT_EQ(peer_fields(plain), before);
            }
            plain->Release();
            // Null when the stream's reading failed.
            if (streamed != nullptr)
                streamed->Release();
        }
    }
}

// A peer without endpoints writes its form at once into memory, byte for
// byte what WriteTo writes, and only when the room holds it all; also from
// the form it keeps.
TEST_F(MessageTest, PlainFormsWrittenIntoMemoryAsTheStreamWritesThem)
{
    struct Case {
        const char* what;
        const char* name; // null: none set
        bool address;
        std::string data;
        bool endpoint;
    };
    const Case cases[] = {
        {"blank", nullptr, false, "", false},
        {"every field", "nm", true, std::string("\x01\x00\x03", 3), false},
        {"an empty name", "", true, "d", false},
        {"a long name", "a name longer than most, to cross a few hundred bytes of room, ......................"
                        "..............................................................................",
         true, std::string(300, 'x'), false},
        {"an endpoint", "nm", true, "", true},
    };
    for (const Case& c : cases) {
        // Each peer is written both with and without a kept form, and the bytes must not differ.
        for (bool kept : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (kept ? ", kept" : ""));
            btkMsgPeer* peer = new btkMsgPeer();
            peer->SetWords(-2, 0x0102);
            if (c.name != nullptr)
                peer->SetName(c.name);
            if (c.address) {
                ASSERT_TRUE(peer->FormatAddress("mtp", "dev", "inst", "peer"));
            }
            ASSERT_TRUE(peer->SetData(c.data.data(), int32_t(c.data.size())));
            if (c.endpoint) {
                ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://h:7", true)));
            }
            // Also called for the peer with an endpoint, where WritePlainForm must still return
            // -1.
            if (kept)
                peer->KeepPlainForm();
            Stream wire;
            ASSERT_EQ(peer->WriteTo(wire.s), E_OK);
            const std::string want = wire.bytes();
            std::vector<uint8_t> room(want.size() + 8, 0xAA);
            // Tries every room from 0 to eight bytes beyond the need. Up to want.size() - 1 the
            // result is -1; from there on it is the form's own length, not the room's.
            for (size_t size = 0; size <= room.size(); ++size) {
                const int32_t written = peer->WritePlainForm(room.data(), int32_t(size));
                if (c.endpoint || size < want.size()) {
                    EXPECT_EQ(written, -1) << size;
                    continue;
                }
                ASSERT_EQ(written, int32_t(want.size())) << size;
                EXPECT_EQ(std::string(room.begin(), room.begin() + written), want) << size;
            }
            peer->Release();
        }
    }
}

// A kept form is written only while the peer stays as it was: any change
// after it is written as WriteTo writes it.
TEST_F(MessageTest, AKeptPlainFormGivesWayToEveryChange)
{
    struct Case {
        const char* what;
        // A plain function pointer is enough, because the lambdas below capture nothing.
        void (*change)(btkMsgPeer* peer);
    };
    const Case cases[] = {
        {"name", [](btkMsgPeer* peer) { peer->SetName("another"); }},
        {"words", [](btkMsgPeer* peer) { peer->SetWords(5, 6); }},
        {"data", [](btkMsgPeer* peer) { EXPECT_TRUE(peer->SetData("dd", 2)); }},
        {"address", [](btkMsgPeer* peer) { EXPECT_TRUE(peer->FormatAddress("mtp", "d2", "i2", "p2")); }},
        {"endpoint", [](btkMsgPeer* peer) { EXPECT_TRUE(peer->AddEndpoint(new TestEndpoint("net://h:7", true))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        btkMsgPeer* peer = new btkMsgPeer();
        peer->SetName("nm");
        ASSERT_TRUE(peer->FormatAddress("mtp", "dev", "inst", "peer"));
        // Kept before the change, so a form that was not dropped would come out with the old
        // value.
        peer->KeepPlainForm();
        c.change(peer);
        // Ample room: the longest form here, with the name "another", takes 46 bytes, so a -1
        // cannot come from lack of space.
        uint8_t room[256];
        const int32_t written = peer->WritePlainForm(room, int32_t(sizeof room));
        // With an endpoint the peer no longer has a plain form at all, so the memory write is
        // refused.
        if (peer->EndpointCount() != 0) {
            EXPECT_EQ(written, -1);
        } else {
            Stream wire;
            ASSERT_EQ(peer->WriteTo(wire.s), E_OK);
            // Must be fatal, because -1 turned into a size_t below would be an enormous length.
            ASSERT_GT(written, 0);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(room), size_t(written)), wire.bytes());
        }
        peer->Release();
    }
}

TEST_F(MessageTest, CloneCopiesFieldsAndStopsAtTheFirstRefusedEndpoint)
{
    btkMsgPeer* peer = new btkMsgPeer();
    peer->SetWords(1, 2);
    peer->SetName("n");
    ASSERT_TRUE(peer->FormatAddress("mtp", DEVICE, INSTANCE, PEER_ID));
    ASSERT_TRUE(peer->SetData("abc", 3));
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://a:1", true)));
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://b:2", true)));
    // This endpoint refuses its clone. The copy ends before it with two endpoints and also lacks
    // the fourth, which could have been cloned, yet Clone still returns a peer.
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://c:3", false)));
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://d:4", true)));
    btkMsgPeer* copy = peer->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->WordA(), 1);
    EXPECT_EQ(copy->WordB(), 2);
    EXPECT_TRUE(copy->Name().EqualsText("n"));
    EXPECT_STREQ(copy->GetPeerId(), PEER_ID);
    ASSERT_EQ(copy->DataLength(), 3);
    // The copy holds its data in memory of its own, so releasing one peer leaves the other's
    // intact.
    EXPECT_NE(copy->Data(), peer->Data());
    EXPECT_EQ(std::memcmp(copy->Data(), "abc", 3), 0);
    ASSERT_EQ(copy->EndpointCount(), 2);
    EXPECT_TRUE(copy->Endpoint(0)->Locator().EqualsText("net://a:1"));
    EXPECT_TRUE(copy->Endpoint(1)->Locator().EqualsText("net://b:2"));
    // Endpoints are cloned and not shared between the two peers.
    EXPECT_NE(copy->Endpoint(0), peer->Endpoint(0));
    copy->Release();
    peer->Release();
}

TEST_F(MessageTest, FindEndpointTakesTheFirstKnownScheme)
{
    btk_sock_transport_init();
    btkMsgPeer* peer = new btkMsgPeer();
    // Any pointer that is not null will do; it is never followed, and shows that the call sets
    // null when it finds nothing.
    btkCommTransport* transport = reinterpret_cast<btkCommTransport*>(peer); // overwritten
    EXPECT_EQ(peer->FindEndpoint(&transport), nullptr);
    EXPECT_EQ(transport, nullptr);
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("nope://a:1", true)));
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://b:2", true)));
    ASSERT_TRUE(peer->AddEndpoint(new TestEndpoint("net://c:3", true)));
    // The first endpoint is passed over, as no transport knows "nope", and the search stops at the
    // second although the third would match too. The result is the peer's own endpoint, which the
    // test does not release.
    EXPECT_EQ(peer->FindEndpoint(&transport), peer->Endpoint(1));
    EXPECT_EQ(transport, btk_find_comm_transport("net", -1, -1));
    peer->Release();
}

} // namespace
