// The seam between the key path and the input method's text lookup: the
// key path reads an input method's text through this slot, which holds
// Xutf8LookupString unless a test stands in for an input method server
// (committed texts of any length) in its place. Thread-safe.
#pragma once

#include <X11/Xlib.h>

// Xutf8LookupString's contract: the text's length in bytes, with
// XBufferOverflow in *status (and nothing stored) when bytes cannot hold it.
using PlatImLookupFn = int(XIC ic, XKeyPressedEvent* event, char* buffer, int bytes, KeySym* keysym, Status* status);

// Puts lookup in the slot (null: Xutf8LookupString again); the previous one.
PlatImLookupFn* plat_x_set_im_lookup(PlatImLookupFn* lookup);
