// This module implements the clipboard calls and the selection service: a
// thread with its own X connection and two hidden windows, one that owns
// CLIPBOARD and answers other programs' requests (INCR for large data: a
// bounded number at once, sharing one copy of it), one that asks for other
// programs' selections, each read bounded in time and bytes. Callers hand
// the service a request and wait for its answer; the service never waits
// on a caller, so the selection is served whatever the program's threads
// are doing. The clipboard's data is kept here, so reading our own data
// asks no one.
#include "platform/display/plat_clipboard.h"

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/internal/plat_selection.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_utf16.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr int STEP_TIMEOUT_MS = 2000;      // a conversion step without progress fails
constexpr int ANSWER_GRACE_MS = 1000;      // a caller waits this long past a deadline for the service's answer
constexpr size_t LARGEST_CHUNK = 256 * 1024; // at most this much in one property
constexpr uint32_t EXIT_HAND_OVER_MS = 2000;
constexpr long PROPERTY_READ_UNITS = 1 << 20; // 32-bit units per property read

struct HeldFormat {
    uint32_t format;
    PlatHglobal block;
};

void free_formats(std::vector<HeldFormat>& formats)
{
    for (HeldFormat& held : formats)
        plat_global_free(held.block);
    formats.clear();
}

PlatHglobal find_format(const std::vector<HeldFormat>& formats, uint32_t format)
{
    for (const HeldFormat& held : formats) {
        if (held.format == format)
            return held.block;
    }
    return nullptr;
}

// The bounds of reads asked from now on (tests lower them).
std::atomic<uint32_t> s_read_deadline_ms{PLAT_SELECTION_READ_DEADLINE_MS};
std::atomic<size_t> s_read_ceiling{PLAT_SELECTION_READ_CEILING};

// What a caller asks of the service; the service fills the answer. Held
// by both: a caller that stops waiting leaves the record to the service.
struct ServiceRequest {
    enum Kind { READ, OWN, HAND_OVER, SYNC, REPORT };
    ServiceRequest(Kind asked, uint64_t until) : kind(asked), deadline(until) {}
    Kind kind;
    uint64_t deadline;        // ms tick: the service fails the request then, the caller waits a little longer
    std::string selection;    // READ
    std::string target;       // READ
    unsigned long time = 0;   // READ: X time
    size_t ceiling = 0;       // READ: most bytes taken
    std::vector<std::string> wanted; // READ of TARGETS: the targets asked about
    std::string bytes;
    std::string type;
    PlatSelectionServing serving{0, 0}; // REPORT
    bool done = false;
    bool ok = false;
};
using RequestRef = std::shared_ptr<ServiceRequest>;

// The clipboard's data, who has it open, and the service's request list.
// Made once and never freed: the service thread may outlive static
// destruction at exit.
struct ClipState {
    std::mutex lock;
    std::condition_variable answered;
    bool is_open = false;
    std::thread::id opener;
    bool changed = false;                // formats set or emptied since open
    std::vector<HeldFormat> pending;     // what the next close publishes
    std::vector<PlatHglobal> handed_out; // read from other programs, freed at close
    std::vector<HeldFormat> published;   // the clipboard's content while owned
    bool owned = false;
    uint64_t generation = 0;             // counts publications
    std::deque<RequestRef> requests;
    bool stop = false;
};

// Registered format names, from 0xC000; under their own lock, so that the
// service can name targets while it holds the clipboard's.
struct FormatNames {
    std::mutex lock;
    std::vector<std::u16string> names;
};

ClipState& clip_state()
{
    static auto* state = new ClipState;
    return *state;
}

FormatNames& format_names()
{
    static auto* names = new FormatNames;
    return *names;
}

uint64_t now_ms()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// ---- Formats and their targets ----------------------------------------------------------

char16_t fold(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

bool same_name(const std::u16string& a, const char16_t* b)
{
    size_t i = 0;
    for (; i < a.size() && b[i] != 0; ++i) {
        if (fold(a[i]) != fold(b[i]))
            return false;
    }
    return i == a.size() && b[i] == 0;
}

// The registered name of a format, empty for others.
std::u16string registered_name(uint32_t format)
{
    FormatNames& registered = format_names();
    std::lock_guard<std::mutex> guard(registered.lock);
    if (format < PLAT_CF_REGISTERED_FIRST || format - PLAT_CF_REGISTERED_FIRST >= registered.names.size())
        return {};
    return registered.names[format - PLAT_CF_REGISTERED_FIRST];
}

std::string utf8_of(const std::u16string& text)
{
    char* narrow = plat_u16_to_utf8_dup(text.c_str());
    std::string result = narrow != nullptr ? narrow : "";
    std::free(narrow);
    return result;
}

// The units of a text block up to its terminator (or its end).
std::u16string block_text16(PlatHglobal block)
{
    const size_t units = plat_global_size(block) / sizeof(char16_t);
    const auto* text = static_cast<const char16_t*>(plat_global_lock(block));
    std::u16string result;
    if (text != nullptr) {
        result.assign(text, std::find(text, text + units, u'\0'));
        plat_global_unlock(block);
    }
    return result;
}

template <typename String> String without_cr(const String& text)
{
    String result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            result += text[i];
    }
    return result;
}

