// Readiness events of sockets: value objects that name one socket and the
// readiness a waiter wants on it (readable or writable). The socket stream
// buffer hands them out; whoever asked deletes them.
#pragma once

#include <cstdint>

class btkSelectEvent;

// The event base: five kind queries, null here.
class btkBaseEvent {
public:
    btkBaseEvent() = default;
    virtual btkBaseEvent* AsHandleEvent() { return nullptr; }
    virtual btkSelectEvent* AsSelectEvent() { return nullptr; }
    virtual btkBaseEvent* AsMessageEvent() { return nullptr; }
    virtual btkBaseEvent* AsTimerEvent() { return nullptr; }
    virtual btkBaseEvent* AsProcessEvent() { return nullptr; }
    virtual ~btkBaseEvent() = default;

    bool m_flag = false;
};

// Kinds of readiness.
constexpr int32_t BTK_SELECT_READ = 0;
constexpr int32_t BTK_SELECT_WRITE = 1;

class btkSelectEvent : public btkBaseEvent {
public:
    btkSelectEvent(uint64_t socket, int32_t kind) : m_socket(socket), m_kind(kind) {}
    btkSelectEvent* AsSelectEvent() override { return this; }

    [[nodiscard]] uint64_t Socket() const { return m_socket; }
    [[nodiscard]] int32_t Kind() const { return m_kind; }

private:
    uint64_t m_socket;
    int32_t m_kind; // BTK_SELECT_READ or BTK_SELECT_WRITE
};

class btkSOCKETEvent : public btkSelectEvent {
public:
    using btkSelectEvent::btkSelectEvent;
    ~btkSOCKETEvent() override = default;
};

class btkRdSOCKETEvent : public btkSOCKETEvent {
public:
    explicit btkRdSOCKETEvent(uint64_t socket) : btkSOCKETEvent(socket, BTK_SELECT_READ) {}
    ~btkRdSOCKETEvent() override = default;
};

class btkWrSOCKETEvent : public btkSOCKETEvent {
public:
    explicit btkWrSOCKETEvent(uint64_t socket) : btkSOCKETEvent(socket, BTK_SELECT_WRITE) {}
    ~btkWrSOCKETEvent() override = default;
};
