// This module implements the drop calls over XDND. The other program (the
// source) sends its client messages to our top-level window; the window
// under the pointer and its ancestors are searched for a registered drop
// target or a window taking dropped files, and the target's methods run
// on the thread that reads the window's connection. The dragged data is
// read through the selection service (the XdndSelection conversion) with
// the time of the message that asked for it.
#include "platform/display/plat_dnd.h"

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/internal/plat_selection.h"
#include "platform/display/internal/plat_uri_list.h"
#include "platform/display/plat_clipboard.h"
#include "platform/display/plat_window.h"
#include "platform/plat_utf16.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Written to the XdndAware property by update_awareness. The lower bound, XDND_OLDEST_VERSION, is
// tested in on_enter, so a source older than that never gets a data object and its later messages
// are ignored.
constexpr long XDND_VERSION = 5;
constexpr long XDND_OLDEST_VERSION = 3;
constexpr const char16_t* TARGET_PROPERTY = u"OleDropTargetInterface";
constexpr const char16_t* URL_FORMAT_NAME = u"UniformResourceLocatorW";
constexpr uint32_t DROPFILES_SIZE = 20; // offset, point, non-client flag, wide flag

// ---- Dropped files ---------------------------------------------------------------------

struct DropFilesHeader {
    // Counted in bytes from the start of the block to the first name. plat_make_hdrop puts the
    // names directly after the header, but read_hdrop accepts a larger offset up to the size of
    // the block.
    uint32_t files_offset;
    int32_t x;
    int32_t y;
    int32_t non_client;
    // Nonzero means UTF-16 names; zero means 8-bit names, which read_hdrop converts as UTF-8.
    int32_t wide;
};
// The header is copied to and from the block as raw bytes, so padding or an added field would
// shift the names that follow it.
static_assert(sizeof(DropFilesHeader) == DROPFILES_SIZE);

// The names of a CF_HDROP block, and its header; false when the block is
// not one.
bool read_hdrop(PlatHdrop drop, DropFilesHeader* header, std::vector<std::u16string>* names)
{
    const size_t size = plat_global_size(drop);
    const auto* bytes = static_cast<const uint8_t*>(plat_global_lock(drop));
    if (bytes == nullptr)
        return false;
    // The size is tested before the header is copied, and the offset before it is used: size -
    // files_offset is unsigned and would wrap to a huge length if the offset lay past the end.
    bool ok = size >= DROPFILES_SIZE;
    if (ok) {
        std::memcpy(header, bytes, DROPFILES_SIZE);
        ok = header->files_offset >= DROPFILES_SIZE && header->files_offset <= size;
    }
    if (ok && names != nullptr) {
        names->clear();
        if (header->wide != 0) {
            // Copying into a string of its own gives aligned characters whatever the offset is. An
            // odd last byte is dropped: 27 bytes after the offset make 13 characters.
            std::u16string all((size - header->files_offset) / sizeof(char16_t), u'\0');
            std::memcpy(all.data(), bytes + header->files_offset, all.size() * sizeof(char16_t));
            // Each name ends with a NUL and an empty name ends the list, so "a", NUL, "b", NUL,
            // NUL gives two names. If the last NUL is missing, find returns npos, min turns that
            // into the size, and the rest becomes the last name.
            for (size_t start = 0; start < all.size() && all[start] != 0;) {
                const size_t end = std::min(all.find(u'\0', start), all.size());
                names->push_back(all.substr(start, end - start));
                start = end + 1;
            }
        } else {
            const std::string all(reinterpret_cast<const char*>(bytes) + header->files_offset,
                                  size - header->files_offset);
            for (size_t start = 0; start < all.size() && all[start] != 0;) {
                const size_t end = std::min(all.find('\0', start), all.size());
                char16_t* wide = plat_utf8_to_u16_dup(all.substr(start, end - start).c_str());
                // A name that can't be converted stays in the list as an empty one, so the indexes
                // of the names after it don't move.
                names->push_back(wide != nullptr ? wide : u"");
                std::free(wide);
                start = end + 1;
            }
        }
    }
    // Reached for a malformed block too, because the lock has succeeded by then and must be
    // paired.
    plat_global_unlock(drop);
    return ok;
}

// ---- Registration ----------------------------------------------------------------------

struct Registered {
    PlatHwnd hwnd;
    // The entry holds one reference, taken in plat_register_drag_drop and given back in
    // plat_revoke_drag_drop.
    PlatDropTarget* target;
};
// Main thread only, as the calls are.
std::vector<Registered> s_registered;

