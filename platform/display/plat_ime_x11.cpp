// Input contexts and on-the-spot composition over XIM. An input method
// that offers preedit callbacks hands its composition to a program that
// asks for it, which shows it in the text being edited; the callbacks keep it per
// top-level and tell the focus window as the composition messages a
// Windows input method sends, in the order of the key input around them.
// One that offers only a spot draws the composition itself there.
#include "platform/display/internal/plat_ime_x11.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "platform/display/internal/plat_display_internal.h"
#include "platform/display/plat_input.h"

namespace {

// plat_x_query_im_styles compares these styles for equality, so a method that offers the preedit
// part only with another status part does not count as offering it.
constexpr XIMStyle ON_THE_SPOT = XIMPreeditCallbacks | XIMStatusNothing;
constexpr XIMStyle OVER_THE_SPOT = XIMPreeditPosition | XIMStatusNothing;
constexpr XIMStyle NO_COMPOSITION = XIMPreeditNothing | XIMStatusNothing;

// The client data is a window handle, looked up again at each callback. Null stands for a handle
// with no window, or a window with no composition yet, and every preedit callback then leaves
// without posting.
PlatWindow* top_level_of(XPointer client_data)
{
    PlatWindow* window = plat_window_from_handle(reinterpret_cast<PlatHwnd>(client_data));
    return window && window->composition ? window : nullptr;
}

// The window the composition goes to: the focus window when it lies in the
// top-level, else the top-level.
PlatHwnd composition_target(PlatWindow* root)
{
    PlatWindow* focus = plat_window_from_handle(root->queue->focus);
    return focus && plat_root_window(focus) == root ? focus->handle : root->handle;
}

// Posted composition messages carry the serial of their state in the high
// half of wParam until they are taken; a queue nobody reads keeps this many.
constexpr size_t POSTED_STATES_KEPT = 256;
constexpr int SERIAL_SHIFT = 32;

// The kinds of message whose wParam carries a serial. plat_x_read_composition_message leaves the
// wParam of all others alone.
bool is_composition_message(uint32_t message)
{
    return message == PLAT_WM_IME_STARTCOMPOSITION || message == PLAT_WM_IME_COMPOSITION ||
           message == PLAT_WM_IME_ENDCOMPOSITION;
}

void post_composition(PlatWindow* root, PlatHwnd target, uint32_t message, PlatWparam wparam, PlatLparam lparam,
                      uint32_t time, PlatPoint pt)
{
    PlatComposition& composition = *root->composition;
    const uint32_t serial = composition.next_serial++;
    // The wrap skips 0, which plat_x_read_composition_message takes as a message with no state.
    if (composition.next_serial == 0)
        composition.next_serial = 1;
    composition.posted.emplace_back(serial, composition.now);
    if (composition.posted.size() > POSTED_STATES_KEPT)
        composition.posted.pop_front();
    // A wParam of 0x3042 with serial 7 goes out as 0x0000000700003042; the mask keeps the caller's
    // high bits from mixing with the serial.
    const PlatWparam tagged = (wparam & 0xFFFFFFFFu) | (static_cast<PlatWparam>(serial) << SERIAL_SHIFT);
    plat_queue_post_input(root->queue, PlatMsg{target, message, tagged, lparam, time, pt});
}

// For changes that come from the preedit callbacks, which bring no event time or position: the
// current tick and the queue's pointer stand in. A commit passes its own.
void post_composition(PlatWindow* root, PlatHwnd target, uint32_t message, PlatWparam wparam, PlatLparam lparam)
{
    post_composition(root, target, message, wparam, lparam, plat_get_tick_count(), root->queue->pointer);
}

// The text of a preedit change in the locale's encoding or as wide
// characters, as code points.
std::u32string text_of(const XIMText* text)
{
    std::u32string out;
    if (!text || text->length == 0)
        return out;
    if (text->encoding_is_wchar) {
        // The text ends at its stated length or at a zero character, whichever comes first.
        if (text->string.wide_char)
            for (unsigned short i = 0; i < text->length && text->string.wide_char[i]; ++i)
                out.push_back(static_cast<char32_t>(text->string.wide_char[i]));
        return out;
    }
    const char* bytes = text->string.multi_byte;
    if (!bytes)
        return out;
    // The conversion state is kept across the loop, since in a stateful encoding a shift affects
    // the characters after it.
    std::mbstate_t state{};
    size_t left = std::strlen(bytes);
    while (left > 0) {
        wchar_t c = 0;
        const size_t used = std::mbrtowc(&c, bytes, left, &state);
        // A NUL, an invalid sequence or one cut short ends the conversion; the characters read
        // before it are kept.
        if (used == 0 || used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2))
            break;
        out.push_back(static_cast<char32_t>(c));
        bytes += used;
        left -= used;
    }
    return out;
}

