// The socket event's manual signal, which lasts until the next enumerate,
// also when a set races an enumerate on another thread. The owner of the
// far end of a local TCP connection, against sockets of this user and of a
// second local user that the test makes for itself when it runs as root
// (and removes after). Sockets the kernel keeps without an owner (closed
// before they were accepted, or not yet accepted) must never pass for
// root's.
#include "platform/plat_sockevent.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <grp.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs a program and waits for it; its exit status, -1 when it did not run.
int run_program(const char* path, const std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        execv(path, argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// A second local user, made for the test and removed with it.
class OtherUser {
public:
    OtherUser() : m_name("zvpeer" + std::to_string(getpid()))
    {
        if (geteuid() != 0)
            return;
        if (run_program("/usr/sbin/useradd", {"useradd", "-M", "-N", "-r", "-s", "/usr/sbin/nologin", m_name}) != 0)
            return;
        m_made = true;
        if (const passwd* entry = getpwnam(m_name.c_str())) {
            m_uid = entry->pw_uid;
            m_gid = entry->pw_gid;
        }
    }
    ~OtherUser()
    {
        if (m_made)
            (void)run_program("/usr/sbin/userdel", {"userdel", m_name});
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    [[nodiscard]] bool made() const { return m_made && m_uid != 0; }
    [[nodiscard]] uid_t uid() const { return m_uid; }
    // In a forked child: becomes the user for good.
    [[nodiscard]] bool become() const { return setgroups_none() && setgid(m_gid) == 0 && setuid(m_uid) == 0; }

private:
    static bool setgroups_none() { return setgroups(0, nullptr) == 0; }
    std::string m_name;
    bool m_made = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

int listen_local(uint16_t* port, bool defer_accept)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int seconds = 30;
    if (fd < 0 || (defer_accept && setsockopt(fd, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds) != 0) ||
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0)
            close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

int connect_local(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// What the far end is while the question is asked.
enum class FarEnd {
    LiveConnector,          // connected and still open
    ClosedBeforeAccepted,   // connected, wrote and closed before the accept
    DeferredAcceptListener, // a listener that has not accepted yet
};

// Asks for the owner of the far end run by a forked child (as user, when
// given); the child is held until the answer is in.
bool ask_about(FarEnd far_end, const OtherUser* user, uint32_t* uid)
{
    int ready[2];
    int release[2];
    if (pipe(ready) != 0 || pipe(release) != 0)
        return false;
    uint16_t port = 0;
    const int listener = far_end == FarEnd::DeferredAcceptListener ? -1 : listen_local(&port, false);
    const pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        close(release[1]);
        if (user != nullptr && !user->become())
            _exit(10);
        int fd = -1;
        if (far_end == FarEnd::DeferredAcceptListener) {
            fd = listen_local(&port, true);
        } else {
            fd = connect_local(port);
            if (fd >= 0 && far_end == FarEnd::ClosedBeforeAccepted) {
                (void)!write(fd, "hello", 5);
                close(fd);
            }
        }
        if (fd < 0 || write(ready[1], &port, sizeof port) != sizeof port)
            _exit(11);
        char byte;
        (void)!read(release[0], &byte, 1); // until the parent closes it
        _exit(0);
    }
    close(ready[1]);
    close(release[0]);
    bool found = false;
    uint16_t child_port = 0;
    if (child > 0 && read(ready[0], &child_port, sizeof child_port) == sizeof child_port) {
        const int fd = far_end == FarEnd::DeferredAcceptListener ? connect_local(child_port) : accept(listener, nullptr, nullptr);
        EXPECT_GE(fd, 0);
        if (fd >= 0) {
            found = plat_socket_peer_uid(static_cast<PlatSocket>(fd), uid);
            close(fd);
        }
    }
    close(ready[0]);
    close(release[1]);
    if (listener >= 0)
        close(listener);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the far end's child failed: " << status;
    return found;
}

struct SockEventClose {
    void operator()(PlatSockEvent* event) const { plat_sockevent_close(event); }
};
using SockEventPtr = std::unique_ptr<PlatSockEvent, SockEventClose>;

// Whether the object's descriptor polls readable now.
bool signalled(const PlatSockEvent* event)
{
    pollfd entry{static_cast<int>(plat_sockevent_descriptor(event)), POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
}

} // namespace

TEST(SockEventSignal, ASetLastsUntilTheNextEnumerate)
{
    SockEventPtr event(plat_sockevent_create());
    ASSERT_NE(event, nullptr);
    EXPECT_FALSE(signalled(event.get()));
    EXPECT_EQ(plat_sockevent_enumerate(event.get(), PLAT_INVALID_SOCKET), 0u); // nothing set: nothing to clear
    EXPECT_FALSE(signalled(event.get()));
    ASSERT_TRUE(plat_sockevent_set(event.get()));
    ASSERT_TRUE(plat_sockevent_set(event.get()));
    EXPECT_TRUE(signalled(event.get()));
    EXPECT_TRUE(signalled(event.get())) << "a look at the descriptor cleared the signal";
    (void)plat_sockevent_enumerate(event.get(), PLAT_INVALID_SOCKET);
    EXPECT_FALSE(signalled(event.get())) << "two sets outlived one enumerate";
    ASSERT_TRUE(plat_sockevent_set(event.get()));
    EXPECT_TRUE(signalled(event.get())) << "a set after an enumerate was not seen";
    (void)plat_sockevent_enumerate(event.get(), PLAT_INVALID_SOCKET);
    EXPECT_FALSE(signalled(event.get()));
}

// A set on one thread and an enumerate on another start together, round
// after round. Whichever comes first, the object is left either cleared or
// set, and a set left standing goes with the next enumerate: it never stays
// readable for good (which would wake its dispatcher over and over).
TEST(SockEventSignal, ASetRacingAnEnumerateNeverLeavesTheObjectSetForGood)
{
    SockEventPtr event(plat_sockevent_create());
    ASSERT_NE(event, nullptr);
    constexpr int ROUNDS = 50000;
    std::atomic<int> round{0};   // the round the setter may start
    std::atomic<int> done{0};    // the last round the setter finished
    // Spins a little, so that the two threads' steps overlap, then lets the
    // other thread run, should both share one processor.
    const auto await = [](const std::atomic<int>& value, int r) {
        for (int spins = 0; value.load(std::memory_order_acquire) < r; ++spins)
            if (spins >= 256)
                std::this_thread::yield();
    };
    std::thread setter([&] {
        for (int r = 1; r <= ROUNDS; ++r) {
            await(round, r);
            (void)plat_sockevent_set(event.get());
            done.store(r, std::memory_order_release);
        }
    });
    int stuck = 0;
    for (int r = 1; r <= ROUNDS; ++r) {
        round.store(r, std::memory_order_release);
        (void)plat_sockevent_enumerate(event.get(), PLAT_INVALID_SOCKET);
        await(done, r);
        if (signalled(event.get())) {
            (void)plat_sockevent_enumerate(event.get(), PLAT_INVALID_SOCKET);
            if (signalled(event.get()))
                ++stuck;
            (void)plat_sockevent_enumerate(event.get(), PLAT_INVALID_SOCKET); // on to a clean round
        }
    }
    setter.join();
    EXPECT_EQ(stuck, 0) << "rounds whose set outlived the enumerate after it";
}

TEST(PeerOwner, SocketsOfThisUserAreThisUsers)
{
    // A connection its listener has not accepted yet belongs to the
    // listener's owner.
    for (const FarEnd far_end : {FarEnd::LiveConnector, FarEnd::DeferredAcceptListener}) {
        uint32_t uid = 12345;
        ASSERT_TRUE(ask_about(far_end, nullptr, &uid)) << static_cast<int>(far_end);
        EXPECT_EQ(uid, plat_current_uid()) << static_cast<int>(far_end);
    }
}

TEST(PeerOwner, SocketsWithoutAnOwnerAreNobodysAsRootToo)
{
    OtherUser user;
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a second local user and run as it";
    if (!user.made())
        GTEST_SKIP() << "useradd could not make a second local user";
    // Sockets of the other user tell that user; a socket the kernel keeps
    // after its owner closed it tells none, where the kernel would say uid
    // 0, root's.
    const struct {
        FarEnd far_end;
        bool found;
        const char* what;
    } cases[] = {
        {FarEnd::LiveConnector, true, "a live connector"},
        {FarEnd::ClosedBeforeAccepted, false, "a connector that wrote and closed before the accept"},
        {FarEnd::DeferredAcceptListener, true, "a deferred-accept listener that has not accepted"},
    };
    for (const auto& c : cases) {
        uint32_t uid = 12345;
        const bool found = ask_about(c.far_end, &user, &uid);
        EXPECT_EQ(found, c.found) << c.what << " (uid " << uid << ")";
        if (found) {
            EXPECT_EQ(uid, user.uid()) << c.what;
        }
        EXPECT_FALSE(found && uid == plat_current_uid()) << c.what << " passed for this user";
    }
}
