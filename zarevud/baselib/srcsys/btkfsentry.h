// File-system entries: a value object holding one normalised path record
// that answers what the path names (existence, kind, access, parent, name,
// extension), makes directories, copies trees, changes the read-only
// attribute and points itself at well-known places; an entry that caches
// the attributes it loads; and a directory listing of such entries. Texts
// keep the path grammar of drives and backslashes; the host's file system is
// reached with the host's form of the path. Failing operations store a
// file-system status (256..266) in the entry's error number. No locks: one
// object belongs to one thread at a time.
#pragma once

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/btkstring.h"
#include "zarevud/baselib/srcsys/btkfspath.h"

#include <cstdint>

class MT_LIBRARY_GUARD;
// The file-system entries' guard, under which the process-wide default time
// format is made (btkDefaultTimeFormat): made by the start-up of global
// objects and deleted at exit (null before and after, while the process has
// one thread).
extern MT_LIBRARY_GUARD* btk_fsentry_guard;

// File-system statuses.
enum : int32_t {
    BTK_FS_IO_FAILED = 256,
    BTK_FS_NO_QUOTA = 257,
    BTK_FS_DISK_FULL = 258,
    BTK_FS_IN_USE = 260,        // sharing violation, name too long, tree too deep
    BTK_FS_NOT_FOUND = 261,
    BTK_FS_EXISTS = 262,
    BTK_FS_ACCESS_DENIED = 264,
    BTK_FS_INTERRUPTED = 265,
    BTK_FS_OTHER = 266,
};

// Access modes of btkFSEntry::Access.
enum : int32_t {
    BTK_FS_ACCESS_EXISTS = 0,
    BTK_FS_ACCESS_EXECUTE = 1,
    BTK_FS_ACCESS_WRITE = 2,
    BTK_FS_ACCESS_READ = 4,  // tests existence only
};

// How a text is added to an entry's path: right behind it, or after a '\'.
enum class btkFSJoin { Append, Join };

class btkFSEntryInfo;

class btkFSEntry : public btkObject {
public:
    btkFSEntry() = default;
    explicit btkFSEntry(const btkString& text);  // unparseable text: empty path
    explicit btkFSEntry(const char* text);
    btkFSEntry(const btkFSEntry& other);
    // A copy of base with text added as how says.
    btkFSEntry(const btkFSEntry& base, const char* text, btkFSJoin how);
    btkFSEntry(const btkFSEntry& base, const btkString& text);  // joined
    ~btkFSEntry() override;

    btkFSEntry& operator=(const btkFSEntry& other);
    btkFSEntry& AssignString(const btkString& text);

    // Path building; each answers the entry.
    btkFSEntry& AppendText(const char* text);
    btkFSEntry& JoinText(const char* text);
    btkFSEntry& JoinString(const btkString& text);
    btkFSEntry& JoinEntry(const btkFSEntry& other);

    btkFSPath& Path() { return m_path; }
    const btkFSPath& Path() const { return m_path; }
    // The multibyte text ("" for the empty path).
    const char* Text() { return m_path.Text(); }

    // Queries. Access: mode bits 2 write (probes with a file made and
    // removed in the directory concerned) and 1 execute (BAT, COM, EXE).
    bool Access(int32_t mode);
    bool Exists() { return Access(BTK_FS_ACCESS_EXISTS); }
    bool IsWritable() { return Access(BTK_FS_ACCESS_WRITE); }
    bool IsReadable() { return Access(BTK_FS_ACCESS_READ); }
    virtual btkFSEntryInfo* AsInfo() { return nullptr; }
    virtual bool IsFile() { return IsFileUncached(); }
    virtual bool IsFileUncached();
    virtual bool IsSymlink() { return false; }
    bool IsDirectory();
    bool IsEmptyOrDrive();
    bool IsAbsolute();

    btkString GetName();
    btkString GetExtension();
    btkString StripExtension();
    btkFSEntry GetParent();
    // The text of the nearest existing entry up the path; "" when none.
    btkString GetExistingAncestor();

    // Well-known places; each replaces the path.
    bool SetToCurrentDirectory();
    bool SetToHome();
    bool SetToTempDirectory();
    bool SetToAppData(bool common);
    // A fresh unique name in directory (the file made for it is removed).
    bool SetToTempFileIn(btkFSEntry& directory, const char* prefix);
    bool SetToTempFile(const char* prefix);

    // Operations.
    bool MakeDirectory(bool with_parents);
    bool CopyTo(btkFSEntry& target);
    bool SetReadOnly(bool on);
    // The copy behind CopyTo: 0 or a status.
    int32_t CopyEntry(btkFSEntry& target);

protected:
    // Replaces the path with a parsed text; answers false only when the
    // text could not be taken, leaving the path empty.
    void set_text(const char* text);

    btkFSPath m_path;

private:
    int32_t copy_entry(btkFSEntry& target, const btkFSEntry& top_target, int32_t depth);
    uint32_t resolved_attributes();
};

// An entry that loads and caches the attributes of what it names.
class btkFSEntryInfo : public btkFSEntry {
public:
    btkFSEntryInfo() = default;
    explicit btkFSEntryInfo(const btkString& text) : btkFSEntry(text) {}
    explicit btkFSEntryInfo(const char* text) : btkFSEntry(text) {}

    btkFSEntryInfo* AsInfo() override { return this; }
    bool IsFile() override { return m_loaded ? m_is_file : IsFileUncached(); }
    bool IsSymlink() override { return m_loaded && m_is_symlink; }
    bool IsDirectoryCached() { return m_loaded ? (!m_is_file && !m_is_symlink) : IsDirectory(); }

    // Loads the attributes; answers the new loaded flag.
    bool Refresh();
    int64_t ModificationTime() const { return m_modified; }
    int64_t Size() const { return m_size; }
    bool IsLoaded() const { return m_loaded; }

private:
    int64_t m_modified = 0;  // seconds since 1970 UTC
    bool m_is_file = false;
    bool m_is_symlink = false;
    int64_t m_size = 0;
    bool m_loaded = false;
};

// A directory's entries (without "." and ".."), owned by the list.
class btkFSList : public btkObject {
public:
    // Lists directory, keeping only names pattern matches (null: all).
    btkFSList(btkFSEntry& directory, const char* pattern);
    ~btkFSList() override;
    btkFSList(const btkFSList&) = delete;
    btkFSList& operator=(const btkFSList&) = delete;

    int32_t Count() const { return m_entries.Count(); }
    btkFSEntryInfo* At(int32_t index) const { return m_entries[index]; }
    void FreeEntries();

    // Appends new entries for the directory's names to out.
    static void ScanDirectory(const char* directory, const char* pattern, btkXArray<btkFSEntryInfo*>& out);

private:
    btkXArray<btkFSEntryInfo*> m_entries;
};

// The host's name for a path text: the long-path prefix dropped and every
// '\' the host's separator.
btkString btkFSHostName(const char* text);
// Makes the directory text names and its missing parents.
bool btkMakeDirectories(const char* text);
// The file-system status of the calling thread's last error.
int32_t btkFSMapLastError();
// The modification time of path in seconds since 1970; -1 when unknown.
int64_t btkFileModificationTime(const char* path);
