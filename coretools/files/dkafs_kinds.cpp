// The two location kinds built on the local file system: DkaUNC for names
// under a server share (//server/share/dir/file, a server's share list,
// the network root "//"), which starts from the file system's whole row,
// and DkaStdio, which names the standard streams stdio://in, stdio://out
// and stdio://err and borrows the file system's stream methods. The host
// reaches no server shares: their names parse and compose, while their
// files and listings answer as missing ones do.
#include "coretools/files/dkafs.h"

#include "coretools/services/ct_wstr.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/internal/dka_internal.h"
#include "coretools/files/internal/dkafs_dir.h"
#include "coretools/files/dkafs_stream.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_stdstreams.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t FOLDER_ANSWER = 12;
constexpr int32_t OPEN_WRITE_ONLY = 1;

int32_t kind_length_of(const dka* object, int32_t component)
{
    return object->ranges[component].end - object->ranges[component].start;
}

const char16_t* kind_text_of(const dka* object, int32_t component)
{
    return object->name + object->ranges[component].start;
}


// ---- DkaUNC ------------------------------------------------------------------------------

int unc_claim(dka* object, void* name_arg, void*, void* consumed_arg)
{
    const auto* name = static_cast<const char16_t*>(name_arg);
    int32_t scratch = 0;
    auto* consumed = consumed_arg != nullptr ? static_cast<int32_t*>(consumed_arg) : &scratch;
    const auto separator = [](char16_t c) { return c == u'/' || c == u'\\'; };
    // The name must open with exactly two equal separators. "//srv" and a bare "//" pass, while
    // "///srv" and a mix of slash and backslash are refused.
    if (name == nullptr || !separator(name[0]) || !separator(name[1]) || name[0] != name[1] || separator(name[2]))
        return DKA_BAD_ARGUMENT;
    const int32_t length = dka_wide_length(name);
    if (length >= DKA_NAME_MAX)
        return DKA_BAD_ARGUMENT;
    char16_t text[DKA_NAME_MAX];
    // The loop runs through the terminator, so text is a complete string with forward slashes
    // only. The searches and length arithmetic below rely on that.
    for (int32_t i = 0; i <= length; ++i)
        text[i] = name[i] == u'\\' ? u'/' : name[i];
    *consumed = length;
    dka_set_location(object, nullptr, 0, nullptr, 0, nullptr, 0);
    // The search skips the two leading slashes. A name with nothing after the server, such as
    // "//srv" or "//srv/", goes whole into DKA_LOC1 and leaves the share empty.
    const char16_t* s = ct_wcschr(text + 2, u'/');
    if (s == nullptr || s[1] == 0) {
        dka_set_component(object, DKA_LOC1, text, length);
        return DKA_OK;
    }
    const char16_t* next = ct_wcschr(s + 1, u'/');
    // For "//srv/pub/a", s is at 5 and next at 9, so the share length is 9 - 5 - 1 = 3. Without a
    // further slash the end of the text takes the place of next.
    const int32_t share_length = static_cast<int32_t>((next != nullptr ? next : text + length) - s - 1);
    if (share_length == 2 && s[2] == u'$' && ((s[1] >= u'a' && s[1] <= u'z') || (s[1] >= u'A' && s[1] <= u'Z')))
        return DKA_BAD_ARGUMENT; // a drive's administrative share: the file system's own form
    // The server is stored without a trailing slash and the share keeps its leading one ("//srv"
    // and "/pub"), so joining the components in order gives the name back.
    dka_set_component(object, DKA_LOC1, text, static_cast<int32_t>(s - text));
    if (next == nullptr) {
        dka_set_component(object, DKA_LOC2, s, dka_wide_length(s));
        // A bare share gets the path "/", so "//srv/pub" is stored as the root folder of that
        // share. unc_make_parent and unc_disallows_tarnis depend on this one-character path.
        dka_set_component(object, DKA_LOC3, u"/", 1);
        return DKA_OK;
    }
    dka_set_component(object, DKA_LOC2, s, static_cast<int32_t>(next - s));
    // The path part starts at the slash after the share, and the third argument is the number of
    // characters already claimed before it, 9 in "//srv/pub/a".
    return dkafs_claim_path_part(object, next, static_cast<int32_t>(next - text), consumed);
}