// A window has at most one entry, as registration refuses a second. The pointer comes back without
// a new reference; a caller that keeps it, as on_position does, must add its own.
PlatDropTarget* registered_target(PlatHwnd hwnd)
{
    for (const Registered& entry : s_registered) {
        if (entry.hwnd == hwnd)
            return entry.target;
    }
    return nullptr;
}

bool takes_files(PlatHwnd hwnd)
{
    return (static_cast<uint32_t>(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE)) & PLAT_WS_EX_ACCEPTFILES) != 0;
}

// The offered types a drop takes, and the format each gives; the
// uri-list's depends on what it holds.
constexpr uint32_t FORMAT_OF_CONTENT = 0;
struct TakenType {
    const char* name;
    uint32_t format;
};
// The order here sets no preference. on_enter walks the types in the source's order and list()
// keeps the first one for each format, so a source offering text/plain;charset=utf-8 before
// UTF8_STRING has its Unicode text read through the former.
constexpr TakenType TAKEN_TYPES[] = {
    {"UTF8_STRING", PLAT_CF_UNICODETEXT}, {"text/plain;charset=utf-8", PLAT_CF_UNICODETEXT},
    {"text/plain", PLAT_CF_TEXT},         {"STRING", PLAT_CF_TEXT},
    {"image/png", PLAT_CF_BITMAP},        {"text/uri-list", FORMAT_OF_CONTENT},
};
constexpr size_t TAKEN_TYPE_COUNT = sizeof TAKEN_TYPES / sizeof TAKEN_TYPES[0];

// The atoms are filled by position in xdnd_atoms, so their order here must match the names array
// there, and the count of 13 must grow with both.
struct XdndAtoms {
    Display* display = nullptr;
    Atom aware, enter, position, status, leave, drop, finished, selection, type_list, copy, move, link, action_list;
    // Entry i is the atom of TAKEN_TYPES[i]; on_enter turns a position found here into an index
    // into that table.
    Atom taken[TAKEN_TYPE_COUNT]; // of TAKEN_TYPES
};
thread_local XdndAtoms t_xdnd_atoms;

const XdndAtoms& xdnd_atoms(Display* display)
{
    // The cache serves one connection per thread and is refilled when another is passed. Atoms
    // belong to a server, so values interned over one connection can't be assumed to hold for
    // another.
    if (t_xdnd_atoms.display != display) {
        const char* names[] = {"XdndAware",     "XdndEnter",      "XdndPosition",   "XdndStatus",
                               "XdndLeave",     "XdndDrop",       "XdndFinished",   "XdndSelection",
                               "XdndTypeList",  "XdndActionCopy", "XdndActionMove", "XdndActionLink",
                               "XdndActionList"};
        Atom values[13];
        // Interning the names in one call avoids a round trip for each. False asks the server to
        // create the atoms that don't exist yet, so none comes back as None.
        XInternAtoms(display, const_cast<char**>(names), 13, False, values);
        t_xdnd_atoms = XdndAtoms{display,   values[0], values[1], values[2],  values[3],  values[4], values[5],
                                 values[6], values[7], values[8], values[9], values[10], values[11], values[12], {}};
        const char* taken[TAKEN_TYPE_COUNT];
        for (size_t i = 0; i < TAKEN_TYPE_COUNT; ++i)
            taken[i] = TAKEN_TYPES[i].name;
        XInternAtoms(display, const_cast<char**>(taken), static_cast<int>(TAKEN_TYPE_COUNT), False,
                     t_xdnd_atoms.taken);
    }
    return t_xdnd_atoms;
}

// Whether the window or one of its descendants takes drops.
bool tree_takes_drops(PlatHwnd hwnd)
{
    if (registered_target(hwnd) != nullptr || takes_files(hwnd))
        return true;
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (window == nullptr)
        return false;
    const std::vector<PlatHwnd> children = window->children;
    return std::any_of(children.begin(), children.end(), tree_takes_drops);
}

// Marks the window's top-level XdndAware while something in it takes
// drops, and unmarks it once nothing does.
void update_awareness(PlatHwnd hwnd)
{
    PlatHwnd top = plat_get_ancestor(hwnd, PLAT_GA_ROOT);
    // A window without a root ancestor stands for itself.
    PlatWindow* window = plat_window_from_handle(top != nullptr ? top : hwnd);
    // Without an X window there is nothing to carry the property.
    if (window == nullptr || window->xid == 0)
        return;
    Display* display = plat_display_connection(window->queue);
    if (display == nullptr)
        return;
    const XdndAtoms& atoms = xdnd_atoms(display);
    if (tree_takes_drops(window->handle)) {
        // Xlib takes format 32 data as an array of long, even where long has 64 bits, so the value
        // must not be a 32-bit integer.
        const long version = XDND_VERSION;
        XChangeProperty(display, window->xid, atoms.aware, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
    } else {
        XDeleteProperty(display, window->xid, atoms.aware);
    }
    // Sources read the property from the server, so the change must not wait in the output buffer
    // for some later request.
    XFlush(display);
}

} // namespace

