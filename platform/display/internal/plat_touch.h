// Touch and gestures from the X server's input extension (XInput 2: touch
// from 2.2, touchpad gestures from 2.4) turned into the messages a Windows
// program reads: the touch that drives the pointer as left-button pointer
// messages carrying the touch signature, a pinch as a zoom gesture and a
// swipe as a pan gesture. Per thread (one X connection each); only the
// display library's own files and its tests include this.
#pragma once

#include "platform/display/internal/plat_display_internal.h"

#include <X11/extensions/XInput2.h>

// What GetMessageExtraInfo answers for a pointer message made from touch.
constexpr PlatLparam PLAT_TOUCH_SIGNATURE = 0xFF515780;
// The fingers' distance a pinch starts at: X reports only the pinch's
// scale, which multiplies it.
constexpr int32_t PLAT_PINCH_START_DISTANCE = 200;

// Asks the connection for XInput 2.4 (2.2 at least for touch); without
// the extension nothing is selected and no event is translated.
void plat_touch_open(PlatThreadQueue* queue);
// Selects touch and gesture events on the X window of the thread's
// connection, as far as the server offers them.
void plat_touch_select(PlatThreadQueue* queue, ::Window xid);
// Translates an XInput 2 event of the connection (a GenericEvent whose
// data is not fetched yet); 1 when it was one of the extension's.
int plat_touch_handle_x_event(PlatThreadQueue* queue, XEvent* event);
// Translates one XInput 2 event record (XI_TouchBegin, XI_TouchUpdate,
// XI_TouchEnd as an XIDeviceEvent; XI_GesturePinch* and XI_GestureSwipe*
// as their own records) into queued messages; the X window in the record
// names the target. Also the entry the tests feed synthetic records to.
void plat_touch_translate(PlatThreadQueue* queue, const XIEvent* event);
