// What a program built on the toolkit includes: the start (ui_initialize),
// the public ui_ calls, the geometry records they pass, and the names of
// every attribute and operation (UI_<name>_Attr, UI_<name>_Op) with each
// operation's arguments. Main thread only, as the calls are.
#pragma once

#include "ui/database/ui_geometry.h"
#include "ui/loop/loop_api.h"
#include "ui/toolkit/ui_names.h"
#include "ui/toolkit/ui_toolkit.h"