template <typename String> String with_cr(const String& text)
{
    String result;
    result.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            result += '\r';
        result += text[i];
    }
    return result;
}

// Targets standing for the X side's own atoms.
constexpr const char* UTF8_TARGET = "UTF8_STRING";
constexpr const char* STRING_TARGET = "STRING";

} // namespace

std::vector<std::string> plat_selection_targets_of(uint32_t format)
{
    switch (format) {
    case PLAT_CF_UNICODETEXT: return {UTF8_TARGET, "text/plain;charset=utf-8", STRING_TARGET};
    case PLAT_CF_TEXT: return {"text/plain"};
    case PLAT_CF_HDROP: return {"text/uri-list"};
    default: break;
    }
    const std::u16string name = registered_name(format);
    if (name.empty())
        return {};
    if (same_name(name, u"PNG"))
        return {"image/png"};
    if (same_name(name, u"Rich Text Format"))
        return {"text/rtf"};
    return {utf8_of(name)};
}

PlatHglobal plat_selection_block_from_target(uint32_t format, const std::string& target, const std::string& bytes)
{
    if (format == PLAT_CF_UNICODETEXT) {
        std::u16string text;
        if (target == STRING_TARGET) {
            for (unsigned char c : bytes)
                text += static_cast<char16_t>(c);
        } else {
            char16_t* wide = plat_utf8_to_u16_dup(bytes.c_str());
            if (wide == nullptr)
                return nullptr;
            text = wide;
            std::free(wide);
        }
        text = with_cr(text);
        return plat_global_from_bytes(text.c_str(), (text.size() + 1) * sizeof(char16_t));
    }
    if (format == PLAT_CF_TEXT) {
        const std::string text = with_cr(std::string(bytes.c_str()));
        return plat_global_from_bytes(text.c_str(), text.size() + 1);
    }
    return plat_global_from_bytes(bytes.data(), bytes.size());
}

bool plat_selection_target_from_block(uint32_t format, const std::string& target, PlatHglobal block,
                                      std::string* bytes)
{
    if (format == PLAT_CF_UNICODETEXT) {
        const std::u16string text = without_cr(block_text16(block));
        if (target == STRING_TARGET) {
            bytes->clear();
            for (char16_t c : text) {
                if (c > 0xFF)
                    return false;
                *bytes += static_cast<char>(c);
            }
            return true;
        }
        char* narrow = plat_u16_to_utf8_dup(text.c_str());
        if (narrow == nullptr)
            return false;
        *bytes = narrow;
        std::free(narrow);
        return true;
    }
    const auto* data = static_cast<const char*>(plat_global_lock(block));
    if (data == nullptr)
        return false;
    const size_t size = plat_global_size(block);
    if (format == PLAT_CF_TEXT)
        *bytes = without_cr(std::string(data, std::find(data, data + size, '\0')));
    else
        bytes->assign(data, size);
    plat_global_unlock(block);
    return true;
}

namespace {

// ---- The selection service --------------------------------------------------------------

// The bytes the clipboard's content gives for a target: one copy, shared
// by every answer in pieces of the same publication and target.
struct ServedData {
    uint64_t generation = 0; // the publication they were made of
    std::shared_ptr<const std::string> bytes;
};

// An answer going to another program in pieces (INCR): one per requestor
// window and property.
struct OutgoingTransfer {
    ::Window requestor;
    Atom property;
    Atom type;
    ServedData data;
    size_t offset;
    uint64_t deadline;
};

// The read the service's requestor window waits for.
struct IncomingRead {
    RequestRef request;
    Atom selection = None;
    bool incremental = false;
    size_t received = 0;         // bytes taken so far, as the server holds them
    uint64_t step_deadline = 0;  // the next step must come by then
};

struct SelectionService {
    pid_t pid = 0;
    Display* display = nullptr;
    ::Window owner = None;     // owns CLIPBOARD
    ::Window requestor = None; // receives conversions
    int wake_fd = -1;
    std::thread thread;
    size_t chunk = LARGEST_CHUNK;
    Atom clipboard, targets, timestamp, incr, manager, save_targets, read_property, time_property;
    Time owned_time = CurrentTime;
    uint64_t owned_generation = 0;
    std::deque<RequestRef> taken; // handed over by callers, being handled
    std::deque<RequestRef> reads;
    IncomingRead reading;
    RequestRef hand_over;
    std::vector<OutgoingTransfer> transfers;
};

std::mutex s_service_lock;
SelectionService* s_service = nullptr;
// Records a forked child inherited: their threads are not the child's to
// join, so they are kept, not freed.
std::vector<SelectionService*> s_inherited;
pid_t s_no_display_pid = 0;

void complete(const RequestRef& request, bool ok)
{
    ClipState& state = clip_state();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        request->ok = ok;
        request->done = true;
    }
    state.answered.notify_all();
}