// ---- The data object -------------------------------------------------------------------

struct PlatDataObject {
    struct Offer {
        uint32_t format;
        // The type name as the source offers it, used as the conversion target when the data is
        // read.
        std::string target;
    };
    std::vector<Offer> types;       // the offered types taken, as offered; FORMAT_OF_CONTENT for the uri-list
    unsigned long time = 0;         // X time of the message being answered
    PlatHwnd window = nullptr;      // the window under the pointer, for the HDROP point
    PlatPoint point{0, 0};          // screen
    // Set by the first list() call, after which offers is never rebuilt. The types must therefore
    // be complete before that call; on_enter fills them before a target is given the object.
    bool listed = false;
    std::vector<Offer> offers;
    PlatUriList uri_list;           // read when the formats are listed

    // The formats of the offered types, each once, in order; the uri-list
    // is read here, as what it holds decides its format.
    const std::vector<Offer>& list()
    {
        if (listed)
            return offers;
        // Set before the reading starts, so a uri-list that fails to arrive is not asked for again
        // during this drag.
        listed = true;
        for (const Offer& type : types) {
            const uint32_t format = type.format != FORMAT_OF_CONTENT ? type.format : read_uri_list(type.target);
            // Zero stands for a uri-list that couldn't be read or held nothing usable. A format
            // already present is skipped as well, so the source's earlier type for it wins.
            if (format == 0 || std::any_of(offers.begin(), offers.end(),
                                           [format](const Offer& offer) { return offer.format == format; }))
                continue;
            offers.push_back(Offer{format, type.target});
        }
        return offers;
    }

    // Gives the format the list's content calls for and keeps the parsed list for block_of. Files
    // take precedence: a list with files becomes CF_HDROP, one with just a URL becomes the
    // registered URL format, and one with neither gives 0.
    uint32_t read_uri_list(const std::string& type)
    {
        std::string bytes;
        if (!plat_selection_read("XdndSelection", type, time, plat_selection_deadline(), &bytes, nullptr))
            return 0;
        uri_list = plat_read_uri_list(bytes);
        if (!uri_list.files.empty())
            return PLAT_CF_HDROP;
        return uri_list.url.empty() ? 0 : plat_register_clipboard_format_w(URL_FORMAT_NAME);
    }

    // Makes a new block that the caller owns, or null on failure. Files and URLs come from the
    // uri_list that list() has already read, so list() must have run; the other formats are read
    // from the source again on each call.
    PlatHglobal block_of(const Offer& offer)
    {
        if (offer.format == PLAT_CF_HDROP) {
            // These pointers borrow from uri_list.files, which stays unchanged until the block is
            // made.
            std::vector<const char*> names;
            for (const std::string& file : uri_list.files)
                names.push_back(file.c_str());
            PlatPoint client = point;
            // The HDROP point is given in client coordinates of the window under the pointer. With
            // no window, or if the conversion fails, the block is marked non-client instead.
            const bool inside = window != nullptr && plat_screen_to_client(window, &client) != 0;
            return plat_make_hdrop(names.data(), static_cast<int32_t>(names.size()), client, inside ? 0 : 1);
        }
        // The test is on the type name because the URL format's number is assigned at run time.
        // File lists have returned above, so a uri-list that gets here is a URL.
        if (offer.target == "text/uri-list") {
            char16_t* wide = plat_utf8_to_u16_dup(uri_list.url.c_str());
            if (wide == nullptr)
                return nullptr;
            // The size in bytes includes the terminator: a URL of 9 characters takes (9 + 1) * 2 =
            // 20 bytes.
            PlatHglobal block = plat_global_from_bytes(wide, (std::char_traits<char16_t>::length(wide) + 1) * 2);
            std::free(wide);
            return block;
        }
        std::string bytes;
        if (!plat_selection_read("XdndSelection", offer.target, time, plat_selection_deadline(), &bytes, nullptr))
            return nullptr;
        return plat_selection_block_from_target(offer.format, offer.target, bytes);
    }
};