// Appends server, share and path to whatever out already holds, so the caller must pass a
// terminated string, empty if nothing is to precede the location.
int unc_location_string(dka* object, void* out_arg, void*, int16_t)
{
    auto* out = static_cast<char16_t*>(out_arg);
    int32_t at = dka_wide_length(out);
    const int32_t start = at;
    if (!dka_wide_append(out, at, kind_text_of(object, DKA_LOC1), kind_length_of(object, DKA_LOC1)) ||
        !dka_wide_append(out, at, kind_text_of(object, DKA_LOC2), kind_length_of(object, DKA_LOC2)) ||
        !dka_wide_append(out, at, kind_text_of(object, DKA_LOC3), kind_length_of(object, DKA_LOC3)))
        return DKA_BAD_FORM;
    // Only the part appended here is turned to backslashes; text that was in out before the call
    // keeps its slashes.
    for (int32_t i = start; i < at; ++i)
        if (out[i] == u'/')
            out[i] = u'\\';
    return DKA_OK;
}

// Also appends to out, but keeps forward slashes and leaves the path part to
// dkafs_append_neutral_path, which the file system kind supplies.
int unc_neutral_location(dka* object, void* out_arg, void*, int16_t)
{
    auto* out = static_cast<char16_t*>(out_arg);
    int32_t at = dka_wide_length(out);
    if (!dka_wide_append(out, at, kind_text_of(object, DKA_LOC1), kind_length_of(object, DKA_LOC1)) ||
        !dka_wide_append(out, at, kind_text_of(object, DKA_LOC2), kind_length_of(object, DKA_LOC2)))
        return DKA_BAD_FORM;
    return dkafs_append_neutral_path(object, out);
}

// The network root is the bare "//": two characters in DKA_LOC1 and no share. A server name makes
// DKA_LOC1 longer.
bool is_network_root(const dka* object)
{
    return kind_length_of(object, DKA_LOC1) == 2 && kind_length_of(object, DKA_LOC2) == 0;
}

bool has_share(const dka* object)
{
    return kind_length_of(object, DKA_LOC2) > 0;
}

// Asks whether a server or the network root can be listed. The buffer starts zeroed because the
// location method appends to existing text. dkafs_can_enumerate answers 0 for every name, so the
// result is false even when both conversions succeed.
bool enumerable(dka* object)
{
    char16_t wide[DKA_NAME_MAX] = {};
    char narrow[DKA_LONG_NAME_MAX];
    return dka_get_location_string(object, wide, nullptr) == DKA_OK && dka_wstrtos(wide, narrow, sizeof narrow) == 0 &&
           dkafs_can_enumerate(narrow) != 0;
}

// Names with a share go through the file system's access check. A server or the network root can
// at most exist (mode 0) or be read (mode 4), so asking to write to "//srv" gives 0 without any
// lookup.
int unc_access(dka* object, int mode, int)
{
    if (has_share(object))
        return Win32_dka_access_work(object, mode, 0, DKA_LOC_UNC);
    if (mode != 0 && mode != 4)
        return 0;
    return enumerable(object) ? 1 : 0;
}

// The network root is a folder by definition and needs no lookup. A name with a share is judged by
// its attributes, and a server by whether it can be listed.
int unc_is_folder(dka* object)
{
    if (is_network_root(object) && kind_length_of(object, DKA_LOC3) == 0 && kind_length_of(object, DKA_NAME) == 0)
        return FOLDER_ANSWER;
    if (has_share(object)) {
        char16_t wide[DKA_NAME_MAX];
        if (dka_get_full_name_low(object, wide, 0, DKA_C_ALL) != DKA_OK)
            return 0;
        const int32_t attributes = dkafs_get_attributes(wide);
        // The sign must be tested before the bit: a failed lookup returns -1, which has every bit
        // set and would otherwise pass as a directory. dkafs_get_attributes fails this way for
        // names that open with two slashes.
        return attributes >= 0 && (attributes & DKAFS_ATTR_DIRECTORY) ? FOLDER_ANSWER : 0;
    }
    return enumerable(object) ? FOLDER_ANSWER : 0;
}

// Climbs one level above the path: "//srv/pub/" gives "//srv", that gives "//", and "//" itself
// gives DKA_IMPOSSIBLE_PATH. The copy comes first, so target is already overwritten when a later
// check fails.
int unc_make_parent(dka* source, dka* target)
{
    if (dka_copy(source, target) != DKA_OK)
        return DKA_INVALID;
    const int32_t path_length = kind_length_of(target, DKA_LOC3);
    // Only an empty path or the share's own "/" is handled here. A longer path such as "/dir/"
    // returns DKA_FAILED, with target holding a plain copy of source.
    if (path_length > 1)
        return DKA_FAILED;
    if (!has_share(target)) {
        if (kind_length_of(target, DKA_LOC1) > 2) {
            dka_set_component(target, DKA_LOC1, u"//", 2);
            return DKA_OK;
        }
        return DKA_IMPOSSIBLE_PATH;
    }
    // Share and path are cleared together; a path left behind would turn "//srv" into "//srv/".
    dka_set_component(target, DKA_LOC2, nullptr, 0);
    dka_set_component(target, DKA_LOC3, nullptr, 0);
    return DKA_OK;
}