// A server time for taking the selection: the time of a property change
// on the owner window.
Time server_time(SelectionService* service)
{
    XChangeProperty(service->display, service->owner, service->time_property, XA_STRING, 8, PropModeAppend,
                    nullptr, 0);
    XEvent event;
    XWindowEvent(service->display, service->owner, PropertyChangeMask, &event);
    return event.xproperty.time;
}

void take_ownership(SelectionService* service, const RequestRef& request)
{
    ClipState& state = clip_state();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        service->owned_generation = state.generation;
    }
    service->owned_time = server_time(service);
    XSetSelectionOwner(service->display, service->clipboard, service->owner, service->owned_time);
    const bool owned = XGetSelectionOwner(service->display, service->clipboard) == service->owner;
    if (!owned) {
        std::lock_guard<std::mutex> guard(state.lock);
        if (state.generation == service->owned_generation) {
            state.owned = false;
            free_formats(state.published);
        }
    }
    complete(request, owned);
}

// Whole property, then deleted; false, leaving it, when it holds more
// than limit bytes. size is what it held on the server. Format 32 data is
// the host's longs, as Xlib hands it out.
bool read_property(SelectionService* service, ::Window window, Atom property, size_t limit, std::string* bytes,
                   size_t* size, Atom* type, int* format)
{
    bytes->clear();
    long offset = 0;
    for (;;) {
        unsigned char* data = nullptr;
        unsigned long count = 0, after = 0;
        if (XGetWindowProperty(service->display, window, property, offset, PROPERTY_READ_UNITS, False,
                               AnyPropertyType, type, format, &count, &after, &data) != Success)
            return false;
        if (*type == None) {
            XFree(data);
            return false;
        }
        const size_t unit = *format == 8 ? 1 : *format == 16 ? sizeof(short) : sizeof(long);
        const size_t server_unit = static_cast<size_t>(*format / 8);
        // The first answer tells the whole size: nothing more is asked for
        // one too large.
        if (offset == 0) {
            *size = count * server_unit + after;
            if (*size > limit) {
                XFree(data);
                return false;
            }
        }
        bytes->append(reinterpret_cast<const char*>(data), count * unit);
        offset += static_cast<long>(count * server_unit / 4);
        XFree(data);
        if (after == 0)
            break;
    }
    XDeleteProperty(service->display, window, property);
    return true;
}

std::string atom_name(Display* display, Atom atom)
{
    char* name = XGetAtomName(display, atom);
    std::string result = name != nullptr ? name : "";
    XFree(name);
    return result;
}

void finish_read(SelectionService* service, bool ok)
{
    const RequestRef request = std::move(service->reading.request);
    service->reading = IncomingRead{};
    complete(request, ok);
}

// The wanted targets that a TARGETS answer lists, one per line. The
// wanted names are interned (one round trip at most, none once cached)
// rather than the listed atoms named: naming them one request each lets a
// long list hold the service, and Xlib's call that names many at once
// files the names that follow an atom the server does not know under the
// wrong atoms in its cache.
std::string wanted_of_listed(SelectionService* service, const std::vector<std::string>& wanted, Atom type,
                             int format, const std::string& bytes)
{
    std::string found;
    if ((type != XA_ATOM && type != service->targets) || format != 32)
        return found;
    std::vector<char*> names;
    for (const std::string& name : wanted)
        names.push_back(const_cast<char*>(name.c_str()));
    std::vector<Atom> atoms(names.size(), None);
    XInternAtoms(service->display, names.data(), static_cast<int>(names.size()), False, atoms.data());
    std::vector<Atom> listed(bytes.size() / sizeof(Atom));
    std::memcpy(listed.data(), bytes.data(), listed.size() * sizeof(Atom));
    for (size_t i = 0; i < wanted.size(); ++i) {
        if (atoms[i] != None && std::find(listed.begin(), listed.end(), atoms[i]) != listed.end()) {
            found += wanted[i];
            found += '\n';
        }
    }
    return found;
}

void answer_read(SelectionService* service, Atom type, int format, std::string bytes)
{
    const RequestRef& request = service->reading.request;
    request->type = atom_name(service->display, type);
    if (!request->wanted.empty())
        bytes = wanted_of_listed(service, request->wanted, type, format, bytes);
    request->bytes = std::move(bytes);
    finish_read(service, true);
}

void start_read(SelectionService* service, const RequestRef& request)
{
    service->reading = IncomingRead{};
    service->reading.request = request;
    service->reading.selection = XInternAtom(service->display, request->selection.c_str(), False);
    service->reading.step_deadline = now_ms() + STEP_TIMEOUT_MS;
    XDeleteProperty(service->display, service->requestor, service->read_property);
    XConvertSelection(service->display, service->reading.selection,
                      XInternAtom(service->display, request->target.c_str(), False), service->read_property,
                      service->requestor, request->time != 0 ? request->time : CurrentTime);
}

