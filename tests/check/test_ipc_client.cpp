// The IPC client mode against a listener of the test's own on the local host.
#include "tests/check/check_child.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <thread>

namespace {

// Accepts one connection and keeps everything it receives until the peer
// closes.
class Listener {
public:
    // Any failure, a socket of -1 included, since bind then fails too, leaves the port at 0 and
    // starts no thread; the tests check the port before they rely on it.
    Listener()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed port makes the system pick a free one at bind, which getsockname then reads
        // back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_socket, 1) != 0
            || getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        // The accept runs on its own thread because the test blocks in run_gpucheck meanwhile. The
        // socket already listens, so a client that connects before the accept simply queues.
        m_thread = std::thread([this] {
            const int peer = accept(m_socket, nullptr, nullptr);
            if (peer >= 0)
                m_received = read_all(peer);
        });
    }
    ~Listener()
    {
        if (m_thread.joinable()) {
            // Wakes an accept that no client ever answered; without it the join would wait
            // forever, as in NobodyListening.
            shutdown(m_socket, SHUT_RDWR);
            m_thread.join();
        }
        close(m_socket);
    }
    // What arrived, once the client has gone.
    std::string received()
    {
        // The join comes before the read: it waits for the peer to close and makes the thread's
        // write to m_received visible here.
        if (m_thread.joinable())
            m_thread.join();
        return m_received;
    }
    [[nodiscard]] int port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
    std::thread m_thread;
    std::string m_received;
};

std::string hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    // Unsigned, so that a byte above 0x7F cannot give a negative index; 'A' (0x41) becomes "41".
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

TEST(GpuCheckIpcClient, SendsTheProbeResults)
{
    struct Case {
        const char* what;
        std::string library;
        std::vector<std::string> environment;
        const char* suffix; // after the port digits
        const char* want;   // hexadecimal bytes
    };
    // Numbers travel big-endian: a code, a device count, then for each device the memory in MiB as
    // eight bytes, the name's length, the name and the version's two parts. 8589934592 bytes are
    // 8192 MiB, 0x2000; 11040 arrives as 0x0b and 4.
    const Case cases[] = {
        {"no driver", "", {}, "", "0000000100000000"},
        {"two cards at 11040",
         FAKE_CUDA_FULL_DIR,
         {"FAKE_CUDA_DEVICES=A=8589934592;BB=2147483648"},
         "abc",
         "00000000"
         "00000002"
         "0000000000002000"
         "0000000141"
         "0000000b00000004"
         "0000000000000800"
         "000000024242"
         "0000000b00000004"},
        {"a driver below 10.1 sends its code and no device",
         FAKE_CUDA_FULL_DIR,
         {"FAKE_CUDA_VERSION=10000", "FAKE_CUDA_DEVICES=A=8589934592"},
         "",
         "0000000300000000"},
    };
    for (const Case& c : cases) {
        Listener listener;
        ASSERT_NE(listener.port(), 0);
        const ChildResult result = run_gpucheck(
            {{"-ipcport=" + std::to_string(listener.port()) + c.suffix}, c.environment, c.library, ""});
        EXPECT_EQ(result.exit_code, 1) << c.what;
        EXPECT_EQ(hex(listener.received()), c.want) << c.what;
        // Without VEXILDBG the mode and the probe print nothing.
        EXPECT_EQ(result.out, "") << c.what;
    }
}

TEST(GpuCheckIpcClient, DiagnosticsOfAConnection)
{
    Listener listener;
    const std::string port = std::to_string(listener.port());
    const ChildResult result = run_gpucheck({{"-ipcport=" + port}, {"VEXILDBG="}, "", ""});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.out, "\nvexil client: trying to connect via port " + port + "\n"
                          "\nvexil client: connected to server, sending results\n"
                          "\nvexil client: results sent successfuly \n");
    // Just the code and a device count of zero, four bytes each.
    EXPECT_EQ(listener.received().size(), 8u);
}

TEST(GpuCheckIpcClient, NobodyListening)
{
    int port = 0;
    {
        // The inner scope closes the socket before the child runs, leaving a port number that was
        // valid a moment ago but has no listener.
        Listener closed;
        port = closed.port();
    }
    const ChildResult result = run_gpucheck({{"-ipcport=" + std::to_string(port)}, {"VEXILDBG=1"}, "", ""});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("\nvexil client: cant connect\n"), std::string::npos) << result.out;
}

TEST(GpuCheckIpcClient, BadPortsAreRefused)
{
    // Text without leading digits is refused, while digits followed by "abc" pass in
    // SendsTheProbeResults. The last value exceeds 32 bits.
    for (const char* port : {"abc", "0", "-5", "", "99999999999"}) {
        const ChildResult result = run_gpucheck({{std::string("-ipcport=") + port}, {"VEXILDBG=1"}, "", ""});
        // An exit status keeps eight bits, so 255 is also what -1 gives; a failed connection ends
        // with 1 instead.
        EXPECT_EQ(result.exit_code, 255) << port;
        EXPECT_EQ(result.out, "\nvexil client: wrong port number, aborting.\n")
            << port;
    }
}

} // namespace