// Returns the number of formats whatever the capacity, so a caller can ask with a null array
// first. With three formats and a capacity of 2, two are written and 3 is returned. The first call
// may wait for the source, as list() reads the uri-list.
int32_t plat_data_object_formats(PlatDataObject* data, uint32_t* formats, int32_t capacity)
{
    if (data == nullptr)
        return 0;
    const std::vector<PlatDataObject::Offer>& offers = data->list();
    for (size_t i = 0; i < offers.size() && static_cast<int32_t>(i) < capacity && formats != nullptr; ++i)
        formats[i] = offers[i].format;
    return static_cast<int32_t>(offers.size());
}

// On success the medium owns the block and the caller gives it back with plat_release_stg_medium.
// On failure the medium is left as it was.
int32_t plat_data_object_get_data(PlatDataObject* data, uint32_t format, PlatStgMedium* medium)
{
    if (data == nullptr || medium == nullptr)
        return PLAT_E_INVALIDARG;
    for (const PlatDataObject::Offer& offer : data->list()) {
        // Formats are unique in the list, so the first match is the only one, and a failed read is
        // not retried through another type.
        if (offer.format != format)
            continue;
        PlatHglobal block = data->block_of(offer);
        if (block == nullptr)
            return PLAT_DV_E_FORMATETC;
        *medium = PlatStgMedium{PLAT_TYMED_HGLOBAL, block};
        return PLAT_S_OK;
    }
    return PLAT_DV_E_FORMATETC;
}

void plat_release_stg_medium(PlatStgMedium* medium)
{
    if (medium == nullptr)
        return;
    // A medium of another kind frees nothing. Clearing it afterwards makes a second release of the
    // same medium harmless.
    if (medium->tymed == PLAT_TYMED_HGLOBAL)
        plat_global_free(medium->hglobal);
    *medium = PlatStgMedium{0, nullptr};
}

// ---- Registration calls ----------------------------------------------------------------

int32_t plat_register_drag_drop(PlatHwnd hwnd, PlatDropTarget* target)
{
    if (target == nullptr || target->methods == nullptr)
        return PLAT_E_INVALIDARG;
    if (plat_window_from_handle(hwnd) == nullptr)
        return PLAT_DRAGDROP_E_INVALIDHWND;
    if (registered_target(hwnd) != nullptr)
        return PLAT_DRAGDROP_E_ALREADYREGISTERED;
    // Taken before the entry is stored, so the list never holds a target without a reference.
    target->methods->add_ref(target);
    s_registered.push_back(Registered{hwnd, target});
    (void)plat_set_prop_w(hwnd, TARGET_PROPERTY, reinterpret_cast<intptr_t>(target));
    // Must follow the push, since tree_takes_drops searches the list for this entry.
    update_awareness(hwnd);
    return PLAT_S_OK;
}

int32_t plat_revoke_drag_drop(PlatHwnd hwnd)
{
    if (plat_window_from_handle(hwnd) == nullptr)
        return PLAT_DRAGDROP_E_INVALIDHWND;
    auto found = std::find_if(s_registered.begin(), s_registered.end(),
                              [hwnd](const Registered& entry) { return entry.hwnd == hwnd; });
    if (found == s_registered.end())
        return PLAT_DRAGDROP_E_NOTREGISTERED;
    // Copied out first, because erasing the entry invalidates the iterator.
    PlatDropTarget* target = found->target;
    s_registered.erase(found);
    (void)plat_remove_prop_w(hwnd, TARGET_PROPERTY);
    // Runs after the entry is gone; otherwise the window would still count as taking drops and the
    // mark would stay.
    update_awareness(hwnd);
    // Comes last because it may destroy the target; by now neither the list nor the window
    // property refers to it.
    target->methods->release(target);
    return PLAT_S_OK;
}

void plat_drag_accept_files(PlatHwnd hwnd, int32_t accept)
{
    if (plat_window_from_handle(hwnd) == nullptr)
        return;
    const auto style = static_cast<uint32_t>(plat_get_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE));
    const uint32_t wanted = accept != 0 ? style | PLAT_WS_EX_ACCEPTFILES : style & ~PLAT_WS_EX_ACCEPTFILES;
    // The style is written just when the bit changes, while the awareness is brought up to date
    // either way.
    if (wanted != style)
        (void)plat_set_window_long_ptr_w(hwnd, PLAT_GWL_EXSTYLE, static_cast<intptr_t>(wanted));
    update_awareness(hwnd);
}

// ---- HDROP -----------------------------------------------------------------------------