std::u16string utf16_of(const std::u32string& text, size_t count)
{
    std::u16string out;
    for (size_t i = 0; i < count && i < text.size(); ++i) {
        const char32_t c = text[i];
        // Characters past U+FFFF become a surrogate pair: U+20000 less 0x10000 is 0x10000, whose
        // upper bits give 0xD840 and lower ten bits 0xDC00.
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// Turns a position in code points, as XIM counts, into UTF-16 units, as the program counts. With
// U+20000 followed by "a", position 1 becomes 2. Negative positions give 0, and those past the end
// give the full length.
int32_t units_before(const std::u32string& text, int32_t characters)
{
    return static_cast<int32_t>(utf16_of(text, static_cast<size_t>(std::max(characters, 0))).size());
}

int preedit_start(XIC, XPointer client_data, XPointer)
{
    PlatWindow* root = top_level_of(client_data);
    if (!root)
        return -1;
    // A fresh state drops the text, caret and result of the composition before, and must be set
    // before the post, which copies it.
    root->composition->now = PlatCompositionState{};
    root->composition->active = true;
    post_composition(root, composition_target(root), PLAT_WM_IME_STARTCOMPOSITION, 0, 0);
    return -1;  // no limit on the composition's length
}

void preedit_done(XIC, XPointer client_data, XPointer)
{
    PlatWindow* root = top_level_of(client_data);
    if (!root)
        return;
    // The text is emptied before the post, so a program that asks for the composition string at
    // the end message gets none.
    root->composition->active = false;
    root->composition->now.text.clear();
    root->composition->now.caret = 0;
    post_composition(root, composition_target(root), PLAT_WM_IME_ENDCOMPOSITION, 0, 0);
}

// Applies one edit to the kept text: chg_length characters from chg_first give way to the new
// text, and a null text only deletes. With "abc", first 1, length 1 and new text "XY", the result
// is "aXYc" and the delta start is 1.
void preedit_draw(XIC, XPointer client_data, XPointer call_data)
{
    PlatWindow* root = top_level_of(client_data);
    const auto* draw = reinterpret_cast<const XIMPreeditDrawCallbackStruct*>(call_data);
    if (!root || !draw)
        return;
    PlatCompositionState& composition = root->composition->now;
    const size_t size = composition.text.size();
    // Both values are held within the text kept here: replace throws for a start past the end, and
    // size - first would wrap below zero.
    const size_t first = std::min(static_cast<size_t>(std::max(draw->chg_first, 0)), size);
    const size_t length = std::min(static_cast<size_t>(std::max(draw->chg_length, 0)), size - first);
    composition.text.replace(first, length, text_of(draw->text));
    composition.caret = std::clamp(draw->caret, 0, static_cast<int32_t>(composition.text.size()));
    composition.delta = static_cast<int32_t>(first);
    uint32_t parts = PLAT_GCS_COMPSTR | PLAT_GCS_CURSORPOS | PLAT_GCS_DELTASTART;
    // A composition of one character before the caret is the character the
    // program shows inserted and selected (as a Korean input method's is).
    const std::u16string shown = utf16_of(composition.text, composition.text.size());
    if (composition.text.size() == 1 && composition.caret == 1)
        parts |= PLAT_CS_INSERTCHAR | PLAT_CS_NOMOVECARET;
    // wParam is a single UTF-16 unit, so a character past U+FFFF gives its high surrogate here;
    // the whole text is read through plat_x_composition_string. An emptied composition sends 0.
    const PlatWparam first_unit = shown.empty() ? 0 : shown[0];
    post_composition(root, composition_target(root), PLAT_WM_IME_COMPOSITION, first_unit, parts);
}

void preedit_caret(XIC, XPointer client_data, XPointer call_data)
{
    PlatWindow* root = top_level_of(client_data);
    auto* caret = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(call_data);
    if (!root || !caret)
        return;
    PlatCompositionState& composition = root->composition->now;
    const auto size = static_cast<int32_t>(composition.text.size());
    switch (caret->direction) {
    case XIMForwardChar: composition.caret = std::min(composition.caret + 1, size); break;
    case XIMBackwardChar: composition.caret = std::max(composition.caret - 1, 0); break;
    case XIMLineStart: composition.caret = 0; break;
    case XIMLineEnd: composition.caret = size; break;
    case XIMAbsolutePosition: composition.caret = std::clamp(caret->position, 0, size); break;
    default: break;  // word and line moves: the caret stays
    }
    // The XIM caret callback hands the resulting position back to the input method through this
    // field, also when the caret did not move.
    caret->position = composition.caret;
    post_composition(root, composition_target(root), PLAT_WM_IME_COMPOSITION, 0, PLAT_GCS_CURSORPOS);
}

// An input context composing over the spot of a top-level's caret, or null
// when the input method cannot or the context is refused. Such a context
// needs a font set for the composition; any core font serves, the input
// method drawing in its own.
XIC over_the_spot_context(PlatThreadQueue* queue, ::Window xid)
{
    if (!queue->im_over_the_spot)
        return nullptr;
    // The font set is made once and kept on the queue for its later contexts.
    if (!queue->im_font_set) {
        char** missing = nullptr;
        int missing_count = 0;
        char* fallback = nullptr;
        queue->im_font_set = XCreateFontSet(queue->display, "-*-*-medium-r-normal--*-*-*-*-*-*-*-*,*", &missing,
                                            &missing_count, &fallback);
        // The list of missing charsets is the caller's to free, even on success; the fallback
        // string belongs to the font set and must not be freed.
        if (missing)
            XFreeStringList(missing);
        if (!queue->im_font_set) {
            // Clearing the flag spares later windows the same failed attempt; they go straight to
            // a context without composition.
            queue->im_over_the_spot = false;
            return nullptr;
        }
    }
    XPoint spot{0, 0};
    // The nested list holds the address of spot, not its value, so spot has to live until
    // XCreateIC returns.
    XVaNestedList preedit = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, queue->im_font_set, nullptr);
    XIC ic = XCreateIC(queue->im, XNInputStyle, OVER_THE_SPOT, XNClientWindow, xid, XNFocusWindow, xid,
                       XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    return ic;
}

// Xlib calls each preedit callback with the arguments of its kind through
// the one XIMProc type; the start callback answers the length limit.
template <typename Fn>
XIMProc as_im_proc(Fn* callback)
{
    // The return type and arguments differ from those of XIMProc, so the cast goes through the
    // plain void (*)() function type.
    return reinterpret_cast<XIMProc>(reinterpret_cast<void (*)()>(callback));
}

// Gives null unless the input method offers the style and the thread has asked for it; the caller
// then tries the next style.
XIC on_the_spot_context(PlatWindow* window)
{
    if (!window->queue->im_on_the_spot || !window->queue->im_wants_on_the_spot)
        return nullptr;
    const auto data = reinterpret_cast<XPointer>(window->handle);
    // These four structures are passed by address in the nested list and must outlive the
    // XCreateIC call.
    XIMCallback start{data, as_im_proc(preedit_start)};
    XIMCallback done{data, as_im_proc(preedit_done)};
    XIMCallback draw{data, as_im_proc(preedit_draw)};
    XIMCallback caret{data, as_im_proc(preedit_caret)};
    XVaNestedList preedit = XVaCreateNestedList(0, XNPreeditStartCallback, &start, XNPreeditDoneCallback, &done,
                                                XNPreeditDrawCallback, &draw, XNPreeditCaretCallback, &caret, nullptr);
    XIC ic = XCreateIC(window->queue->im, XNInputStyle, ON_THE_SPOT, XNClientWindow, window->xid, XNFocusWindow,
                       window->xid, XNPreeditAttributes, preedit, nullptr);
    XFree(preedit);
    return ic;
}

} // namespace

// Applies to the calling thread's queue and only to contexts made afterwards, as the wish is read
// when a context is created.
void plat_imm_set_style(PlatImeStyle style)
{
    plat_queue_current()->im_wants_on_the_spot = style == PlatImeStyle::IN_WINDOW;
}

void plat_x_query_im_styles(PlatThreadQueue* queue)
{
    XIMStyles* styles = nullptr;
    // XGetIMValues returns null on success, else the name of the value it could not get. On
    // failure the queue's style flags stay as they were.
    if (!queue->im || XGetIMValues(queue->im, XNQueryInputStyle, &styles, nullptr) || !styles)
        return;
    for (unsigned short i = 0; i < styles->count_styles; ++i) {
        if (styles->supported_styles[i] == ON_THE_SPOT)
            queue->im_on_the_spot = true;
        if (styles->supported_styles[i] == OVER_THE_SPOT)
            queue->im_over_the_spot = true;
    }
    XFree(styles);
}

// Tries on-the-spot, then over-the-spot, then no composition display. plat_x_query_im_styles must
// have run on the queue before, or the first two are passed over. The result can still be null
// when the last XCreateIC is refused.
XIC plat_x_create_input_context(PlatWindow* window)
{
    // Created before the context because top_level_of turns away windows without one. An existing
    // one is kept, so messages still queued find their states when a context is made again.
    if (!window->composition)
        window->composition = std::make_unique<PlatComposition>();
    XIC ic = on_the_spot_context(window);
    window->xic_on_the_spot = ic != nullptr;
    if (!ic) {
        ic = over_the_spot_context(window->queue, window->xid);
        window->xic_spot = ic != nullptr;
    }
    if (!ic)
        ic = XCreateIC(window->queue->im, XNInputStyle, NO_COMPOSITION, XNClientWindow, window->xid, XNFocusWindow,
                       window->xid, nullptr);
    return ic;
}

// Posts committed text as a composition result, with the caller's target, time and position. False
// means nothing was posted, as the window does not compose on the spot.
bool plat_x_commit_composition(PlatWindow* root, PlatHwnd target, const std::u16string& text, uint32_t time,
                               PlatPoint pt)
{
    if (!root || !root->xic_on_the_spot || !root->composition)
        return false;
    std::u32string result;
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < text.size()) {
            // Joins a surrogate pair into one code point: 0xD840 and 0xDC00 give 0x10000 + (0x40
            // << 10) + 0 = 0x20000.
            result.push_back(0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            result.push_back(unit);
        }
    }
    root->composition->now.result = result;
    post_composition(root, target, PLAT_WM_IME_COMPOSITION, static_cast<PlatWparam>(text.empty() ? 0 : text[0]),
                     PLAT_GCS_RESULTSTR, time, pt);
    // The result belongs to the posted copy alone; left here, it would turn up again in the states
    // of later messages.
    root->composition->now.result.clear();
    return true;
}