void on_selection_notify(SelectionService* service, const XSelectionEvent& notify)
{
    if (notify.requestor == service->owner && service->hand_over != nullptr && notify.selection == service->manager) {
        complete(service->hand_over, notify.property != None);
        service->hand_over.reset();
        return;
    }
    if (notify.requestor != service->requestor || service->reading.request == nullptr ||
        service->reading.incremental || notify.selection != service->reading.selection)
        return;
    if (notify.property == None) {
        finish_read(service, false);
        return;
    }
    std::string bytes;
    size_t size = 0;
    Atom type = None;
    int format = 0;
    IncomingRead& reading = service->reading;
    if (!read_property(service, service->requestor, notify.property, reading.request->ceiling, &bytes, &size, &type,
                       &format)) {
        finish_read(service, false);
        return;
    }
    if (type == service->incr) {
        // The owner's lower bound of the size: one past the ceiling is
        // refused before a piece is taken.
        long lower_bound = 0;
        if (format == 32 && bytes.size() >= sizeof lower_bound)
            std::memcpy(&lower_bound, bytes.data(), sizeof lower_bound);
        if (static_cast<unsigned long>(lower_bound) > reading.request->ceiling) {
            finish_read(service, false);
            return;
        }
        // Deleting the property asked for the first piece.
        reading.incremental = true;
        reading.request->bytes.clear();
        reading.step_deadline = now_ms() + STEP_TIMEOUT_MS;
        return;
    }
    answer_read(service, type, format, std::move(bytes));
}

// A piece renews the step's deadline, never the read's.
void on_incoming_piece(SelectionService* service)
{
    std::string piece;
    size_t size = 0;
    Atom type = None;
    int format = 0;
    IncomingRead& reading = service->reading;
    if (!read_property(service, service->requestor, service->read_property,
                       reading.request->ceiling - reading.received, &piece, &size, &type, &format)) {
        finish_read(service, false);
        return;
    }
    if (piece.empty()) {
        std::string whole = std::move(reading.request->bytes);
        answer_read(service, type, format, std::move(whole));
        return;
    }
    reading.received += size;
    reading.request->bytes += piece;
    reading.step_deadline = now_ms() + STEP_TIMEOUT_MS;
}

// The targets the clipboard's content is served as, TARGETS and TIMESTAMP
// first.
std::vector<Atom> served_targets(SelectionService* service)
{
    std::vector<Atom> atoms{service->targets, service->timestamp};
    ClipState& state = clip_state();
    std::vector<uint32_t> formats;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        for (const HeldFormat& held : state.published)
            formats.push_back(held.format);
    }
    for (uint32_t format : formats) {
        for (const std::string& target : plat_selection_targets_of(format)) {
            const Atom atom = XInternAtom(service->display, target.c_str(), False);
            if (std::find(atoms.begin(), atoms.end(), atom) == atoms.end())
                atoms.push_back(atom);
        }
    }
    return atoms;
}

// The bytes the clipboard's content gives for a target, those of a
// transfer under way when one has them; null bytes when none.
ServedData served_data(SelectionService* service, Atom target)
{
    const std::string name = atom_name(service->display, target);
    ClipState& state = clip_state();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!state.owned)
        return {};
    for (const OutgoingTransfer& transfer : service->transfers) {
        if (transfer.type == target && transfer.data.generation == state.generation)
            return transfer.data;
    }
    for (const HeldFormat& held : state.published) {
        const std::vector<std::string> targets = plat_selection_targets_of(held.format);
        if (std::find(targets.begin(), targets.end(), name) == targets.end())
            continue;
        auto bytes = std::make_shared<std::string>();
        if (!plat_selection_target_from_block(held.format, name, held.block, bytes.get()))
            return {};
        return ServedData{state.generation, std::move(bytes)};
    }
    return {};
}

bool serves_window(SelectionService* service, ::Window window)
{
    return std::any_of(service->transfers.begin(), service->transfers.end(),
                       [window](const OutgoingTransfer& transfer) { return transfer.requestor == window; });
}

void end_transfer(SelectionService* service, size_t index)
{
    const ::Window requestor = service->transfers[index].requestor;
    service->transfers.erase(service->transfers.begin() + static_cast<long>(index));
    if (!serves_window(service, requestor) && requestor != service->requestor && requestor != service->owner)
        XSelectInput(service->display, requestor, NoEventMask);
}

