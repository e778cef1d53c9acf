// Drops from other programs in the shape of the Windows drop calls, over
// the XDND protocol (version 5): a window registers a drop target (a table
// of the IDropTarget methods) or asks for dropped files (WM_DROPFILES);
// the layer marks its top-level XdndAware, answers the other program's
// XdndEnter, XdndPosition, XdndLeave and XdndDrop on the thread that owns
// the window, and offers the dragged data as a data object whose formats
// come in the order the other program offered its types. Main thread (the
// window's) only.
//
// Types and formats: text/uri-list is CF_HDROP, made of its file: URIs
// alone (paths decoded); a list without one offers its first URI as
// "UniformResourceLocatorW". UTF8_STRING and text/plain;charset=utf-8 are
// CF_UNICODETEXT (CR LF line ends), text/plain and STRING CF_TEXT, and
// image/png stands for CF_BITMAP: its medium holds the PNG file's bytes.
// XDND lets the target choose the action, so every drop offers copy as
// well as the action the other program asked for; a move is answered as a
// copy.
#pragma once

#include "platform/display/plat_wintypes.h"
#include "platform/plat_global.h"

#include <cstdint>

// Results.
constexpr int32_t PLAT_S_OK = 0;
constexpr int32_t PLAT_E_NOINTERFACE = static_cast<int32_t>(0x80004002);
constexpr int32_t PLAT_E_INVALIDARG = static_cast<int32_t>(0x80070057);
constexpr int32_t PLAT_DV_E_FORMATETC = static_cast<int32_t>(0x80040064);
constexpr int32_t PLAT_DRAGDROP_E_NOTREGISTERED = static_cast<int32_t>(0x80040100);
constexpr int32_t PLAT_DRAGDROP_E_ALREADYREGISTERED = static_cast<int32_t>(0x80040101);
constexpr int32_t PLAT_DRAGDROP_E_INVALIDHWND = static_cast<int32_t>(0x80040102);

// Drop effects.
constexpr uint32_t PLAT_DROPEFFECT_NONE = 0;
constexpr uint32_t PLAT_DROPEFFECT_COPY = 1;
constexpr uint32_t PLAT_DROPEFFECT_MOVE = 2;
constexpr uint32_t PLAT_DROPEFFECT_LINK = 4;

constexpr uint32_t PLAT_WM_DROPFILES = 0x0233;

// Storage media.
constexpr uint32_t PLAT_TYMED_HGLOBAL = 1;
constexpr uint32_t PLAT_TYMED_FILE = 2;
constexpr uint32_t PLAT_TYMED_GDI = 16;

// Interfaces a drop target is asked for.
enum : uint32_t {
    PLAT_IID_UNKNOWN = 0,
    PLAT_IID_DROP_TARGET = 1,
};

// A medium GetData fills: a block (TYMED_HGLOBAL) owned by the caller,
// freed with plat_release_stg_medium.
struct PlatStgMedium {
    uint32_t tymed;
    PlatHglobal hglobal;
};

// The data of a drag in progress, the layer's: valid from DragEnter until
// DragLeave or the end of Drop.
struct PlatDataObject;

// A drop target, the registering code's object: its first field is its
// method table (the IDropTarget layout). Points are screen coordinates;
// effect holds the effects the source offers on entry and gets the one the
// target would perform. Every method but add_ref and release answers
// PLAT_S_OK or a failure.
struct PlatDropTarget;
struct PlatDropTargetMethods {
    int32_t (*query_interface)(PlatDropTarget* self, uint32_t interface_id, void** object);
    uint32_t (*add_ref)(PlatDropTarget* self);
    uint32_t (*release)(PlatDropTarget* self);
    int32_t (*drag_enter)(PlatDropTarget* self, PlatDataObject* data, uint32_t key_state, PlatPoint point,
                          uint32_t* effect);
    int32_t (*drag_over)(PlatDropTarget* self, uint32_t key_state, PlatPoint point, uint32_t* effect);
    int32_t (*drag_leave)(PlatDropTarget* self);
    int32_t (*drop)(PlatDropTarget* self, PlatDataObject* data, uint32_t key_state, PlatPoint point,
                    uint32_t* effect);
};
struct PlatDropTarget {
    const PlatDropTargetMethods* methods;
};

// RegisterDragDrop: the target receives the drags over the window (and its
// children without a target of their own) and gets a reference; the
// window gets the property "OleDropTargetInterface". PLAT_S_OK,
// DRAGDROP_E_INVALIDHWND, DRAGDROP_E_ALREADYREGISTERED or E_INVALIDARG.
int32_t plat_register_drag_drop(PlatHwnd hwnd, PlatDropTarget* target);
// RevokeDragDrop: the target's reference is released. PLAT_S_OK,
// DRAGDROP_E_INVALIDHWND or DRAGDROP_E_NOTREGISTERED.
int32_t plat_revoke_drag_drop(PlatHwnd hwnd);

// IDataObject's EnumFormatEtc and GetData: the formats offered, in order
// (at most capacity written; the count answered), and a format's data as a
// new block (PLAT_S_OK), or DV_E_FORMATETC for a format not offered or not
// delivered.
int32_t plat_data_object_formats(PlatDataObject* data, uint32_t* formats, int32_t capacity);
int32_t plat_data_object_get_data(PlatDataObject* data, uint32_t format, PlatStgMedium* medium);
// ReleaseStgMedium: frees the medium's block (null or twice is harmless).
void plat_release_stg_medium(PlatStgMedium* medium);

// Dropped files: a CF_HDROP block (DROPFILES and its wide names).
using PlatHdrop = PlatHglobal;
// DragAcceptFiles: with accept set, a drop of files on the window (and its
// children without a drop target) is posted to it as WM_DROPFILES with the
// HDROP as wparam, which the window frees with DragFinish.
void plat_drag_accept_files(PlatHwnd hwnd, int32_t accept);
// DragQueryFileW: index 0xFFFFFFFF gives the count; a null buffer the
// length of name index; else the name copied (cut to size - 1 units and
// terminated) and the units copied. 0 for a bad handle or index.
uint32_t plat_drag_query_file_w(PlatHdrop drop, uint32_t index, char16_t* buffer, uint32_t size);
// DragQueryPoint: the drop point in the window's client coordinates; 1
// when it lies in the client area.
int32_t plat_drag_query_point(PlatHdrop drop, PlatPoint* point);
// DragFinish: frees the handle.
void plat_drag_finish(PlatHdrop drop);
// A CF_HDROP block of UTF-8 names and a client point (null on failure).
[[nodiscard]] PlatHdrop plat_make_hdrop(const char* const* names, int32_t count, PlatPoint point, int32_t non_client);
