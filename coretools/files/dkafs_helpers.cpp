// Drive and working-directory helpers of the standard file system kind.
#include "coretools/files/dkafs.h"

#include "coretools/services/ct_mbconv.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/files/internal/dka_internal.h"
#include "platform/plat_crtfile.h"
#include "zarevud/rtlcore/srcwrappers/btk_calls.h"

#include <cstring>
#include <unistd.h>

namespace {

// Accepts only names with a single leading slash, so "/srv/a" passes while "//srv/a" and "C:/a"
// are refused. On failure out is left untouched.
bool host_path_narrow(const char16_t* path, char* out, size_t room)
{
    if (path == nullptr || path[0] != u'/' || path[1] == u'/' || dka_wide_length(path) >= DKA_NAME_MAX)
        return false;
    char narrow[DKA_NAME_MAX * 4];
    // The length check includes the terminator: strlen must stay below room for the strcpy to fit.
    if (ct_wstostr(narrow, path) == nullptr || std::strlen(narrow) >= room)
        return false;
    std::strcpy(out, narrow);
    return true;
}

} // namespace

// Numbers letters from 1, so 'A' and 'a' give 1 and 'z' gives 26. Other characters give -1, which
// is why callers test for a negative result.
int32_t dkafs_drive_number(char16_t letter)
{
    if (letter >= u'A' && letter <= u'Z')
        return letter - u'A' + 1;
    if (letter >= u'a' && letter <= u'z')
        return letter - u'a' + 1;
    return -1;
}

// Puts a drive in front of a rooted path in place, so "/dir" becomes "C:/dir" when the base object
// is on C. The buffer must hold DKA_NAME_MAX units; on a 0 return it is unchanged.
int32_t dkafs_root_on_drive(char16_t* path, const dka* object)
{
    if (path == nullptr || !dka_is_separator(path[0]) || dka_is_separator(path[1]))
        return 0;
    const dka* base = object != nullptr ? object : dka_cur_dir_object();
    if (!dka_valid(base) || base->loc_type != DKA_LOC_STD_FS)
        return 0;
    const dka_range drive = base->ranges[DKA_LOC2];
    if (drive.end - drive.start != 1 || base->name[drive.start] == u'/')
        return 0;
    const int32_t length = dka_wide_length(path);
    if (length + 2 >= DKA_NAME_MAX)
        return 0;
    // Source and target overlap, hence memmove; the extra unit carries the terminator along.
    std::memmove(path + 2, path, sizeof(char16_t) * (length + 1));
    path[0] = base->name[drive.start];
    path[1] = u':';
    return 1;
}

// A device "C" with path "dir" or no path answers 1, and with "/dir" answers 0. An object without
// a device, or with the host's "/" as device, is never drive-relative.
int32_t dkafs_is_drive_relative(const dka* object)
{
    if (!dka_valid(object) || object->loc_type != DKA_LOC_STD_FS)
        return 0;
    const dka_range drive = object->ranges[DKA_LOC2];
    if (drive.end == drive.start || (drive.end - drive.start == 1 && object->name[drive.start] == u'/'))
        return 0;
    const dka_range path = object->ranges[DKA_LOC3];
    return path.end == path.start || object->name[path.start] != u'/' ? 1 : 0;
}

int32_t dkafs_get_cwd(char16_t* out)
{
    if (out == nullptr)
        return 0;
    char narrow[DKA_NAME_MAX * 4];
    if (getcwd(narrow, sizeof narrow) == nullptr)
        return 0;
    char16_t wide[DKA_NAME_MAX * 4];
    // The bound leaves one unit spare after the terminator in a DKA_NAME_MAX buffer.
    if (ct_strtows(wide, narrow) == nullptr || dka_wide_length(wide) >= DKA_NAME_MAX - 1)
        return 0;
    std::memcpy(out, wide, sizeof(char16_t) * (dka_wide_length(wide) + 1));
    return dka_wide_length(out);
}

int32_t dkafs_set_cwd(const char16_t* path)
{
    char narrow[DKA_NAME_MAX * 4];
    if (!host_path_narrow(path, narrow, sizeof narrow))
        return 0; // drive and share names are not host paths
    return chdir(narrow) == 0 ? 1 : 0;
}

int32_t dkafs_drive_type(const char16_t* root)
{
    if (root != nullptr && root[0] == u'/' && (root[1] == 0))
        return DKAFS_DRIVE_FIXED;
    return DKAFS_DRIVE_NO_ROOT;
}

int32_t dkafs_get_attributes(const char16_t* path)
{
    char narrow[DKA_NAME_MAX * 4];
    if (!host_path_narrow(path, narrow, sizeof narrow))
        return -1;
    PlatStat64i32 status{};
    if (btk_stat(narrow, &status) != 0)
        return -1;
    int32_t attributes = (status.mode & PLAT_S_IFDIR) ? DKAFS_ATTR_DIRECTORY : 0;
    if (access(narrow, W_OK) != 0)
        attributes |= DKAFS_ATTR_READONLY;
    // A last component starting with a dot is hidden, as in "/a/.git", but "." and ".." are
    // excluded. With a trailing slash the last component is empty and the test fails.
    const char* base = std::strrchr(narrow, '/');
    if (base != nullptr && base[1] == '.' && base[2] != '\0' && !(base[2] == '.' && base[3] == '\0'))
        attributes |= DKAFS_ATTR_HIDDEN;
    // The normal attribute stands alone: it is returned only when no other bit is set.
    return attributes == 0 ? DKAFS_ATTR_NORMAL : attributes;
}