// Starts an answer in pieces, in place of one under way to the same window
// and property; false, refused, while the most are under way.
bool start_transfer(SelectionService* service, const XSelectionRequestEvent& request, Atom property,
                    ServedData data)
{
    for (size_t i = 0; i < service->transfers.size(); ++i) {
        if (service->transfers[i].requestor == request.requestor && service->transfers[i].property == property) {
            service->transfers.erase(service->transfers.begin() + static_cast<long>(i));
            break;
        }
    }
    if (service->transfers.size() >= PLAT_SELECTION_MOST_TRANSFERS)
        return false;
    // The requestor deletes the property for each next piece.
    XSelectInput(service->display, request.requestor, PropertyChangeMask);
    const long size = static_cast<long>(data.bytes->size());
    XChangeProperty(service->display, request.requestor, property, service->incr, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&size), 1);
    service->transfers.push_back(
        OutgoingTransfer{request.requestor, property, request.target, std::move(data), 0, now_ms() + STEP_TIMEOUT_MS});
    return true;
}

void on_selection_request(SelectionService* service, const XSelectionRequestEvent& request)
{
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = request.display;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.property = None;
    reply.time = request.time;
    const Atom property = request.property != None ? request.property : request.target;
    bool owned;
    {
        ClipState& state = clip_state();
        std::lock_guard<std::mutex> guard(state.lock);
        owned = state.owned;
    }
    if (request.selection == service->clipboard && owned) {
        if (request.target == service->targets) {
            std::vector<Atom> atoms = served_targets(service);
            std::vector<long> values(atoms.begin(), atoms.end());
            XChangeProperty(service->display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
            reply.property = property;
        } else if (request.target == service->timestamp) {
            const long time = static_cast<long>(service->owned_time);
            XChangeProperty(service->display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            reply.property = property;
        } else if (ServedData data = served_data(service, request.target); data.bytes != nullptr) {
            // Too large for one request, it goes in pieces.
            if (data.bytes->size() > service->chunk) {
                if (start_transfer(service, request, property, std::move(data)))
                    reply.property = property;
            } else {
                XChangeProperty(service->display, request.requestor, property, request.target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.bytes->data()),
                                static_cast<int>(data.bytes->size()));
                reply.property = property;
            }
        }
    }
    XSendEvent(service->display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
}

void on_property_deleted(SelectionService* service, const XPropertyEvent& event)
{
    for (size_t i = 0; i < service->transfers.size(); ++i) {
        OutgoingTransfer& transfer = service->transfers[i];
        if (transfer.requestor != event.window || transfer.property != event.atom)
            continue;
        const std::string& bytes = *transfer.data.bytes;
        const size_t size = std::min(service->chunk, bytes.size() - transfer.offset);
        XChangeProperty(service->display, transfer.requestor, transfer.property, transfer.type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data() + transfer.offset),
                        static_cast<int>(size));
        transfer.offset += size;
        transfer.deadline = now_ms() + STEP_TIMEOUT_MS;
        // The empty piece just written ends the transfer.
        if (size == 0)
            end_transfer(service, i);
        return;
    }
}

void on_selection_clear(SelectionService* service, const XSelectionClearEvent& clear)
{
    if (clear.selection != service->clipboard || clear.window != service->owner)
        return;
    ClipState& state = clip_state();
    std::lock_guard<std::mutex> guard(state.lock);
    // A publication made since the service last took the selection takes it
    // again: its data stays.
    if (state.generation != service->owned_generation)
        return;
    state.owned = false;
    // Blocks handed out from it stay valid until the clipboard is closed.
    if (state.is_open) {
        for (const HeldFormat& held : state.published)
            state.handed_out.push_back(held.block);
        state.published.clear();
    }
    free_formats(state.published);
}

void handle_event(SelectionService* service, XEvent& event)
{
    switch (event.type) {
    case SelectionRequest: on_selection_request(service, event.xselectionrequest); break;
    case SelectionNotify: on_selection_notify(service, event.xselection); break;
    case SelectionClear: on_selection_clear(service, event.xselectionclear); break;
    case PropertyNotify:
        if (event.xproperty.state == PropertyDelete) {
            on_property_deleted(service, event.xproperty);
        } else if (event.xproperty.window == service->requestor && event.xproperty.atom == service->read_property &&
                   service->reading.request != nullptr && service->reading.incremental) {
            on_incoming_piece(service);
        }
        break;
    default: break;
    }
}

void start_hand_over(SelectionService* service, const RequestRef& request)
{
    bool owned;
    {
        ClipState& state = clip_state();
        std::lock_guard<std::mutex> guard(state.lock);
        owned = state.owned;
    }
    if (!owned || service->hand_over != nullptr ||
        XGetSelectionOwner(service->display, service->manager) == None) {
        complete(request, false);
        return;
    }
    service->hand_over = request;
    XConvertSelection(service->display, service->manager, service->save_targets, None, service->owner,
                      service->owned_time);
}

// Fails what waited too long; answers the ms to the next deadline (-1:
// none).
int expire(SelectionService* service)
{
    const uint64_t now = now_ms();
    uint64_t next = UINT64_MAX;
    if (service->reading.request != nullptr) {
        const uint64_t deadline = std::min(service->reading.step_deadline, service->reading.request->deadline);
        if (deadline <= now)
            finish_read(service, false);
        else
            next = std::min(next, deadline);
    }
    // A read's deadline runs from its asking: one waiting its turn expires
    // too.
    for (auto read = service->reads.begin(); read != service->reads.end();) {
        if ((*read)->deadline <= now) {
            complete(*read, false);
            read = service->reads.erase(read);
        } else {
            next = std::min(next, (*read)->deadline);
            ++read;
        }
    }
    if (service->hand_over != nullptr) {
        if (service->hand_over->deadline <= now) {
            complete(service->hand_over, false);
            service->hand_over.reset();
        } else {
            next = std::min(next, service->hand_over->deadline);
        }
    }
    for (size_t i = service->transfers.size(); i-- > 0;) {
        if (service->transfers[i].deadline <= now)
            end_transfer(service, i);
        else
            next = std::min(next, service->transfers[i].deadline);
    }
    return next == UINT64_MAX ? -1 : static_cast<int>(next - now);
}

// The transfers under way and the copies of data they hold between them.
PlatSelectionServing serving_report(const SelectionService* service)
{
    std::vector<const std::string*> copies;
    for (const OutgoingTransfer& transfer : service->transfers)
        copies.push_back(transfer.data.bytes.get());
    std::sort(copies.begin(), copies.end());
    copies.erase(std::unique(copies.begin(), copies.end()), copies.end());
    return PlatSelectionServing{service->transfers.size(), copies.size()};
}

void run_service(SelectionService* service)
{
    ClipState& state = clip_state();
    // The requests taken in hand live in the record, not on this thread's
    // stack: a forked child, which has the record but not the thread, still
    // holds their memory.
    std::deque<RequestRef>& requests = service->taken;
    for (;;) {
        bool stop;
        {
            std::lock_guard<std::mutex> guard(state.lock);
            requests.clear();
            requests.swap(state.requests);
            stop = state.stop;
        }
        for (const RequestRef& request : requests) {
            switch (request->kind) {
            case ServiceRequest::READ: service->reads.push_back(request); break;
            case ServiceRequest::OWN: take_ownership(service, request); break;
            case ServiceRequest::HAND_OVER: start_hand_over(service, request); break;
            case ServiceRequest::SYNC:
            case ServiceRequest::REPORT:
                // Whatever the server sent before now (a lost selection) is
                // handled before the answer.
                XSync(service->display, False);
                while (XPending(service->display) > 0) {
                    XEvent event;
                    XNextEvent(service->display, &event);
                    handle_event(service, event);
                }
                if (request->kind == ServiceRequest::REPORT)
                    request->serving = serving_report(service);
                complete(request, true);
                break;
            }
        }
        // A read whose deadline passed while it waited is not asked for.
        while (service->reading.request == nullptr && !service->reads.empty()) {
            const RequestRef next = std::move(service->reads.front());
            service->reads.pop_front();
            if (next->deadline <= now_ms())
                complete(next, false);
            else
                start_read(service, next);
        }
        while (XPending(service->display) > 0) {
            XEvent event;
            XNextEvent(service->display, &event);
            handle_event(service, event);
        }
        const int timeout = expire(service);
        if (stop)
            break;
        XFlush(service->display);
        if (XEventsQueued(service->display, QueuedAlready) > 0)
            continue;
        pollfd fds[2] = {{ConnectionNumber(service->display), POLLIN, 0}, {service->wake_fd, POLLIN, 0}};
        if (poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
            uint64_t drained;
            while (read(service->wake_fd, &drained, sizeof drained) > 0) {
            }
        }
    }
    for (const RequestRef& request : service->reads)
        complete(request, false);
    if (service->reading.request != nullptr)
        finish_read(service, false);
}

void stop_service_at_exit();

// The service of this process, started on first need; null without a
// display.
SelectionService* service()
{
    std::lock_guard<std::mutex> guard(s_service_lock);
    const pid_t pid = getpid();
    // A forked child has the parent's record but not its thread: it starts
    // its own.
    if (s_service != nullptr && s_service->pid == pid)
        return s_service;
    if (s_no_display_pid == pid)
        return nullptr;
    if (s_service != nullptr && s_service->pid != pid) {
        s_inherited.push_back(s_service);
        s_service = nullptr;
    }
    Display* display = plat_x_open_connection();
    if (display == nullptr) {
        s_no_display_pid = pid;
        return nullptr;
    }
    auto* started = new SelectionService;
    started->pid = pid;
    started->display = display;
    const char* names[] = {"CLIPBOARD",    "TARGETS",         "TIMESTAMP",      "INCR",
                           "CLIPBOARD_MANAGER", "SAVE_TARGETS", "_PLAT_SELECTION", "_PLAT_TIMESTAMP"};
    Atom atoms[8];
    XInternAtoms(display, const_cast<char**>(names), 8, False, atoms);
    started->clipboard = atoms[0];
    started->targets = atoms[1];
    started->timestamp = atoms[2];
    started->incr = atoms[3];
    started->manager = atoms[4];
    started->save_targets = atoms[5];
    started->read_property = atoms[6];
    started->time_property = atoms[7];
    const long largest = XMaxRequestSize(display) * 4 - 1024;
    started->chunk = std::min(LARGEST_CHUNK, static_cast<size_t>(std::max(4096L, largest)));
    XSetWindowAttributes attributes{};
    attributes.event_mask = PropertyChangeMask;
    attributes.override_redirect = True;
    for (::Window* window : {&started->owner, &started->requestor})
        *window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly,
                                CopyFromParent, CWEventMask | CWOverrideRedirect, &attributes);
    XFlush(display);
    started->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    {
        std::lock_guard<std::mutex> state_guard(clip_state().lock);
        clip_state().stop = false;
    }
    started->thread = std::thread(run_service, started);
    // Once per program image: a forked child keeps its parent's.
    static const bool s_stops_at_exit = std::atexit(stop_service_at_exit) == 0;
    (void)s_stops_at_exit;
    s_service = started;
    return started;
}