PlatHdrop plat_make_hdrop(const char* const* names, int32_t count, PlatPoint point, int32_t non_client)
{
    // Builds the name list that read_hdrop takes apart: each name with its NUL, then one more NUL.
    // The names /a and /b give 3 + 3 + 1 = 7 characters, or 14 bytes, and a block of 34 bytes with
    // the header. No names at all leave the single NUL, which reads back as an empty list.
    std::u16string all;
    for (int32_t i = 0; i < count; ++i) {
        char16_t* wide = plat_utf8_to_u16_dup(names[i] != nullptr ? names[i] : "");
        if (wide == nullptr)
            return nullptr;
        all += wide;
        all += u'\0';
        std::free(wide);
    }
    all += u'\0';
    const DropFilesHeader header{DROPFILES_SIZE, point.x, point.y, non_client != 0 ? 1 : 0, 1};
    std::string bytes(reinterpret_cast<const char*>(&header), DROPFILES_SIZE);
    bytes.append(reinterpret_cast<const char*>(all.data()), all.size() * sizeof(char16_t));
    return plat_global_from_bytes(bytes.data(), bytes.size());
}

// Answers three questions. Index 0xFFFFFFFF gives the number of names; a valid index with a null
// buffer gives the name's length without its terminator; with a buffer, the name is copied and the
// number of characters copied is returned. A bad block or index gives 0.
uint32_t plat_drag_query_file_w(PlatHdrop drop, uint32_t index, char16_t* buffer, uint32_t size)
{
    DropFilesHeader header{};
    std::vector<std::u16string> names;
    if (!read_hdrop(drop, &header, &names))
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<uint32_t>(names.size());
    if (index >= names.size())
        return 0;
    const std::u16string& name = names[index];
    if (buffer == nullptr)
        return static_cast<uint32_t>(name.size());
    // Has to be ruled out here, as size - 1 below would wrap around and let the whole name be
    // copied.
    if (size == 0)
        return 0;
    // The size includes the terminator, so a name of six characters and a size of 4 copy three
    // characters and a NUL, and return 3.
    const size_t copied = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), copied * sizeof(char16_t));
    buffer[copied] = 0;
    return static_cast<uint32_t>(copied);
}

int32_t plat_drag_query_point(PlatHdrop drop, PlatPoint* point)
{
    DropFilesHeader header{};
    // Passing null for the names skips parsing them, as the header alone holds the point.
    if (point == nullptr || !read_hdrop(drop, &header, nullptr))
        return 0;
    *point = PlatPoint{header.x, header.y};
    // The result says whether the point is in the client area, so 0 can also come with a point
    // that was filled in.
    return header.non_client == 0 ? 1 : 0;
}

void plat_drag_finish(PlatHdrop drop)
{
    // This is how a window that got PLAT_WM_DROPFILES gives back the block that on_drop posted to
    // it.
    plat_global_free(drop);
}

// ---- The XDND target side --------------------------------------------------------------