// Restores the wParam the program should see, for a peek as well as a removal. Only a removal
// changes which state plat_x_composition_string reads.
void plat_x_read_composition_message(PlatMsg* msg, bool removed)
{
    if (!is_composition_message(msg->message))
        return;
    const auto serial = static_cast<uint32_t>(msg->wparam >> SERIAL_SHIFT);
    msg->wparam &= 0xFFFFFFFFu;
    if (!removed)
        return;
    // States are kept on the top-level, while the message may be addressed to a focus window
    // inside it.
    PlatWindow* root = plat_root_window(plat_window_from_handle(msg->hwnd));
    if (serial == 0 || !root || !root->composition)
        return;
    PlatComposition& composition = *root->composition;
    // States queued ahead of the wanted one are dropped with it: with 5, 6 and 7 waiting, taking
    // message 6 discards 5, makes 6 the taken state and leaves 7.
    while (!composition.posted.empty()) {
        const bool found = composition.posted.front().first == serial;
        if (found)
            composition.taken = std::move(composition.posted.front().second);
        composition.posted.pop_front();
        if (found)
            break;
    }
}

// Answers from the state of the message last taken, not from the input method's newest one.
// Positions come back in UTF-16 units but strings in bytes, and no terminating NUL is written or
// counted.
int32_t plat_x_composition_string(PlatWindow* root, uint32_t index, void* buffer, uint32_t size)
{
    if (!root || !root->xic_on_the_spot || !root->composition)
        return PLAT_IMM_ERROR_NODATA;
    const PlatCompositionState& composition = root->composition->taken;
    switch (index) {
    case PLAT_GCS_CURSORPOS:
        return units_before(composition.text, composition.caret);
    case PLAT_GCS_DELTASTART:
        return units_before(composition.text, composition.delta);
    case PLAT_GCS_COMPSTR:
    case PLAT_GCS_RESULTSTR: {
        const std::u32string& text = index == PLAT_GCS_COMPSTR ? composition.text : composition.result;
        const std::u16string units = utf16_of(text, text.size());
        const auto bytes = static_cast<uint32_t>(units.size() * sizeof(char16_t));
        // No buffer asks for the size; a short one takes what fits.
        if (!buffer || size == 0)
            return static_cast<int32_t>(bytes);
        // An odd size is rounded down so that no unit is cut: for three units, 6 bytes, a buffer
        // of 5 takes 4.
        const uint32_t copied = std::min(bytes, size - size % 2);
        std::memcpy(buffer, units.data(), copied);
        return static_cast<int32_t>(copied);
    }
    default:
        return PLAT_IMM_ERROR_NODATA;
    }
}

// Posts the result of the last taken state as character messages, one for each UTF-16 unit, so a
// character past U+FFFF arrives as two. Call it while the message that lparam came from is still
// the last one taken; without the result flag nothing is typed.
void plat_x_type_composition_result(PlatHwnd hwnd, PlatLparam lparam)
{
    PlatWindow* window = plat_window_from_handle(hwnd);
    if (!window || !(static_cast<uint32_t>(lparam) & PLAT_GCS_RESULTSTR))
        return;
    PlatWindow* root = plat_root_window(window);
    if (!root->composition)
        return;
    const std::u32string& result = root->composition->taken.result;
    const std::u16string units = utf16_of(result, result.size());
    PlatThreadQueue* queue = window->queue;
    for (char16_t unit : units)
        plat_queue_post_input(queue, PlatMsg{hwnd, PLAT_WM_CHAR, unit, 1, plat_get_tick_count(), queue->pointer});
}