// Hands the request to the service and waits for its answer, a little
// past the request's deadline at most; false without a service or an
// answer.
bool ask_service(const RequestRef& request)
{
    SelectionService* running = service();
    if (running == nullptr)
        return false;
    ClipState& state = clip_state();
    std::unique_lock<std::mutex> guard(state.lock);
    state.requests.push_back(request);
    const uint64_t one = 1;
    (void)!write(running->wake_fd, &one, sizeof one);
    const std::chrono::steady_clock::time_point until{std::chrono::milliseconds(request->deadline + ANSWER_GRACE_MS)};
    return state.answered.wait_until(guard, until, [&request] { return request->done; }) && request->ok;
}

// A request of the kind that the service fails (and the caller stops
// waiting for) when the deadline passes.
RequestRef new_request(ServiceRequest::Kind kind, uint64_t deadline)
{
    return std::make_shared<ServiceRequest>(kind, deadline);
}

void stop_service_at_exit()
{
    SelectionService* running;
    {
        std::lock_guard<std::mutex> guard(s_service_lock);
        running = s_service;
    }
    if (running == nullptr || running->pid != getpid())
        return;
    plat_clipboard_hand_over(EXIT_HAND_OVER_MS);
    ClipState& state = clip_state();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.stop = true;
    }
    const uint64_t one = 1;
    (void)!write(running->wake_fd, &one, sizeof one);
    running->thread.join();
    XCloseDisplay(running->display);
    close(running->wake_fd);
    std::lock_guard<std::mutex> guard(s_service_lock);
    s_service = nullptr;
    delete running;
}