// Answers 1 as soon as there is a path. A claimed share has at least "/", so in practice only
// servers and the network root give 0.
int unc_disallows_tarnis(dka* object)
{
    return kind_length_of(object, DKA_LOC3) > 0 ? 1 : 0;
}

// Registered as the remote-mount answer: belonging to this kind is enough, so the object is not
// examined.
int answer_one(dka*)
{
    return 1;
}

// The split name (folder from device and path) exists only for the
// standard file system, so these inherited operations cannot build it.
int unc_set_mtime(dka*, void*)
{
    return DKA_INVALID;
}

int unc_make_hidden(dka*)
{
    return DKA_BAD_ARGUMENT;
}

// ---- DkaStdio -----------------------------------------------------------------------------

constexpr char16_t STDIO_PREFIX[] = u"stdio://";

int stdio_claim(dka* object, void* name_arg, void* colon_arg, void* consumed_arg)
{
    const auto* name = static_cast<const char16_t*>(name_arg);
    const auto* colon = static_cast<const char16_t*>(colon_arg);
    if (name == nullptr || colon == nullptr || colon - name != 5 || colon[1] != u'/' || colon[2] != u'/' ||
        ct_wcsncmp(name, u"stdio", 5) != 0)
        return DKA_BAD_ARGUMENT;
    const char16_t* rest = colon + 3;
    if (ct_wcscmp(rest, u"in") != 0 && ct_wcscmp(rest, u"out") != 0 && ct_wcscmp(rest, u"err") != 0)
        return DKA_BAD_ARGUMENT;
    dka_set_location(object, nullptr, 0, STDIO_PREFIX, 8, nullptr, 0);
    if (consumed_arg != nullptr)
        *static_cast<int32_t*>(consumed_arg) = 8;
    return DKA_OK;
}

// Serves as both the location string and the neutral location, since the prefix is written the
// same way in each. Like the UNC version, it appends to out.
int stdio_location(dka* object, void* out_arg, void*, int16_t)
{
    auto* out = static_cast<char16_t*>(out_arg);
    int32_t at = dka_wide_length(out);
    return dka_wide_append(out, at, kind_text_of(object, DKA_LOC2), kind_length_of(object, DKA_LOC2)) ? DKA_OK : DKA_BAD_FORM;
}

enum class StdStream { None, Input, Output, Error };

// Picks the stream from the name component alone. Invalid objects and other names give None, which
// callers must handle before calling runtime_stream.
StdStream stream_of(const dka* object)
{
    if (!dka_is_valid(object))
        return StdStream::None;
    const int32_t length = kind_length_of(object, DKA_NAME);
    const char16_t* name = kind_text_of(object, DKA_NAME);
    // Components are ranges inside a longer string and need not end in a terminator, so the
    // lengths are compared first and then exactly that many units.
    const auto is = [&](const char16_t* text) {
        return length == dka_wide_length(text) && std::memcmp(name, text, sizeof(char16_t) * length) == 0;
    };
    if (is(u"err"))
        return StdStream::Error;
    if (is(u"out"))
        return StdStream::Output;
    if (is(u"in"))
        return StdStream::Input;
    return StdStream::None;
}

FILE* runtime_stream(StdStream which)
{
    switch (which) {
    case StdStream::Input:
        return btk_get_stdin();
    case StdStream::Output:
        return btk_get_stdout();
    // None would also land here and yield the error stream; both open methods turn it away
    // beforehand.
    default:
        return btk_get_stderr();
    }
}

// Allocates the record that the inherited stream methods work on and hands it to stream->file,
// which owns it until stdio_close. If the allocation fails, stream->file is not changed.
int attach_stream(dka_stream* stream, StdStream which)
{
    if (stream == nullptr)
        return DKA_BAD_ARGUMENT;
    auto* record = static_cast<DkafsStream*>(btk_malloc(sizeof(DkafsStream)));
    if (record == nullptr)
        return DKA_NO_MEMORY;
    // No descriptor is opened for a standard stream; -1 marks that, and the FILE pointer is the
    // handle.
    record->descriptor = -1;
    record->stream = runtime_stream(which);
    stream->file = record;
    return DKA_OK;
}

