// An owner of a selection that answers a conversion slowly or in a flood,
// as a hung or hostile program may: in pieces (INCR) that trickle in or
// pour in as fast as they are taken, or as one property built larger than
// any single request. Run on the owner's own connection and thread. Also
// the layer's read bounds lowered for a test's time.
#pragma once

#include "platform/display/internal/plat_selection.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// Lowers the deadline and ceiling of the layer's selection reads while it
// lives, so that a test waits seconds rather than the product's bounds.
class LoweredReadLimits {
public:
    LoweredReadLimits(uint32_t deadline_ms, size_t ceiling) { plat_selection_set_read_limits(deadline_ms, ceiling); }
    ~LoweredReadLimits() { plat_selection_set_read_limits(0, 0); }
    LoweredReadLimits(const LoweredReadLimits&) = delete;
    LoweredReadLimits& operator=(const LoweredReadLimits&) = delete;
};

// The bytes are pattern repeated up to total bytes.
struct LongAnswer {
    enum Style { PIECES, ONE_PROPERTY };
    Style style = PIECES;
    std::string pattern = "x";
    size_t piece = 1024;   // bytes a piece (PIECES) or an appended part (ONE_PROPERTY)
    int interval_ms = 0;   // PIECES: the wait after each deletion before the next piece
    size_t total = 0;
    bool declares_size = true; // PIECES: the INCR value is total, else 0
};

// The answer to a conversion request, giving the property (None: the
// conversion is refused).
inline XSelectionEvent selection_reply(const XSelectionRequestEvent& request, Atom property)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = property;
    reply.time = request.time;
    return reply;
}

namespace long_answer_detail {

// The part of the answer's bytes from offset on, at most size bytes.
inline std::string part(const LongAnswer& answer, size_t offset, size_t size)
{
    std::string bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const size_t at = (offset + bytes.size()) % answer.pattern.size();
        bytes.append(answer.pattern, at, std::min(answer.pattern.size() - at, size - bytes.size()));
    }
    return bytes;
}

inline void notify(Display* display, const XSelectionRequestEvent& request, Atom property)
{
    XSelectionEvent reply = selection_reply(request, property);
    XSendEvent(display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
    XFlush(display);
}

struct DeletionOf {
    ::Window window;
    Atom property;
};

inline Bool is_deletion(Display*, XEvent* event, XPointer wanted)
{
    const auto* of = reinterpret_cast<const DeletionOf*>(wanted);
    return event->type == PropertyNotify && event->xproperty.state == PropertyDelete &&
           event->xproperty.window == of->window && event->xproperty.atom == of->property;
}

} // namespace long_answer_detail

// How long an owner answering in pieces waits for the requestor to take a
// piece before it gives up, as owners do with a requestor that went away.
constexpr int LONG_ANSWER_STALL_MS = 1000;

// Answers the request the answer's way. Pieces go until all went (the
// empty piece ends them), the requestor takes none for
// LONG_ANSWER_STALL_MS, or stop (when given) holds. The bytes sent.
inline size_t answer_at_length(Display* display, const XSelectionRequestEvent& request, const LongAnswer& answer,
                               const std::atomic<bool>* stop)
{
    namespace detail = long_answer_detail;
    const Atom property = request.property != None ? request.property : request.target;
    if (answer.style == LongAnswer::ONE_PROPERTY) {
        size_t sent = 0;
        for (int mode = PropModeReplace; sent < answer.total; mode = PropModeAppend) {
            const std::string part = detail::part(answer, sent, std::min(answer.piece, answer.total - sent));
            XChangeProperty(display, request.requestor, property, request.target, 8, mode,
                            reinterpret_cast<const unsigned char*>(part.data()), static_cast<int>(part.size()));
            sent += part.size();
        }
        detail::notify(display, request, property);
        return sent;
    }
    // Selected before the answer, so that no deletion goes unseen.
    XSelectInput(display, request.requestor, PropertyChangeMask);
    const long declared = answer.declares_size ? static_cast<long>(answer.total) : 0;
    XChangeProperty(display, request.requestor, property, XInternAtom(display, "INCR", False), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&declared), 1);
    detail::notify(display, request, property);
    detail::DeletionOf deletion{request.requestor, property};
    size_t sent = 0;
    bool ended = false;
    while (!ended) {
        XEvent event;
        bool deleted = false;
        for (int waited = 0; !deleted && waited < LONG_ANSWER_STALL_MS && !(stop != nullptr && *stop); waited += 5) {
            deleted = XCheckIfEvent(display, &event, detail::is_deletion, reinterpret_cast<XPointer>(&deletion));
            if (!deleted) {
                pollfd fd{ConnectionNumber(display), POLLIN, 0};
                poll(&fd, 1, 5);
            }
        }
        if (!deleted)
            break;
        const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(answer.interval_ms);
        while (std::chrono::steady_clock::now() < due && !(stop != nullptr && *stop))
            poll(nullptr, 0, 5);
        const std::string piece = detail::part(answer, sent, std::min(answer.piece, answer.total - sent));
        XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(piece.data()), static_cast<int>(piece.size()));
        XFlush(display);
        sent += piece.size();
        ended = piece.empty();
    }
    XSelectInput(display, request.requestor, NoEventMask);
    XFlush(display);
    return sent;
}