bool opened_here(const ClipState& state)
{
    if (state.is_open && state.opener == std::this_thread::get_id())
        return true;
    plat_set_last_error(PLAT_ERROR_CLIPBOARD_NOT_OPEN);
    return false;
}

// The content the calling thread sees without asking another program:
// its own changes while it has the clipboard open, else what the layer
// publishes. Null when another program owns the clipboard. Lock held; the
// caller has had the service catch up (sync_with_server).
const std::vector<HeldFormat>* own_content(const ClipState& state)
{
    if (state.is_open && state.opener == std::this_thread::get_id() && state.changed)
        return &state.pending;
    return state.owned ? &state.published : nullptr;
}

// Lets the service handle what the server sent so far, so that a selection
// another program took is known to be lost.
void sync_with_server()
{
    bool owned;
    {
        std::lock_guard<std::mutex> guard(clip_state().lock);
        owned = clip_state().owned;
    }
    if (owned)
        (void)ask_service(new_request(ServiceRequest::SYNC, now_ms() + STEP_TIMEOUT_MS));
}

// A read of a selection, failed by the service at the deadline.
RequestRef read_request(const char* selection, const std::string& target, unsigned long time, uint64_t deadline)
{
    const RequestRef request = new_request(ServiceRequest::READ, deadline);
    request->selection = selection;
    request->target = target;
    request->time = time;
    request->ceiling = s_read_ceiling.load();
    return request;
}

// The targets of the format that another program's clipboard offers, the
// preferred first.
std::vector<std::string> offered_targets(uint32_t format, uint64_t deadline)
{
    std::vector<std::string> names;
    const RequestRef request = read_request("CLIPBOARD", "TARGETS", 0, deadline);
    request->wanted = plat_selection_targets_of(format);
    if (request->wanted.empty() || !ask_service(request))
        return names;
    const std::string& listed = request->bytes;
    size_t start = 0;
    for (size_t end; (end = listed.find('\n', start)) != std::string::npos; start = end + 1)
        names.push_back(listed.substr(start, end - start));
    return names;
}

} // namespace

uint64_t plat_selection_deadline()
{
    return now_ms() + s_read_deadline_ms.load();
}