// Checks run in order: the name must be a known stream, then name_out is emptied, then the mode
// must fit. A refused mode therefore still leaves name_out as an empty string.
int stdio_fopen(dka* object, dka_stream* stream, void* name_out, void* mode_arg, int, void*, int, int)
{
    const StdStream which = stream_of(object);
    if (which == StdStream::None)
        return DKA_INVALID;
    if (name_out != nullptr)
        static_cast<char16_t*>(name_out)[0] = 0;
    const char* mode = static_cast<const char*>(mode_arg);
    const bool reading = mode != nullptr && (mode[0] == 'r' || mode[0] == 'R');
    // The direction must match the stream: "r" goes with in, "w" or "a" with out and err. A null
    // mode counts as not reading, so it is refused for in and accepted for the other two.
    if ((which == StdStream::Input) != reading)
        return DKA_CANNOT_OPEN;
    // The standard streams carry the process's own bytes: no conversion and
    // never a byte-order mark in front of a console's text.
    dka_put_encode(object, ENC_T_RAW);
    return attach_stream(stream, which);
}

// The flag-based open refuses write-only access to the input stream. Unlike stdio_fopen it does
// not touch the object's encoding.
int stdio_open(dka* object, dka_stream* stream, void* name_out, int flags, int, int)
{
    const StdStream which = stream_of(object);
    if (which == StdStream::None)
        return DKA_INVALID;
    if (name_out != nullptr)
        static_cast<char16_t*>(name_out)[0] = 0;
    if (which == StdStream::Input && (flags & OPEN_WRITE_ONLY))
        return DKA_CANNOT_OPEN;
    return attach_stream(stream, which);
}

int stdio_close(dka*, dka_stream* stream)
{
    if (stream == nullptr || stream->file == nullptr)
        return DKA_BAD_ARGUMENT;
    btk_free(stream->file); // the standard stream itself stays open
    // Clearing the pointer makes a second close return DKA_BAD_ARGUMENT instead of freeing the
    // record twice.
    stream->file = nullptr;
    return DKA_OK;
}

int stdio_access(dka* object, int mode, int)
{
    const StdStream which = stream_of(object);
    if (which == StdStream::None)
        return DKA_INVALID;
    // Modes 2 and 4 ask for writing and reading. Input answers 1 only to reading, output and error
    // only to writing, and other modes answer 0.
    if (mode == 2)
        return which != StdStream::Input ? 1 : 0;
    if (mode == 4)
        return which == StdStream::Input ? 1 : 0;
    return 0;
}

// There is no real directory to scan, so the pattern itself becomes the single entry. It is kept
// in stream->file as a string, not as a DkafsStream, so such a stream belongs to the stdio_dir
// methods.
int stdio_dir_open(dka*, dka_stream* stream, void*, void* pattern_arg, void*, int)
{
    if (stream == nullptr)
        return DKA_BAD_ARGUMENT;
    // Whatever the stream still holds is freed first, so stream->file must be null or a btk_malloc
    // block on entry.
    btk_free(stream->file);
    stream->file = nullptr;
    const auto* pattern = static_cast<const char16_t*>(pattern_arg);
    // Without a pattern the open still succeeds, and the first read reports DKA_EOF.
    if (pattern != nullptr) {
        const int32_t length = dka_wide_length(pattern);
        auto* copy = static_cast<char16_t*>(btk_malloc(sizeof(char16_t) * (length + 1)));
        if (copy == nullptr)
            return DKA_NO_MEMORY;
        std::memcpy(copy, pattern, sizeof(char16_t) * (length + 1));
        stream->file = copy;
    }
    return DKA_OK;
}

int stdio_dir_read_next(dka* folder, dka_stream* stream, void* target_arg, void* callback_arg, void* data, int)
{
    if (stream == nullptr || stream->file == nullptr)
        return DKA_EOF;
    auto* name = static_cast<char16_t*>(stream->file);
    // Taking the name out of the stream limits the listing to one entry: the next call finds null
    // and returns DKA_EOF. From here this function owns the string and frees it at the end.
    stream->file = nullptr;
    auto* callback = reinterpret_cast<int (*)(dka*, const char16_t*, int, void*, int)>(callback_arg);
    int32_t result = DKA_EOF;
    // A nonzero callback result filters the entry out. The result then stays DKA_EOF, because no
    // second entry exists.
    if (callback == nullptr || callback(folder, name, 0, data, 0) == 0) {
        auto* target = static_cast<dka*>(target_arg);
        // The copy brings over the folder's location, and then the name is set on it; in the
        // reverse order the copy would overwrite the name.
        result = dka_copy(folder, target);
        if (result == DKA_OK)
            result = dka_put_name(target, name);
    }
    btk_free(name);
    return result;
}

