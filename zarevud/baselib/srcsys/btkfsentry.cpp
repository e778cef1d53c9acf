// This module implements file-system entries: the path queries, the
// well-known places, directory making, tree copies, the read-only
// attribute, the attribute cache and directory listings, all through the
// runtime call table with the host's form of each path.

#include "zarevud/baselib/srcsys/btkfsentry.h"

#include "platform/plat_crtfile.h"
#include "platform/plat_lasterror.h"
#include "platform/plat_library.h"
#include "platform/plat_winfile.h"
#include "zarevud/baselib/srcsys/btkosfacade.h"
#include "zarevud/rtlcore/btk_alloc.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <algorithm>
#include <cstring>

// Answers questions about paths and changes the files behind them. Stored paths use '\' and may
// carry a long-path prefix, so a HostName copy in the host's form is made for the system calls
// that take a stored path. Many queries first resolve trailing dots, and some write the result
// back into the entry. Several operations turn the system's last error into a status through
// btkFSMapLastError and record it on the entry. Directory scans produce heap-allocated entries
// that the receiver must delete; listings and recursive tree copies are both built on them.
MT_LIBRARY_GUARD* btk_fsentry_guard = nullptr;

namespace {

// A copy tree deeper than this is refused rather than followed.
constexpr int32_t s_copy_depth_limit = 64;
// A probe name another process takes first is replaced this many times.
constexpr int s_probe_attempts = 8;
constexpr int s_mode_symlink = 0xA000;
constexpr int32_t CSIDL_APPDATA = 26;
constexpr int32_t CSIDL_COMMON_APPDATA = 35;
constexpr int32_t CSIDL_FLAG_CREATE = 0x8000;

using SHGetFolderPathWFn = int32_t(void*, int32_t, PlatHandle, uint32_t, char16_t*);

bool is_letter(int c)
{
    // Plain ASCII ranges, so the answer does not depend on the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_bare_drive(const char* text)
{
    // Matches exactly two characters: "C:" passes, "C:\x" does not. The tests run left to right
    // and stop at the terminator, so a short text is not read past its end; text must not be null.
    return is_letter(static_cast<unsigned char>(text[0])) && text[1] == ':' && text[2] == 0;
}

template <typename Char>
size_t length_of(const Char* text)
{
    size_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

// The host's name for a path text: the long-path prefix goes and every '\'
// becomes the host's separator. Owns its copy.
template <typename Char>
class HostName {
public:
    explicit HostName(const Char* text)
    {
        if (text == nullptr)
            text = s_empty;
        const Char prefix[] = {'\\', '\\', '?', '\\'};
        const Char unc[] = {'U', 'N', 'C', '\\'};
        size_t skip = 0;
        bool share = false;
        const size_t length = length_of(text);
        // The length is tested first because std::equal reads a fixed number of units and would
        // run past the end of a shorter text.
        if (length >= 4 && std::equal(prefix, prefix + 4, text)) {
            skip = 4;
            if (length >= 8 && std::equal(unc, unc + 4, text + 4)) {
                skip = 8;
                share = true;  // \\?\UNC\server\share is \\server\share
            }
        }
        const size_t lead = share ? 2 : 0;
        // One unit is added for the terminator. For \\?\UNC\srv\s the length is 13, skip is 8 and
        // lead is 2, so 8 units are allocated: two separators, the five of srv\s, and the zero.
        m_text = static_cast<Char*>(btk_malloc((length - skip + lead + 1) * sizeof(Char)));
        if (m_text == nullptr)
            return;
        Char* out = m_text;
        for (size_t i = 0; i < lead; ++i)
            *out++ = static_cast<Char>(PLAT_PATH_SEPARATOR);
        for (size_t i = skip; i < length; ++i)
            *out++ = text[i] == '\\' ? static_cast<Char>(PLAT_PATH_SEPARATOR) : text[i];
        *out = 0;
    }
    ~HostName() { btk_free(m_text); }
    // The object owns m_text, and a copy would free the same block a second time.
    HostName(const HostName&) = delete;
    HostName& operator=(const HostName&) = delete;

    // The name; "" when memory ran out.
    const Char* get() const { return m_text != nullptr ? m_text : s_empty; }
    // The name, "." for the empty one (a relative entry's directory).
    const Char* directory() const
    {
        static const Char s_dot[] = {'.', 0};
        return get()[0] != 0 ? get() : s_dot;
    }

private:
    // Stands in for a null source and for a failed allocation. It is never stored in m_text, so
    // the destructor does not try to free it.
    static constexpr Char s_empty[] = {0};
    Char* m_text = nullptr;
};

uint32_t attributes_of(const btkFSPath& path)
{
    // Answers the same value as a failed lookup, so that callers have one case to test.
    if (path.IsEmpty())
        return PLAT_INVALID_FILE_ATTRIBUTES;
    HostName<char16_t> host(path.WideText());
    return btk_GetFileAttributesW(host.get());
}

bool same_wide_text(const char16_t* a, const char16_t* b)
{
    // Two nulls are equal, but a null and an empty text are not.
    if (a == nullptr || b == nullptr)
        return a == b;
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    // The loop stops at the first difference or at the end of a, and this unit decides: for "ab"
    // and "abc" it compares 0 with 'c' and answers false.
    return *a == *b;
}

const char* safe_text(const char* text)
{
    return text != nullptr ? text : "";
}

// The index of the last '\' of text, or -1.
int32_t last_separator(const char* text)
{
    const char* at = std::strrchr(text, '\\');
    return at != nullptr ? static_cast<int32_t>(at - text) : -1;
}

// The index of the extension's '.', or -1.
int32_t extension_dot(const char* text)
{
    const char* dot = std::strrchr(text, '.');
    if (dot == nullptr)
        return -1;
    const int32_t separator = last_separator(text);
    const int32_t at = static_cast<int32_t>(dot - text);
    // A dot in a directory name is no extension: in a.b\c the dot is at 1 and the separator at 3,
    // giving -1, while a\c.txt has them at 3 and 1, giving 3.
    return at > separator ? at : -1;
}

btkString text_prefix(const char* text, int32_t bytes)
{
    // The callers pass an index found in this same text, so the new length never exceeds the old
    // one.
    btkString out(text);
    out.SetLength(bytes);
    return out;
}

// Makes and removes a probe file in directory: whether files can be made
// there. The file is created exclusively and only a file this call made is
// removed.
bool probe_directory(btkFSEntry& directory)
{
    for (int attempt = 0; attempt < s_probe_attempts; ++attempt) {
        btkFSEntry probe;
        if (!probe.SetToTempFileIn(directory, "wtest"))
            return false;
        HostName<char> host(probe.Text());
        const PlatHandle file = btk_CreateFileA(host.get(), PLAT_GENERIC_READ | PLAT_GENERIC_WRITE, 0, nullptr,
                                                PLAT_CREATE_NEW, PLAT_FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == PLAT_INVALID_HANDLE_VALUE) {
            if (plat_get_last_error() == PLAT_ERROR_FILE_EXISTS)
                continue;  // taken between naming and creating: another name
            return false;
        }
        // Closed before the delete, because the file was opened without sharing and an open handle
        // would stand in the way. The delete's own result does not affect the answer.
        const bool closed = btk_CloseHandle(file) != 0;
        btk_DeleteFileA(host.get());
        return closed;
    }
    // Each of the eight names was taken by someone else first; the directory then counts as not
    // writable.
    return false;
}

}  // namespace

btkString btkFSHostName(const char* text)
{
    HostName<char> host(text);
    return btkString(host.get());
}

// ---- statuses ---------------------------------------------------------------------

int32_t btkFSMapLastError()
{
    struct Mapping {
        uint32_t error;
        int32_t status;
    };
    // Each error code appears once, so the order of the rows does not matter. Error 183, for
    // example, becomes BTK_FS_EXISTS.
    static const Mapping s_mappings[] = {
        {2, BTK_FS_NOT_FOUND},          {3, BTK_FS_NOT_FOUND},         {267, BTK_FS_NOT_FOUND},
        {1751, BTK_FS_NOT_FOUND},       {5, BTK_FS_ACCESS_DENIED},     {12, BTK_FS_ACCESS_DENIED},
        {65, BTK_FS_ACCESS_DENIED},     {994, BTK_FS_ACCESS_DENIED},   {0x80030005, BTK_FS_ACCESS_DENIED},
        {0x80070005, BTK_FS_ACCESS_DENIED}, {32, BTK_FS_IN_USE},       {206, BTK_FS_IN_USE},
        {39, BTK_FS_DISK_FULL},         {112, BTK_FS_DISK_FULL},       {0x80030070, BTK_FS_DISK_FULL},
        {80, BTK_FS_EXISTS},            {145, BTK_FS_EXISTS},          {183, BTK_FS_EXISTS},
        {162, BTK_FS_INTERRUPTED},      {995, BTK_FS_IO_FAILED},       {996, BTK_FS_IO_FAILED},
        {997, BTK_FS_IO_FAILED},        {1016, BTK_FS_IO_FAILED},      {1117, BTK_FS_IO_FAILED},
        {0x80028CA2, BTK_FS_IO_FAILED}, {1816, BTK_FS_NO_QUOTA},
    };
    const uint32_t error = plat_get_last_error();
    for (const Mapping& mapping : s_mappings) {
        if (mapping.error == error)
            return mapping.status;
    }
    // Every unlisted code, even 0, ends here, so a caller that has seen a failure still gets a
    // status to record.
    return BTK_FS_OTHER;
}

// ---- construction and path building ------------------------------------------------

btkFSEntry::btkFSEntry(const btkString& text)
{
    m_path.SetText(text.Text());
}

btkFSEntry::btkFSEntry(const char* text)
{
    m_path.SetText(text);
}

btkFSEntry::btkFSEntry(const btkFSEntry& other) : btkObject(other), m_path(other.m_path) {}

btkFSEntry::btkFSEntry(const btkFSEntry& base, const char* text, btkFSJoin how) : btkFSEntry(base)
{
    if (how == btkFSJoin::Append)
        m_path.AppendText(text);
    else
        m_path.JoinText(text);
}

btkFSEntry::btkFSEntry(const btkFSEntry& base, const btkString& text) : btkFSEntry(base)
{
    m_path.JoinString(text);
}

btkFSEntry::~btkFSEntry()
{
    m_path.Clear();
}

btkFSEntry& btkFSEntry::operator=(const btkFSEntry& other)
{
    // When the assignment fails the path is emptied, so that the entry does not go on naming its
    // former file.
    if (!m_path.Assign(other.m_path))
        m_path.Clear();
    return *this;
}

btkFSEntry& btkFSEntry::AssignString(const btkString& text)
{
    set_text(text.Text());
    return *this;
}

void btkFSEntry::set_text(const char* text)
{
    m_path.SetText(text);
}

btkFSEntry& btkFSEntry::AppendText(const char* text)
{
    m_path.AppendText(text);
    return *this;
}

btkFSEntry& btkFSEntry::JoinText(const char* text)
{
    m_path.JoinText(text);
    return *this;
}

btkFSEntry& btkFSEntry::JoinString(const btkString& text)
{
    m_path.JoinString(text);
    return *this;
}

btkFSEntry& btkFSEntry::JoinEntry(const btkFSEntry& other)
{
    m_path.Join(other.m_path);
    return *this;
}

// ---- queries ------------------------------------------------------------------------

bool btkFSEntry::IsEmptyOrDrive()
{
    const char* text = safe_text(Text());
    return text[0] == 0 || is_bare_drive(text);
}

bool btkFSEntry::IsAbsolute()
{
    const char* text = safe_text(Text());
    // A leading '\' is enough, so shares and long-path prefixes pass too. With a drive letter the
    // separator is required: C:\x is absolute, C:x is not.
    return text[0] == '\\' || (is_letter(static_cast<unsigned char>(text[0])) && text[1] == ':' && text[2] == '\\');
}

uint32_t btkFSEntry::resolved_attributes()
{
    // A bare drive is answered like a missing path, so "C:" is neither a directory nor a file to
    // the queries built on this.
    if (IsEmptyOrDrive())
        return PLAT_INVALID_FILE_ATTRIBUTES;
    const btkFSPath resolved = m_path.ResolveTrailingDots();
    // The resolved form replaces the stored path, so a mere query such as IsDirectory can change
    // what Text answers afterwards.
    m_path.Assign(resolved);
    return attributes_of(m_path);
}

bool btkFSEntry::IsDirectory()
{
    const uint32_t attributes = resolved_attributes();
    // The invalid value has all its bits set, the directory bit among them, so it must be ruled
    // out before the bit is tested.
    return attributes != PLAT_INVALID_FILE_ATTRIBUTES && (attributes & PLAT_FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool btkFSEntry::IsFileUncached()
{
    const uint32_t attributes = resolved_attributes();
    return attributes != PLAT_INVALID_FILE_ATTRIBUTES && (attributes & PLAT_FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool btkFSEntry::Access(int32_t mode)
{
    // Kept in a local copy: unlike resolved_attributes, this does not alter the stored path.
    const btkFSPath resolved = m_path.ResolveTrailingDots();
    const uint32_t attributes = attributes_of(resolved);
    if (attributes == PLAT_INVALID_FILE_ATTRIBUTES)
        return false;
    if ((mode & BTK_FS_ACCESS_WRITE) != 0) {
        btkFSEntry directory;
        directory.m_path.Assign(resolved);
        // Write access is tried out by making a file: a directory is probed itself, a file through
        // its parent once its read-only bit is found clear. A bare file name has an empty parent,
        // which the probe takes as the current directory.
        if ((attributes & PLAT_FILE_ATTRIBUTE_DIRECTORY) == 0) {
            if ((attributes & PLAT_FILE_ATTRIBUTE_READONLY) != 0)
                return false;
            directory = directory.GetParent();
        }
        if (!probe_directory(directory))
            return false;
    }
    if ((mode & BTK_FS_ACCESS_EXECUTE) != 0) {
        // Reached only when any write test asked for has passed, so with both bits set both must
        // hold. The extension is raised to upper case so that "exe" and "EXE" count alike.
        const btkString extension = GetExtension().Upper();
        return extension.EqualsText("BAT") || extension.EqualsText("COM") || extension.EqualsText("EXE");
    }
    return true;
}

btkString btkFSEntry::GetName()
{
    if (IsEmptyOrDrive())
        return btkString::MakeEmpty();
    const char* text = safe_text(Text());
    // Without a separator the index is -1 and the whole text is the name; for a\b.txt it is 1 and
    // the name starts at 2. A text that ends in '\' gives an empty name.
    return btkString(text + last_separator(text) + 1);
}

btkString btkFSEntry::GetExtension()
{
    const char* text = safe_text(Text());
    const int32_t dot = extension_dot(text);
    return dot >= 0 ? btkString(text + dot + 1) : btkString::MakeEmpty();
}

btkString btkFSEntry::StripExtension()
{
    const char* text = safe_text(Text());
    const int32_t dot = extension_dot(text);
    // A dot at index 0 counts as well, so ".cfg" is stripped to an empty text.
    return dot >= 0 ? text_prefix(text, dot) : btkString(text);
}

btkFSEntry btkFSEntry::GetParent()
{
    btkFSEntry parent;
    if (IsEmptyOrDrive())
        return parent;
    const char* text = safe_text(Text());
    const int32_t separator = last_separator(text);
    if (separator < 0)
        return parent;
    if (separator == 0) {
        parent.set_text("\\");
        return parent;
    }
    // The cut drops the separator, which a drive root needs back: C:\x is cut at 2 to "C:" and
    // must become the root again, since a bare "C:" is treated as naming no entry. The prefixed
    // form \\?\C:\x is cut at 6 and handled the same way.
    btkString head = text_prefix(text, separator);
    const char* h = head.Text();
    // The parent of a root is the root itself.
    if ((separator == 2 && is_bare_drive(h)) ||
        (separator == 6 && std::strncmp(h, "\\\\?\\", 4) == 0 && is_bare_drive(h + 4)))
        head.AppendChar('\\');
    parent.set_text(head.Text());
    return parent;
}

btkString btkFSEntry::GetExistingAncestor()
{
    btkFSEntry current(*this);
    while (!current.Exists()) {
        btkFSEntry parent = current.GetParent();
        // A root is its own parent, and so is the empty path; an unchanged text therefore means
        // the climb is over. Without this test a path on a missing drive would loop for ever.
        if (same_wide_text(parent.m_path.WideText(), current.m_path.WideText()))
            return btkString::MakeEmpty();
        current = parent;
    }
    return btkString(safe_text(current.Text()));
}

// ---- well-known places --------------------------------------------------------------

bool btkFSEntry::SetToCurrentDirectory()
{
    char buffer[PLAT_MAX_PATH];
    const uint32_t length = btk_GetCurrentDirectoryA(sizeof buffer, buffer);
    // A result of 0 is a failure that has set the last error. One as large as the buffer is the
    // size needed, which sets no error, so one is supplied before the mapping.
    if (length == 0 || length >= sizeof buffer) {
        if (length != 0)
            plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
        SetError(btkFSMapLastError());
        return false;
    }
    set_text(buffer);
    return true;
}

bool btkFSEntry::SetToHome()
{
    char drive[4];
    char path[256];
    const uint32_t drive_length = btkGetEnvironmentVariable("HOMEDRIVE", drive, sizeof drive);
    const uint32_t path_length = btkGetEnvironmentVariable("HOMEPATH", path, sizeof path);
    // Both parts must be present and fit with their terminators; if either does not, HOME is tried
    // instead of using half a path.
    if (drive_length >= 1 && drive_length < sizeof drive && path_length >= 1 && path_length < sizeof path) {
        btkString home(drive);
        home.AppendText(path);
        set_text(home.Text());
        return true;
    }
    // The host names the home directory by HOME alone.
    char home[PLAT_MAX_PATH];
    const uint32_t home_length = btkGetEnvironmentVariable("HOME", home, sizeof home);
    if (home_length < 1 || home_length >= sizeof home) {
        if (home_length >= sizeof home)
            plat_set_last_error(PLAT_ERROR_BUFFER_OVERFLOW);
        else
            plat_set_last_error(PLAT_ERROR_ENVVAR_NOT_FOUND);
        SetError(btkFSMapLastError());
        return false;
    }
    set_text(home);
    return true;
}

bool btkFSEntry::SetToTempDirectory()
{
    set_text(plat_temp_directory());
    return true;
}

bool btkFSEntry::SetToAppData(bool common)
{
    PlatLibrary* shell = btkLoadLibrary("shell32.dll");
    auto* folder_path = shell != nullptr
                            ? reinterpret_cast<SHGetFolderPathWFn*>(plat_library_symbol(shell, "SHGetFolderPathW"))
                            : nullptr;
    if (folder_path == nullptr) {
        // When the library itself did not load, the loader's error is kept. When only the function
        // is missing, the error is set after the free, so that the free cannot overwrite it.
        if (shell != nullptr) {
            plat_library_free(shell);
            plat_set_last_error(PLAT_ERROR_PROC_NOT_FOUND);
        }
        SetError(btkFSMapLastError());
        return false;
    }
    char16_t buffer[PLAT_MAX_PATH] = {};
    // The create flag asks the shell to make the folder if it does not exist yet.
    const int32_t result = folder_path(nullptr, (common ? CSIDL_COMMON_APPDATA : CSIDL_APPDATA) | CSIDL_FLAG_CREATE,
                                       nullptr, 0, buffer);
    plat_library_free(shell);
    // Only negative results are failures, as usual for this kind of status.
    if (result < 0) {
        SetError(btkFSMapLastError());
        return false;
    }
    m_path.SetWideText(buffer);
    return true;
}

bool btkFSEntry::SetToTempFileIn(btkFSEntry& directory, const char* prefix)
{
    HostName<char> host(directory.Text());
    char buffer[PLAT_MAX_PATH];
    // With 0 as its number the call picks a free name and creates the file. On failure the last
    // error is left for the caller, as SetToTempFile maps it.
    if (btk_GetTempFileNameA(host.directory(), prefix, 0, buffer) == 0)
        return false;
    // Only the name is wanted. From here on another process may take it, so whoever creates the
    // file must do so exclusively, as probe_directory does.
    btk_DeleteFileA(buffer);
    set_text(buffer);
    return true;
}

bool btkFSEntry::SetToTempFile(const char* prefix)
{
    btkFSEntry directory;
    directory.SetToTempDirectory();
    if (SetToTempFileIn(directory, prefix))
        return true;
    SetError(btkFSMapLastError());
    return false;
}

// ---- operations ------------------------------------------------------------------------

bool btkMakeDirectories(const char* text)
{
    btkFSEntry entry(text);
    btkFSEntry parent = entry.GetParent();
    const char* parent_text = safe_text(parent.Text());
    // Missing parents are made first: for a\b\c where only a exists, the inner call makes a\b and
    // this one then makes c. An empty parent or a bare drive needs no making.
    if (parent_text[0] != 0 && !is_bare_drive(parent_text) && !parent.Exists()) {
        // A missing root is its own parent, and recursing on it would never end. No system call
        // has failed here, so the error is set by hand.
        if (same_wide_text(parent.Path().WideText(), entry.Path().WideText())) {
            plat_set_last_error(PLAT_ERROR_PATH_NOT_FOUND);
            return false;
        }
        if (!btkMakeDirectories(parent_text))
            return false;
    }
    HostName<char> host(entry.Text());
    return btk_CreateDirectoryA(host.get(), nullptr) != 0;
}

bool btkFSEntry::MakeDirectory(bool with_parents)
{
    // An entry that is already there is a failure, not a success; copy_entry therefore checks for
    // its target before calling this.
    if (Exists()) {
        SetError(BTK_FS_EXISTS);
        return false;
    }
    bool made;
    if (with_parents) {
        made = btkMakeDirectories(Text());
    } else {
        HostName<char> host(Text());
        made = btk_CreateDirectoryA(host.get(), nullptr) != 0;
    }
    if (!made)
        SetError(btkFSMapLastError());
    return made;
}

bool btkFSEntry::CopyTo(btkFSEntry& target)
{
    const int32_t result = CopyEntry(target);
    if (result != 0) {
        SetError(result);
        return false;
    }
    return true;
}

int32_t btkFSEntry::CopyEntry(btkFSEntry& target)
{
    // The target is passed twice: the first argument changes with each level, while the second
    // stays the top of the copy so that deeper levels can recognise it.
    return copy_entry(target, target, 0);
}

int32_t btkFSEntry::copy_entry(btkFSEntry& target, const btkFSEntry& top_target, int32_t depth)
{
    if (!Exists())
        return BTK_FS_NOT_FOUND;
    if (IsFile()) {
        // An existing directory as target receives the file under its own name; otherwise the
        // target names the copy itself.
        btkFSEntry destination(target);
        if (target.Exists() && target.IsDirectory())
            destination.JoinString(GetName());
        HostName<char> source(Text());
        HostName<char> copy(destination.Text());
        // The last argument 0 lets the copy replace an existing file.
        if (btk_CopyFileA(source.get(), copy.get(), 0) == 0)
            return btkFSMapLastError();
        const uint32_t attributes = btk_GetFileAttributesA(source.get());
        if (attributes == PLAT_INVALID_FILE_ATTRIBUTES)
            return btkFSMapLastError();
        return btk_SetFileAttributesA(copy.get(), attributes) != 0 ? 0 : BTK_FS_ACCESS_DENIED;
    }
    // The first call has depth 0, so directories at depths 0 to 63 are copied and one at 64 is
    // refused. Files are handled above and are not limited.
    if (depth >= s_copy_depth_limit)
        return BTK_FS_IN_USE;
    if (!target.Exists() && !target.MakeDirectory(true))
        return target.GetError();
    btkXArray<btkFSEntryInfo*> children;
    // The listing is complete before any child is copied, so files the loop creates do not turn up
    // in it. The target was made earlier, though, and can be among the children.
    btkFSList::ScanDirectory(Text(), nullptr, children);
    int32_t result = 0;
    for (int32_t i = 0; i < children.Count(); ++i) {
        btkFSEntryInfo* child = children[i];
        const uint32_t attributes = attributes_of(child->Path());
        // A linked directory may lead back into the tree, and the copy's
        // own target may lie inside the source: neither is descended into.
        const bool linked_directory = attributes != PLAT_INVALID_FILE_ATTRIBUTES &&
                                      (attributes & PLAT_FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                                      (attributes & PLAT_FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!linked_directory && !same_wide_text(child->Path().WideText(), top_target.Path().WideText())) {
            btkFSEntry child_target(target, child->GetName());
            const int32_t child_result = child->copy_entry(child_target, top_target, depth + 1);
            // The first failure is the one answered, but the remaining children are still copied;
            // leaving the loop early would also leak those not yet deleted.
            if (result == 0)
                result = child_result;
        }
        delete child;
    }
    return result;
}

bool btkFSEntry::SetReadOnly(bool on)
{
    const uint32_t attributes = resolved_attributes();
    if (attributes == PLAT_INVALID_FILE_ATTRIBUTES)
        return false;
    uint32_t changed = on ? (attributes | PLAT_FILE_ATTRIBUTE_READONLY) : (attributes & ~PLAT_FILE_ATTRIBUTE_READONLY);
    // The normal attribute is valid only on its own. It is dropped beside others and put back when
    // nothing is left: clearing read-only on a file with no other attribute gives 0, which becomes
    // normal.
    changed &= ~PLAT_FILE_ATTRIBUTE_NORMAL;
    if (changed == 0)
        changed = PLAT_FILE_ATTRIBUTE_NORMAL;
    HostName<char16_t> host(m_path.WideText());
    return btk_SetFileAttributesW(host.get(), changed) != 0;
}

// ---- attribute cache ---------------------------------------------------------------------

int64_t btkFileModificationTime(const char* path)
{
    // Every file system of the host reports its times in UTC.
    HostName<char> host(path);
    PlatStat64 status;
    return btk_stat64(host.get(), &status) == 0 ? status.mtime : -1;
}

bool btkFSEntryInfo::Refresh()
{
    const char16_t* wide = m_path.WideText();
    static const char16_t s_unc[] = u"\\\\?\\UNC\\";
    if (wide != nullptr && length_of(wide) >= 8 && std::equal(s_unc, s_unc + 8, wide)) {
        m_loaded = false;  // a share keeps no time this entry can read
        return false;
    }
    HostName<char> host(Text());
    PlatStat64 status;
    if (m_path.IsEmpty() || btk_stat64(host.get(), &status) != 0) {
        // The size, time and type fields keep their earlier values, so they may be used only while
        // m_loaded is true.
        m_loaded = false;
        return false;
    }
    // The type is one value within the mask, not a set of flags, so it is compared as a whole.
    const int type = status.mode & PLAT_S_IFMT;
    m_is_symlink = type == s_mode_symlink;
    // Whatever is neither a directory nor a link counts as a file, devices and pipes included.
    m_is_file = type != PLAT_S_IFDIR && !m_is_symlink;
    m_size = status.size;
    m_modified = status.mtime;
    m_loaded = true;
    return true;
}

// ---- listings ------------------------------------------------------------------------------

btkFSList::btkFSList(btkFSEntry& directory, const char* pattern)
{
    m_entries.ConstructReserved(8);
    ScanDirectory(directory.Text(), pattern, m_entries);
}

btkFSList::~btkFSList()
{
    FreeEntries();
}

void btkFSList::FreeEntries()
{
    for (int32_t i = 0; i < m_entries.Count(); ++i)
        delete m_entries[i];
    // Emptied after the deletes, so that a later call or the destructor does not delete the same
    // entries again.
    m_entries.Clear();
}

void btkFSList::ScanDirectory(const char* directory, const char* pattern, btkXArray<btkFSEntryInfo*>& out)
{
    // With an empty directory the search text would become \* and list the root instead.
    if (directory == nullptr || directory[0] == 0)
        return;
    btkString search(directory);
    search.AppendText("\\*");
    HostName<char> host(search.Text());
    PlatFindDataA data;
    const PlatHandle handle = btk_FindFirstFileA(host.get(), &data);
    if (handle == PLAT_INVALID_HANDLE_VALUE)
        return;  // no entries, or no such directory
    // The opening call has already delivered one entry, so the first pass must use it before
    // asking for the next.
    bool first = true;
    while (first || btk_FindNextFileA(handle, &data) != 0) {
        first = false;
        const char* name = data.name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        // The pattern is applied here and not in the search text; a null pattern lets every name
        // through.
        if (pattern != nullptr && !btkString(name).Matches(pattern))
            continue;
        // Ownership passes to whoever holds the array: btkFSList deletes its entries in
        // FreeEntries, copy_entry as it goes.
        auto* entry = new btkFSEntryInfo(directory);
        entry->JoinText(name);
        out.Add(entry);
    }
    btk_FindClose(handle);
}
