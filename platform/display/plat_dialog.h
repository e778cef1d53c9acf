// Dialog boxes made from in-memory templates, in the shape of the Windows
// dialog calls: the template (DLGTEMPLATE or DLGTEMPLATEEX with its items)
// is read in dialog units, which the dialog's font (or the system font)
// turns into pixels; the dialog window is of the dialog class "#32770"
// unless the template names another, and its procedure is the default
// dialog procedure, which asks the dialog procedure first. Everything runs
// on the calling thread, as for any window.
#pragma once

#include "platform/display/plat_wintypes.h"

#include <cstdint>

// Dialog styles the layer reads.
constexpr uint32_t PLAT_DS_ABSALIGN = 0x01;
constexpr uint32_t PLAT_DS_SYSMODAL = 0x02;
constexpr uint32_t PLAT_DS_SETFONT = 0x40;
constexpr uint32_t PLAT_DS_MODALFRAME = 0x80;
constexpr uint32_t PLAT_DS_NOIDLEMSG = 0x100;
constexpr uint32_t PLAT_DS_NOFAILCREATE = 0x10;
constexpr uint32_t PLAT_DS_CENTER = 0x0800;

// Window words of dialogs (GetWindowLongPtr indexes) and the extra bytes
// the dialog class reserves for them.
constexpr int32_t PLAT_DWLP_MSGRESULT = 0;
constexpr int32_t PLAT_DWLP_DLGPROC = 8;
constexpr int32_t PLAT_DWLP_USER = 16;
constexpr int32_t PLAT_DLGWINDOWEXTRA = 30;

constexpr uint32_t PLAT_WM_INITDIALOG = 0x0110;
constexpr uint32_t PLAT_IDCANCEL = 2;

// The dialog procedure: non-zero when it handled the message (the result
// then comes from DWLP_MSGRESULT, or is its answer for WM_INITDIALOG).
using PlatDlgProc = intptr_t (*)(PlatHwnd, uint32_t, PlatWparam, PlatLparam);

// CreateDialogIndirectParamW: makes the dialog and its controls, sends
// WM_SETFONT (with a font in the template) and WM_INITDIALOG (init in
// lParam), then shows it when the template's style has WS_VISIBLE. Null on
// failure: last error 87 for a template without a dialog, 1814 for a
// template that names a menu (no menu resources here), or the failure of a
// control's creation (unless DS_NOFAILCREATE).
PlatHwnd plat_create_dialog_indirect_param_w(PlatHinstance instance, const void* dialog_template, PlatHwnd owner,
                                             PlatDlgProc dialog_proc, PlatLparam init);
// DefDlgProcW: the dialog class's window procedure.
PlatLresult plat_def_dlg_proc_w(PlatHwnd hwnd, uint32_t message, PlatWparam wparam, PlatLparam lparam);
// GetDialogBaseUnits: the system font's average width (low word) and
// height (high word): 8 by 16, as on Windows 10.
[[nodiscard]] int32_t plat_get_dialog_base_units();
// MapDialogRect: dialog units of the dialog's font to pixels.
int32_t plat_map_dialog_rect(PlatHwnd dialog, PlatRect* rect);