// Frees a pattern that was never read. Calling it after the read or a second time is harmless,
// since the pointer is null by then.
int stdio_dir_close(dka*, dka_stream* stream)
{
    if (stream != nullptr) {
        btk_free(stream->file);
        stream->file = nullptr;
    }
    return DKA_OK;
}

int answer_zero(dka*)
{
    return 0;
}

} // namespace

void dkafs_register_stdio()
{
    constexpr int32_t kind = DKA_LOC_STDIO;
    dka_loc_register_setup(kind);
    dka_loc_method_register(kind, DkaClaimLocation, PLM_CALL_FPPP, dka_as_method(stdio_claim));
    dka_loc_method_register(kind, DkaGetLocationString, PLM_CALL_FPPS, dka_as_method(stdio_location));
    dka_loc_method_register(kind, DkaGetNeutralLocation, PLM_CALL_FPPS, dka_as_method(stdio_location));
    dka_loc_method_register(kind, DkaFopen, PLM_CALL_FLPPIPII, dka_as_method(stdio_fopen));
    dka_loc_method_register(kind, DkaOpen, PLM_CALL_FLPIII, dka_as_method(stdio_open));
    dka_loc_method_register(kind, DkaCloseFile, PLM_CALL_FL, dka_as_method(stdio_close));
    dka_loc_method_register(kind, DkaAccess, PLM_CALL_FII, dka_as_method(stdio_access));
    dka_loc_method_register(kind, DkaDirOpen, PLM_CALL_FLPPPI, dka_as_method(stdio_dir_open));
    dka_loc_method_register(kind, DkaDirReadNext, PLM_CALL_FLPPPI, dka_as_method(stdio_dir_read_next));
    dka_loc_method_register(kind, DkaDirClose, PLM_CALL_FL, dka_as_method(stdio_dir_close));
    dka_loc_method_register(kind, DkaDirCanOpenSubset, PLM_CALL_F, dka_as_method(answer_zero));
    dka_loc_method_register(kind, DkaIsRemoteMounted, PLM_CALL_F, dka_as_method(answer_zero));
    dka_loc_method_register(kind, DkaLocGetVersioning, PLM_CALL_F, dka_as_method(answer_zero));
    // These file system methods work on stdio streams because attach_stream fills the same
    // DkafsStream record. Opening and closing have their own versions, so the process's streams
    // are not closed.
    for (int32_t method : {DkaFgetc, DkaReadFile, DkaFgets, DkaWriteFile, DkaFputs, DkaCopyThruCookie, DkaFlushFile})
        dka_loc_type_inherit_method(kind, DKA_LOC_STD_FS, method);
    dka_loc_register_setup(DKA_LOC_NONE);
}

void dkafs_register_unc()
{
    constexpr int32_t kind = DKA_LOC_UNC;
    dka_loc_register_setup(kind);
    // The whole file system row must come first, so that the registrations below replace its
    // entries. Methods not listed here, such as opening and reading files, stay those of the file
    // system.
    dka_loc_type_inherit_methods(kind, DKA_LOC_STD_FS);
    dka_loc_method_register(kind, DkaClaimLocation, PLM_CALL_FPPP, dka_as_method(unc_claim));
    dka_loc_method_register(kind, DkaGetLocationString, PLM_CALL_FPPS, dka_as_method(unc_location_string));
    dka_loc_method_register(kind, DkaGetNeutralLocation, PLM_CALL_FPPS, dka_as_method(unc_neutral_location));
    dka_loc_method_register(kind, DkaAccess, PLM_CALL_FII, dka_as_method(unc_access));
    dka_loc_method_register(kind, DkaIsFolder, PLM_CALL_F, dka_as_method(unc_is_folder));
    dka_loc_method_register(kind, DkaMakeParent, PLM_CALL_FF, dka_as_method(unc_make_parent));
    dka_loc_method_register(kind, DkaLocDisallowsTarnis, PLM_CALL_F, dka_as_method(unc_disallows_tarnis));
    dka_loc_method_register(kind, DkaIsRemoteMounted, PLM_CALL_F, dka_as_method(answer_one));
    dka_loc_method_register(kind, DkaSetFileMTime, PLM_CALL_FP, dka_as_method(unc_set_mtime));
    dka_loc_method_register(kind, DkaMakeHidden, PLM_CALL_F, dka_as_method(unc_make_hidden));
    dka_loc_register_setup(DKA_LOC_NONE);
}
