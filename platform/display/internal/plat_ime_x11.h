// Input contexts of top-levels and their compositions: the style each
// context composes in (on the spot, where the program shows the
// composition itself; over the spot, where the input method draws it at the
// caret; or none), and the on-the-spot composition kept per top-level and
// told to its focus window as the window system's composition messages.
// Runs on the thread of the top-level's queue.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include <X11/Xlib.h>

#include "platform/display/plat_message.h"

struct PlatThreadQueue;
struct PlatWindow;

// The composition of an on-the-spot context: its text, the caret in it,
// the first character its last change touched, and the text committed last.
struct PlatCompositionState {
    std::u32string text;
    int32_t caret = 0;
    int32_t delta = 0;
    std::u32string result;
};

// A top-level's composition as the input method's callbacks left it, and
// as each composition message saw it: the messages wait in the queue while
// the callbacks go on, so a message answers with the state it was posted
// with once it is taken.
struct PlatComposition {
    PlatCompositionState now;
    PlatCompositionState taken;  // the state of the composition message taken last
    std::deque<std::pair<uint32_t, PlatCompositionState>> posted;  // by serial, oldest first
    uint32_t next_serial = 1;
    bool active = false;  // between the input method's start and done
};

// The styles the queue's input method offers (on the spot, over the spot).
void plat_x_query_im_styles(PlatThreadQueue* queue);
// Makes the input context of a top-level's X window in the first style its
// input method offers: on the spot (when the thread asked for it), over
// the spot, none; null when the input method refuses every one.
XIC plat_x_create_input_context(PlatWindow* window);
// Committed text of an on-the-spot context: kept as the composition's
// result and told as WM_IME_COMPOSITION with GCS_RESULTSTR, whose default
// processing types it. False (nothing done) for another context.
bool plat_x_commit_composition(PlatWindow* root, PlatHwnd target, const std::u16string& text, uint32_t time,
                               PlatPoint pt);
// A composition message read from the queue loses its tag; when it leaves
// the queue, its state becomes the one the window's top-level answers with.
void plat_x_read_composition_message(PlatMsg* msg, bool removed);
// ImmGetCompositionStringW over a top-level's composition.
int32_t plat_x_composition_string(PlatWindow* root, uint32_t index, void* buffer, uint32_t size);
// The default processing of WM_IME_COMPOSITION: the result's characters
// become WM_CHAR messages of the window.
void plat_x_type_composition_result(PlatHwnd hwnd, PlatLparam lparam);