void plat_selection_set_read_limits(uint32_t deadline_ms, size_t ceiling)
{
    s_read_deadline_ms = deadline_ms != 0 ? deadline_ms : PLAT_SELECTION_READ_DEADLINE_MS;
    s_read_ceiling = ceiling != 0 ? ceiling : PLAT_SELECTION_READ_CEILING;
}

bool plat_selection_read(const char* selection, const std::string& target, unsigned long time, uint64_t deadline,
                         std::string* bytes, std::string* type)
{
    const RequestRef request = read_request(selection, target, time, deadline);
    if (!ask_service(request))
        return false;
    // Answered: the service is done with the record.
    *bytes = std::move(request->bytes);
    if (type != nullptr)
        *type = std::move(request->type);
    return true;
}

bool plat_selection_serving(PlatSelectionServing* serving)
{
    const RequestRef request = new_request(ServiceRequest::REPORT, now_ms() + STEP_TIMEOUT_MS);
    if (!ask_service(request))
        return false;
    *serving = request->serving;
    return true;
}

int32_t plat_open_clipboard(PlatHwnd)
{
    ClipState& state = clip_state();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.is_open && state.opener != std::this_thread::get_id()) {
        plat_set_last_error(PLAT_ERROR_ACCESS_DENIED);
        return 0;
    }
    if (!state.is_open) {
        state.is_open = true;
        state.opener = std::this_thread::get_id();
        state.changed = false;
    }
    return 1;
}

int32_t plat_close_clipboard()
{
    ClipState& state = clip_state();
    bool publish;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!opened_here(state))
            return 0;
        publish = state.changed;
        if (publish) {
            free_formats(state.published);
            state.published.swap(state.pending);
            state.owned = true;
            ++state.generation;
        }
        for (PlatHglobal block : state.handed_out)
            plat_global_free(block);
        state.handed_out.clear();
        state.is_open = false;
        state.changed = false;
    }
    if (publish)
        (void)ask_service(new_request(ServiceRequest::OWN, now_ms() + STEP_TIMEOUT_MS));
    return 1;
}

int32_t plat_empty_clipboard()
{
    ClipState& state = clip_state();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!opened_here(state))
        return 0;
    free_formats(state.pending);
    state.changed = true;
    return 1;
}

PlatHglobal plat_set_clipboard_data(uint32_t format, PlatHglobal data)
{
    ClipState& state = clip_state();
    std::lock_guard<std::mutex> guard(state.lock);
    if (!opened_here(state))
        return nullptr;
    if (format == 0 || data == nullptr) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto same = std::find_if(state.pending.begin(), state.pending.end(),
                             [format](const HeldFormat& held) { return held.format == format; });
    if (same != state.pending.end()) {
        if (same->block != data)
            plat_global_free(same->block);
        same->block = data;
    } else {
        state.pending.push_back(HeldFormat{format, data});
    }
    state.changed = true;
    return data;
}

PlatHglobal plat_get_clipboard_data(uint32_t format)
{
    ClipState& state = clip_state();
    sync_with_server();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (!opened_here(state))
            return nullptr;
        if (const std::vector<HeldFormat>* own = own_content(state))
            return find_format(*own, format);
    }
    // One deadline for the whole paste, however many targets it tries.
    const uint64_t deadline = plat_selection_deadline();
    for (const std::string& target : offered_targets(format, deadline)) {
        std::string bytes;
        if (!plat_selection_read("CLIPBOARD", target, 0, deadline, &bytes, nullptr))
            continue;
        PlatHglobal block = plat_selection_block_from_target(format, target, bytes);
        if (block == nullptr)
            continue;
        std::lock_guard<std::mutex> guard(state.lock);
        state.handed_out.push_back(block);
        return block;
    }
    return nullptr;
}

int32_t plat_is_clipboard_format_available(uint32_t format)
{
    ClipState& state = clip_state();
    sync_with_server();
    {
        std::lock_guard<std::mutex> guard(state.lock);
        if (const std::vector<HeldFormat>* own = own_content(state))
            return find_format(*own, format) != nullptr ? 1 : 0;
    }
    return offered_targets(format, plat_selection_deadline()).empty() ? 0 : 1;
}

uint32_t plat_register_clipboard_format_w(const char16_t* name)
{
    if (name == nullptr || name[0] == 0) {
        plat_set_last_error(PLAT_ERROR_INVALID_PARAMETER);
        return 0;
    }
    FormatNames& registered = format_names();
    std::lock_guard<std::mutex> guard(registered.lock);
    for (size_t i = 0; i < registered.names.size(); ++i) {
        if (same_name(registered.names[i], name))
            return PLAT_CF_REGISTERED_FIRST + static_cast<uint32_t>(i);
    }
    registered.names.emplace_back(name);
    return PLAT_CF_REGISTERED_FIRST + static_cast<uint32_t>(registered.names.size() - 1);
}

int32_t plat_clipboard_hand_over(uint32_t milliseconds)
{
    return ask_service(new_request(ServiceRequest::HAND_OVER, now_ms() + milliseconds)) ? 1 : 0;
}