namespace {

// The drag another program runs over one of this thread's windows.
struct XdndDrag {
    ::Window source = None;
    PlatHwnd top = nullptr;          // our top-level it is over
    // Owned by the drag and deleted in end_drag, so a target must not use it once drag_leave or
    // drop has returned. Being non-null is also the sign that an enter was accepted; on_position
    // and on_drop test it.
    PlatDataObject* data = nullptr;
    PlatHwnd window = nullptr;       // the window taking the drop, null none
    PlatDropTarget* target = nullptr; // its drop target (a reference held), null: it takes files
    // Read once on enter, whereas offered is worked out again for each position.
    uint32_t listed = 0;             // effects of the source's action list
    uint32_t offered = 0;            // effects the source offers
    // on_drop goes by this: a drop after a refused position reaches neither a target nor a window.
    uint32_t effect = 0;             // the last answered
    PlatPoint point{0, 0};
};
thread_local XdndDrag t_drag;

// Asks the server for the current buttons and modifiers, as the XDND messages don't carry them
// here, and translates them to key-state bits. X numbers the middle button 2 and the right one 3,
// hence the order of the table. The left button with Control gives 0x01 | 0x08 = 0x09.
uint32_t key_state(Display* display)
{
    ::Window root, child;
    int root_x, root_y, x, y;
    unsigned int mask = 0;
    XQueryPointer(display, DefaultRootWindow(display), &root, &child, &root_x, &root_y, &x, &y, &mask);
    uint32_t state = 0;
    const std::pair<unsigned int, uint32_t> bits[] = {{Button1Mask, 0x01}, {Button3Mask, 0x02}, {ShiftMask, 0x04},
                                                     {ControlMask, 0x08}, {Button2Mask, 0x10}, {Mod1Mask, 0x20}};
    for (const auto& [x_bit, key_bit] : bits) {
        if (mask & x_bit)
            state |= key_bit;
    }
    return state;
}

// Sends either reply, XdndStatus or XdndFinished, which differ in where the action goes. It reads
// the source and top-level from t_drag, so it must run before end_drag clears them.
void send_to_source(Display* display, Atom type, long flags, Atom action)
{
    // Looked up by handle each time, since a target's method may have destroyed the window; the
    // reply then carries 0.
    PlatWindow* top = plat_window_from_handle(t_drag.top);
    XEvent event{};
    // The event starts zeroed, so the fields not set below, the status rectangle among them, are
    // sent as 0.
    event.xclient.type = ClientMessage;
    event.xclient.display = display;
    event.xclient.window = t_drag.source;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = top != nullptr ? static_cast<long>(top->xid) : 0;
    event.xclient.data.l[1] = flags;
    // XdndStatus: an empty rectangle, then the action; XdndFinished: the action.
    event.xclient.data.l[type == xdnd_atoms(display).finished ? 2 : 4] = static_cast<long>(action);
    // With an empty event mask the server delivers the event to the client that created the source
    // window.
    XSendEvent(display, t_drag.source, False, NoEventMask, &event);
    XFlush(display);
}

// The effect an action stands for, none for others (XdndActionAsk).
uint32_t effect_of(const XdndAtoms& atoms, Atom action)
{
    return action == atoms.copy   ? PLAT_DROPEFFECT_COPY
           : action == atoms.move ? PLAT_DROPEFFECT_MOVE
           : action == atoms.link ? PLAT_DROPEFFECT_LINK
                                  : PLAT_DROPEFFECT_NONE;
}

// The effects of the actions the source lists as the ones it supports.
uint32_t listed_effects(Display* display, ::Window source)
{
    const XdndAtoms& atoms = xdnd_atoms(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* values = nullptr;
    uint32_t effects = PLAT_DROPEFFECT_NONE;
    // A missing list, or one of another type or format, leaves the effects at none; on_position
    // still offers a copy. At most 64 actions are read.
    if (XGetWindowProperty(display, source, atoms.action_list, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &values) == Success &&
        type == XA_ATOM && format == 32) {
        // Xlib returns format 32 data as an array of long, so stepping by 32-bit integers would
        // misread it where long is wider.
        const auto* actions = reinterpret_cast<const long*>(values);
        for (unsigned long i = 0; i < count; ++i)
            effects |= effect_of(atoms, static_cast<Atom>(actions[i]));
    }
    XFree(values);
    return effects;
}

// The action to answer for the effects the target chose: a move is
// answered as a copy.
Atom action_of(const XdndAtoms& atoms, uint32_t effect)
{
    // XdndActionMove is never returned, so the source isn't told to remove its data. When the
    // target chose both copy and link, copy wins.
    if (effect & (PLAT_DROPEFFECT_COPY | PLAT_DROPEFFECT_MOVE))
        return atoms.copy;
    return (effect & PLAT_DROPEFFECT_LINK) ? atoms.link : None;
}

// The window taking drops at a screen point of the top-level: the deepest
// visible window there, or its nearest ancestor, with a drop target or
// taking files.
PlatHwnd drop_window_at(PlatHwnd top, PlatPoint point)
{
    // Goes down one child at a time, converting the screen point for each parent, until no other
    // window is found at the point.
    PlatHwnd deepest = top;
    for (;;) {
        PlatPoint client = point;
        (void)plat_screen_to_client(deepest, &client);
        const PlatHwnd child = plat_child_window_from_point_ex(deepest, client, PLAT_CWP_SKIPINVISIBLE);
        if (child == nullptr || child == deepest)
            break;
        deepest = child;
    }
    // Climbs back from the deepest window, so an inner target is chosen before an outer one.
    for (PlatHwnd hwnd = deepest; hwnd != nullptr; hwnd = plat_get_ancestor(hwnd, PLAT_GA_PARENT)) {
        if (registered_target(hwnd) != nullptr || takes_files(hwnd))
            return hwnd;
        // The top-level itself has been tested by now; stopping here keeps the search from going
        // on to its parent.
        if (hwnd == top)
            break;
    }
    return nullptr;
}

// The first call in a drag may wait for the source while list() reads its uri-list; later calls
// use the stored result.
bool offers_files(PlatDataObject* data)
{
    const std::vector<PlatDataObject::Offer>& offers = data->list();
    return std::any_of(offers.begin(), offers.end(),
                       [](const PlatDataObject::Offer& offer) { return offer.format == PLAT_CF_HDROP; });
}

// Ends the current window's part but keeps the data object, so the same drag can go on to another
// window. A null target, as on_drop leaves behind, gets no drag_leave.
void leave_window()
{
    if (t_drag.target != nullptr) {
        (void)t_drag.target->methods->drag_leave(t_drag.target);
        t_drag.target->methods->release(t_drag.target);
    }
    t_drag.target = nullptr;
    t_drag.window = nullptr;
    t_drag.effect = PLAT_DROPEFFECT_NONE;
}

void end_drag()
{
    // Must precede the delete, because the target may still use the data object in its drag_leave.
    // With no drag under way both steps do nothing.
    leave_window();
    delete t_drag.data;
    t_drag = XdndDrag{};
}

void on_enter(Display* display, const XClientMessageEvent& message, PlatWindow* top)
{
    // Clears a drag whose source never sent a leave or drop, so its target still gets drag_leave.
    end_drag();
    // The version is in bits 24 to 31 and bit 0 tells of a longer type list: 0x05000001 means
    // version 5 with the types in a property.
    const long version = static_cast<long>(static_cast<unsigned long>(message.data.l[1]) >> 24);
    if (version < XDND_OLDEST_VERSION)
        return;
    t_drag.source = static_cast<::Window>(message.data.l[0]);
    t_drag.top = top->handle;
    t_drag.listed = listed_effects(display, t_drag.source);
    t_drag.data = new PlatDataObject;
    std::vector<Atom> types;
    // With the bit set the types are read from the source's XdndTypeList property, up to 4096 of
    // them. Otherwise the message itself holds up to three, with None in unused places.
    if (message.data.l[1] & 1) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* values = nullptr;
        if (XGetWindowProperty(display, t_drag.source, xdnd_atoms(display).type_list, 0, 4096, False, XA_ATOM, &type,
                               &format, &count, &after, &values) == Success &&
            type == XA_ATOM && format == 32) {
            const auto* atoms = reinterpret_cast<const long*>(values);
            types.assign(atoms, atoms + count);
        }
        XFree(values);
    } else {
        for (int i = 2; i < 5; ++i) {
            if (message.data.l[i] != None)
                types.push_back(static_cast<Atom>(message.data.l[i]));
        }
    }
    // The types are matched against the atoms of those taken, never named:
    // a list of thousands would take a round trip each.
    const XdndAtoms& atoms = xdnd_atoms(display);
    // Keeps the source's order, on which list() relies when two types give the same format.
    // Unknown types are dropped.
    for (Atom type : types) {
        const Atom* taken = std::find(atoms.taken, atoms.taken + TAKEN_TYPE_COUNT, type);
        if (taken != atoms.taken + TAKEN_TYPE_COUNT) {
            const TakenType& known = TAKEN_TYPES[taken - atoms.taken];
            t_drag.data->types.push_back(PlatDataObject::Offer{known.format, known.name});
        }
    }
}

void on_position(Display* display, const XClientMessageEvent& message)
{
    // Positions without an accepted enter, or from a window other than the current source, are
    // ignored and get no reply.
    if (t_drag.data == nullptr || static_cast<::Window>(message.data.l[0]) != t_drag.source)
        return;
    const XdndAtoms& atoms = xdnd_atoms(display);
    const auto packed = static_cast<unsigned long>(message.data.l[2]);
    // The root position is packed as x in the high and y in the low 16 bits. The signed casts keep
    // negative coordinates: 0x0064FFF6 gives x 100 and y -10.
    t_drag.point = PlatPoint{static_cast<int16_t>(packed >> 16), static_cast<int16_t>(packed & 0xFFFF)};
    // Set before any target method runs, as the target may read data at once and the conversion
    // uses this time.
    t_drag.data->time = static_cast<unsigned long>(message.data.l[3]);
    const auto requested = static_cast<Atom>(message.data.l[4]);
    // Copy always, the action asked for and every action the source lists
    // (an offer of several, XdndActionAsk among them).
    t_drag.offered = PLAT_DROPEFFECT_COPY | effect_of(atoms, requested) | t_drag.listed;
    const uint32_t keys = key_state(display);
    const PlatHwnd window = drop_window_at(t_drag.top, t_drag.point);
    t_drag.data->window = window;
    t_drag.data->point = t_drag.point;
    // Goes in as what the source offers and comes back as what the target chose.
    uint32_t effect = t_drag.offered;
    // On a change of window the old target gets drag_leave before the new one gets drag_enter.
    // While the window stays the same, its target gets drag_over.
    if (window != t_drag.window) {
        leave_window();
        t_drag.window = window;
        t_drag.target = window != nullptr ? registered_target(window) : nullptr;
        if (t_drag.target != nullptr) {
            // The drag's own reference keeps the target alive even if its window is revoked before
            // the drag leaves.
            t_drag.target->methods->add_ref(t_drag.target);
            if (t_drag.target->methods->drag_enter(t_drag.target, t_drag.data, keys, t_drag.point, &effect) !=
                PLAT_S_OK)
                effect = PLAT_DROPEFFECT_NONE;
        }
    } else if (t_drag.target != nullptr) {
        if (t_drag.target->methods->drag_over(t_drag.target, keys, t_drag.point, &effect) != PLAT_S_OK)
            effect = PLAT_DROPEFFECT_NONE;
    }
    // A window that just takes files has no methods to ask, so the answer depends on whether the
    // source offers any.
    if (window != nullptr && t_drag.target == nullptr)
        effect = offers_files(t_drag.data) ? PLAT_DROPEFFECT_COPY : PLAT_DROPEFFECT_NONE;
    if (window == nullptr)
        effect = PLAT_DROPEFFECT_NONE;
    // An effect the source didn't offer is masked out, so a target answering move to an offer of
    // copy and link ends up refusing.
    t_drag.effect = effect & t_drag.offered;
    // Bit 1: send a position for every move (no rectangle to keep quiet in).
    send_to_source(display, atoms.status, (t_drag.effect != 0 ? 1 : 0) | 2, action_of(atoms, t_drag.effect));
}

void on_drop(Display* display, const XClientMessageEvent& message)
{
    if (t_drag.data == nullptr || static_cast<::Window>(message.data.l[0]) != t_drag.source)
        return;
    const XdndAtoms& atoms = xdnd_atoms(display);
    t_drag.data->time = static_cast<unsigned long>(message.data.l[2]);
    uint32_t effect = PLAT_DROPEFFECT_NONE;
    // A drop counts only if the last position was accepted. Otherwise the effect stays none and
    // the source is told so below.
    if (t_drag.window != nullptr && t_drag.effect != PLAT_DROPEFFECT_NONE) {
        if (t_drag.target != nullptr) {
            effect = t_drag.offered;
            if (t_drag.target->methods->drop(t_drag.target, t_drag.data, key_state(display), t_drag.point,
                                             &effect) != PLAT_S_OK)
                effect = PLAT_DROPEFFECT_NONE;
            effect &= t_drag.offered;
            // Drop ends the target's part: no DragLeave follows.
            t_drag.target->methods->release(t_drag.target);
            // Cleared so that end_drag, through leave_window, neither calls drag_leave nor
            // releases the reference again.
            t_drag.target = nullptr;
        } else {
            PlatStgMedium medium{};
            if (plat_data_object_get_data(t_drag.data, PLAT_CF_HDROP, &medium) == PLAT_S_OK) {
                // A successful post hands the block to the receiving window, which frees it with
                // plat_drag_finish. If the post fails nobody else will, so it is released here.
                if (plat_post_message_w(t_drag.window, PLAT_WM_DROPFILES,
                                        reinterpret_cast<PlatWparam>(medium.hglobal), 0) != 0)
                    effect = PLAT_DROPEFFECT_COPY;
                else
                    plat_release_stg_medium(&medium);
            }
        }
    }
    // Sent after the data has been read, since a source may let go of it once it hears
    // XdndFinished. A refused drop is answered too, with flag 0, so the source doesn't wait.
    send_to_source(display, atoms.finished, effect != 0 ? 1 : 0, action_of(atoms, effect));
    end_drag();
}

} // namespace

// Returns 1 when the event was an XDND message and has been dealt with, and 0 to leave it to other
// handlers.
int plat_dnd_handle_x_event(PlatThreadQueue* queue, XEvent* event)
{
    // XDND messages have format 32, and the handlers read the data as longs on the strength of
    // this test.
    if (event->type != ClientMessage || event->xclient.format != 32)
        return 0;
    Display* display = queue->display;
    const XdndAtoms& atoms = xdnd_atoms(display);
    const XClientMessageEvent& message = event->xclient;
    if (message.message_type == atoms.enter) {
        // An enter for a window the queue doesn't know starts no drag, yet still counts as
        // handled.
        if (PlatWindow* top = plat_window_from_xid(queue, message.window))
            on_enter(display, message, top);
    } else if (message.message_type == atoms.position) {
        on_position(display, message);
    } else if (message.message_type == atoms.leave) {
        // A late leave from an earlier source must not end the drag of the current one.
        if (t_drag.data != nullptr && static_cast<::Window>(message.data.l[0]) == t_drag.source)
            end_drag();
    } else if (message.message_type == atoms.drop) {
        on_drop(display, message);
    } else {
        return 0;
    }
    return 1;
}
