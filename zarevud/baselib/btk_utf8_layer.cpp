// The UTF-8 layer's part of the override record: the wrappers of the narrow
// C runtime and Win32 entries and the character entries built with them.
#include "zarevud/baselib/btk_i18n_module.h"

#include "zarevud/baselib/btk_utf8_crt.h"
#include "zarevud/baselib/btk_utf8_win32.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls_native.h"

// Points slots of a call record at the UTF-8 implementations, one btk_call_record_set for each
// slot, so that code calling through the record works with UTF-8 where the native narrow calls use
// the code page. The slot is a template argument and the function a plain one, so the pairing on
// each line is what has to be kept right. Three groups follow one another: text conversion and
// comparison, C runtime file and process calls, and Win32 calls. Slots not named here are left
// alone, and the registry wrappers are not among those set.
void btk_utf8_layer_fill(btk_call_record* record)
{
    btk_call_record_set<BTK_CALL_btowc>(record, btk_utf8_btowc);
    btk_call_record_set<BTK_CALL_wctob>(record, btk_utf8_wctob);
    // Set along with strcoll and _strncoll below, so that wide and narrow texts are both ordered
    // by this layer.
    btk_call_record_set<BTK_CALL_wcscoll>(record, btk_utf8_wcscoll);
    // The restartable conversions belong together: an mbstate_t can hold the first bytes of a
    // character, and a state begun by one of them may be finished by another. Replacing only some
    // would hand a half-read UTF-8 character to a converter for a different encoding.
    btk_call_record_set<BTK_CALL_mbrlen>(record, btk_utf8_mbrlen);
    btk_call_record_set<BTK_CALL_mbrtowc>(record, btk_utf8_mbrtowc);
    btk_call_record_set<BTK_CALL_wcrtomb>(record, btk_utf8_wcrtomb);
    btk_call_record_set<BTK_CALL_wcsrtombs>(record, btk_utf8_wcsrtombs);
    btk_call_record_set<BTK_CALL_mbsrtowcs>(record, btk_utf8_mbsrtowcs);
    btk_call_record_set<BTK_CALL_strcoll>(record, btk_utf8_strcoll);
    btk_call_record_set<BTK_CALL__strncoll>(record, btk_utf8_strncoll);
    btk_call_record_set<BTK_CALL__mbslwr>(record, btk_utf8_mbslwr);
    btk_call_record_set<BTK_CALL__mbsupr>(record, btk_utf8_mbsupr);
    btk_call_record_set<BTK_CALL__mbsnbcnt>(record, btk_utf8_mbsnbcnt);
    btk_call_record_set<BTK_CALL__mbsnccnt>(record, btk_utf8_mbsnccnt);
    btk_call_record_set<BTK_CALL_strftime>(record, btk_utf8_strftime);

    btk_call_record_set<BTK_CALL_tmpnam>(record, btk_utf8_tmpnam);
    btk_call_record_set<BTK_CALL__tempnam>(record, btk_utf8_tempnam);
    // Template names are changed in place byte by byte: no conversion.
    btk_call_record_set<BTK_CALL__mktemp>(record, btk_mktemp_default);
    // The four exec and four spawn forms differ in whether they search PATH (p) and whether they
    // take an environment (e). Each slot needs the wrapper with the same letters, since the e
    // forms have one parameter more.
    btk_call_record_set<BTK_CALL__execv>(record, btk_utf8_execv);
    btk_call_record_set<BTK_CALL__execvp>(record, btk_utf8_execvp);
    btk_call_record_set<BTK_CALL__execve>(record, btk_utf8_execve);
    btk_call_record_set<BTK_CALL__execvpe>(record, btk_utf8_execvpe);
    btk_call_record_set<BTK_CALL__spawnv>(record, btk_utf8_spawnv);
    btk_call_record_set<BTK_CALL__spawnvp>(record, btk_utf8_spawnvp);
    btk_call_record_set<BTK_CALL__spawnve>(record, btk_utf8_spawnve);
    btk_call_record_set<BTK_CALL__spawnvpe>(record, btk_utf8_spawnvpe);
    btk_call_record_set<BTK_CALL__getdcwd>(record, btk_utf8_getdcwd);
    btk_call_record_set<BTK_CALL__sopen>(record, btk_utf8_sopen);
    btk_call_record_set<BTK_CALL__mkdir>(record, btk_utf8_mkdir);
    // A search starts in a findfirst call and goes on in the findnext call of the same width. Both
    // are replaced, or the first name of a directory would arrive in one encoding and the later
    // names in another.
    btk_call_record_set<BTK_CALL__findfirst>(record, btk_utf8_findfirst);
    btk_call_record_set<BTK_CALL__findfirst64>(record, btk_utf8_findfirst64);
    // Slots ending in _2 share the function of the slot without the suffix; a new implementation
    // has to go into both.
    btk_call_record_set<BTK_CALL__findfirst64_2>(record, btk_utf8_findfirst64);
    btk_call_record_set<BTK_CALL__findnext>(record, btk_utf8_findnext);
    btk_call_record_set<BTK_CALL__findnext64>(record, btk_utf8_findnext64);
    btk_call_record_set<BTK_CALL__findnext64_2>(record, btk_utf8_findnext64);
    btk_call_record_set<BTK_CALL__stat64>(record, btk_utf8_stat64);
    btk_call_record_set<BTK_CALL__stat64_2>(record, btk_utf8_stat64);
    btk_call_record_set<BTK_CALL__utime64>(record, btk_utf8_utime64);
    btk_call_record_set<BTK_CALL__utime64_2>(record, btk_utf8_utime64);
    btk_call_record_set<BTK_CALL__creat>(record, btk_utf8_creat);
    btk_call_record_set<BTK_CALL__chmod>(record, btk_utf8_chmod);
    btk_call_record_set<BTK_CALL__access>(record, btk_utf8_access);
    btk_call_record_set<BTK_CALL__rmdir>(record, btk_utf8_rmdir);
    btk_call_record_set<BTK_CALL__chdir>(record, btk_utf8_chdir);
    btk_call_record_set<BTK_CALL__getcwd>(record, btk_utf8_getcwd);
    btk_call_record_set<BTK_CALL__open>(record, btk_utf8_open);
    btk_call_record_set<BTK_CALL__unlink>(record, btk_utf8_unlink);
    btk_call_record_set<BTK_CALL_remove>(record, btk_utf8_remove);
    btk_call_record_set<BTK_CALL_rename>(record, btk_utf8_rename);
    btk_call_record_set<BTK_CALL_system>(record, btk_utf8_system);
    btk_call_record_set<BTK_CALL__stat>(record, btk_utf8_stat);
    // The calls that open a stream and those that close one, _pclose and fclose, are replaced in
    // the same pass, so a stream opened through the record is also closed through this layer.
    btk_call_record_set<BTK_CALL_fopen>(record, btk_utf8_fopen);
    btk_call_record_set<BTK_CALL_freopen>(record, btk_utf8_freopen);
    btk_call_record_set<BTK_CALL__fdopen>(record, btk_utf8_fdopen);
    btk_call_record_set<BTK_CALL__popen>(record, btk_utf8_popen);
    btk_call_record_set<BTK_CALL__pclose>(record, btk_utf8_pclose);
    btk_call_record_set<BTK_CALL_fclose>(record, btk_utf8_fclose);
    btk_call_record_set<BTK_CALL_tmpfile>(record, btk_utf8_tmpfile);
    // The wide opening calls have no narrow path to convert, yet they are set too, so that wide
    // and narrow opens both pass through this layer.
    btk_call_record_set<BTK_CALL__wfopen>(record, btk_utf8_wfopen);
    btk_call_record_set<BTK_CALL__fsopen>(record, btk_utf8_fsopen);
    btk_call_record_set<BTK_CALL__wfsopen>(record, btk_utf8_wfsopen);
    btk_call_record_set<BTK_CALL__wfreopen>(record, btk_utf8_wfreopen);
    btk_call_record_set<BTK_CALL__wfdopen>(record, btk_utf8_wfdopen);
    btk_call_record_set<BTK_CALL__wpopen>(record, btk_utf8_wpopen);

    // These wrappers convert their text arguments to UTF-16, call the wide Win32 function and,
    // where text comes back, convert it to UTF-8 within the caller's buffer.
    btk_call_record_set<BTK_CALL_CopyFileA>(record, btk_utf8_CopyFileA);
    btk_call_record_set<BTK_CALL_CopyFileExA>(record, btk_utf8_CopyFileExA);
    btk_call_record_set<BTK_CALL_CreateDirectoryA>(record, btk_utf8_CreateDirectoryA);
    btk_call_record_set<BTK_CALL_CreateDirectoryExA>(record, btk_utf8_CreateDirectoryExA);
    btk_call_record_set<BTK_CALL_CreateFileA>(record, btk_utf8_CreateFileA);
    btk_call_record_set<BTK_CALL_CreateProcessA>(record, btk_utf8_CreateProcessA);
    btk_call_record_set<BTK_CALL_DeleteFileA>(record, btk_utf8_DeleteFileA);
    btk_call_record_set<BTK_CALL_ExpandEnvironmentStringsA>(record, btk_utf8_ExpandEnvironmentStringsA);
    // The search handle is the one the platform gave, so closing it needs no wrapper and no entry
    // here.
    btk_call_record_set<BTK_CALL_FindFirstFileA>(record, btk_utf8_FindFirstFileA);
    btk_call_record_set<BTK_CALL_FindNextFileA>(record, btk_utf8_FindNextFileA);
    btk_call_record_set<BTK_CALL_GetComputerNameA>(record, btk_utf8_GetComputerNameA);
    btk_call_record_set<BTK_CALL_GetCurrentDirectoryA>(record, btk_utf8_GetCurrentDirectoryA);
    btk_call_record_set<BTK_CALL_GetFileAttributesA>(record, btk_utf8_GetFileAttributesA);
    btk_call_record_set<BTK_CALL_MoveFileA>(record, btk_utf8_MoveFileA);
    btk_call_record_set<BTK_CALL_MoveFileExA>(record, btk_utf8_MoveFileExA);
    btk_call_record_set<BTK_CALL_RemoveDirectoryA>(record, btk_utf8_RemoveDirectoryA);
    btk_call_record_set<BTK_CALL_SetCurrentDirectoryA>(record, btk_utf8_SetCurrentDirectoryA);
    btk_call_record_set<BTK_CALL_SetFileAttributesA>(record, btk_utf8_SetFileAttributesA);
    btk_call_record_set<BTK_CALL_SetVolumeLabelA>(record, btk_utf8_SetVolumeLabelA);
    btk_call_record_set<BTK_CALL_GetFullPathNameA>(record, btk_utf8_GetFullPathNameA);
    btk_call_record_set<BTK_CALL_GetTempFileNameA>(record, btk_utf8_GetTempFileNameA);
}
