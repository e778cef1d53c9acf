// This module implements the service addresses of file objects, the
// subscriptions of files, and the chapter bundles of a transaction's files.
#include <algorithm>
#include <new>

#include "coretools/files/dka_dir.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_filekind.h"
#include "coretools/paths/qor_filenames.h"
#include "coretools/services/ct_diag.h"
#include "coretools/services/ct_wstr.h"
#include "coretools/storage/internal/zst_internal.h"
#include "coretools/storage/zst_support.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr const char16_t STORAGE_PREFIX[] = u"storageservice:";
// Fifteen is the prefix without its terminator: seven characters for "storage", seven for
// "service" and one for the colon. create_piaddress skips this many characters, so both constants
// have to change together.
constexpr int32_t STORAGE_PREFIX_LENGTH = 15;

// An address with the texts it points to.
struct OwnedAddress {
    // free_piaddress casts the address pointer back to OwnedAddress, which works as long as this
    // member sits at offset zero.
    ZstAddress address; // first: the address is the record
    char16_t file_name[DKA_NAME_MAX];
    char16_t name[DKA_NAME_MAX];
    // The longest scheme written here is "mailto", six characters plus the terminator, so 7 of the
    // 8 slots. A longer scheme needs a larger array, because copy_ascii checks no bounds.
    char16_t scheme[8];
    char16_t extra[DKA_NAME_MAX];
};

bool starts_with(const char16_t* text, const char16_t* prefix)
{
    while (*prefix) {
        // A text shorter than the prefix ends the loop too: its terminator differs from the next
        // prefix character, so nothing behind the terminator is read.
        if (*text++ != *prefix++)
            return false;
    }
    return true;
}

void copy_ascii(char16_t* out, const char* text)
{
    // The cast to unsigned char keeps bytes above 127 from being sign-extended. The terminator is
    // copied before the loop stops on it.
    while ((*out++ = static_cast<unsigned char>(*text++)))
        ;
}

// The scheme of a full name that is not a workspace object's.
const char* scheme_of(const char16_t* name)
{
    static const struct {
        const char16_t* prefix;
        const char* scheme;
    } prefixes[] = {
        { u"http:", "http" }, { u"ftp:", "ftp" }, { u"mailto:", "mailto" }, { u"bnfs:", "bnfs" }
    };
    // The colon belongs to the prefix and the comparison is case-sensitive: "ftp:abc" gives "ftp",
    // while "ftpabc" and "FTP:abc" fall through to "file".
    for (const auto& entry : prefixes) {
        if (starts_with(name, entry.prefix))
            return entry.scheme;
    }
    return "file";
}

// The real object behind an internal name, else a clone; null when neither.
dka* real_clone(dka* file)
{
    // Either result is owned by the caller, who ends it with dka_free_qor_file or stores it in a
    // record that does so later.
    dka* real = nullptr;
    if (dkainame_get_real_dka(file, &real) == 0 && real)
        return real;
    return dka_clone(file);
}

// The addresses of the files; false (nothing kept) when one cannot be made.
bool make_addresses(int32_t count, dka* const* files, ZstAddress** out)
{
    for (int32_t i = 0; i < count; i++) {
        out[i] = zStorage::create_piaddress(files[i]);
        if (!out[i]) {
            // Undoes the addresses made so far: if file 2 fails, entries 0 and 1 are freed. The
            // array itself stays with the caller.
            for (int32_t j = 0; j < i; j++)
                zStorage::free_piaddress(out[j]);
            return false;
        }
    }
    return true;
}

void free_addresses(int32_t count, ZstAddress** addresses)
{
    for (int32_t i = 0; i < count; i++)
        zStorage::free_piaddress(addresses[i]);
    freemem(addresses);
}

// All or nothing: a non-null result holds a usable address for each file, in the order of the
// files, so callers read the entries without testing them. free_addresses ends both the entries
// and the array.
ZstAddress** addresses_of(int32_t count, dka* const* files)
{
    auto** addresses = static_cast<ZstAddress**>(getmem(sizeof(ZstAddress*) * size_t(count)));
    if (addresses && !make_addresses(count, files, addresses)) {
        freemem(addresses);
        return nullptr;
    }
    return addresses;
}

// Refuses an empty or negative count as well as a null list, so the callers can multiply count
// into an allocation size afterwards.
bool bad_files(int32_t count, dka* const* files)
{
    if (count <= 0 || !files)
        return true;
    for (int32_t i = 0; i < count; i++) {
        if (!dka_is_valid(files[i]))
            return true;
    }
    return false;
}

} // namespace

// Builds the address from a private copy of the file object, which is freed before returning; the
// texts live in the OwnedAddress itself. The result must be ended with free_piaddress, not with
// freemem.
ZstAddress* zStorage::create_piaddress(dka* file)
{
    if (!dka_is_valid(file))
        return nullptr;
    dka* object = real_clone(file);
    if (!object)
        return nullptr;
    // The braces zero the text arrays, so a text that is not written below reads as empty; extra
    // stays that way for files outside a workspace.
    auto* owned = new (std::nothrow) OwnedAddress{};
    if (!owned) {
        dka_free_qor_file(&object);
        return nullptr;
    }
    char16_t full[DKA_NAME_MAX] = {};
    (void)dka_get_file_name(object, DKA_C_NAME | DKA_C_EXT, owned->file_name);
    (void)dka_get_full_name(object, full);
    // A directory is addressed without its trailing separator, so the strip has to come before the
    // name is copied out of full.
    if (dka_is_dir(object))
        (void)wcstr_strip_trailing_sep(full, 1);
    // For example "storageservice:ftp:abc" is kept as "ftp:abc", and scheme_of then sees "ftp:" at
    // the start. With the prefix left on, it would answer "file".
    const char16_t* name = starts_with(full, STORAGE_PREFIX) ? full + STORAGE_PREFIX_LENGTH : full;
    ct_wcscpy(owned->name, name);
    // The file layer composes a name behind a device-like prefix with
    // Windows separators; the service addresses paths of this host.
    for (char16_t* c = owned->name; *c; c++) {
        if (*c == u'\\')
            *c = u'/';
    }
    // The scheme of a workspace object comes from its location, not its name: a location starting
    // with "zqpub:" gives "zqpub", others give "zqws". The location text also becomes the
    // address's extra part.
    if (dka_is_loc_type(object, DKA_LOC_WORKSPACE)) {
        char16_t location[DKA_NAME_MAX] = {};
        (void)dka_get_location_string(object, location, nullptr);
        copy_ascii(owned->scheme, starts_with(location, u"zqpub:") ? "zqpub" : "zqws");
        ct_wcscpy(owned->extra, location);
    } else {
        copy_ascii(owned->scheme, scheme_of(owned->name));
    }
    dka_free_qor_file(&object);
    // The address points into its own record, so the texts last as long as it does and a bitwise
    // copy of the address must not outlive it.
    owned->address = ZstAddress{ owned->file_name, u"", owned->name, u"", owned->scheme, owned->extra };
    return &owned->address;
}

void zStorage::free_piaddress(ZstAddress* address)
{
    delete reinterpret_cast<OwnedAddress*>(address);
}

// Modes run parallel to files, one per file. The files become addresses, are paired with their
// modes, sorted by name and sent to the session in one call.
int32_t* zst_subscribe_to_pis(int32_t count, dka* const* files, const int32_t* modes)
{
    const char* name = "zst_subscribe_to_pis";
    ZstTimer timer(ZST_TIMER_SUBSCRIBE);
    if (bad_files(count, files) || !modes) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    (void)zst_record_system_files(count, files);
    ZstSession* session = zStorage::get_session();
    if (!session) {
        dbg_err_crash(name, "can't connect to storage service");
        return nullptr;
    }
    ZstAddress** addresses = addresses_of(count, files);
    auto* table = static_cast<ZstSubscription*>(getmem(sizeof(ZstSubscription) * size_t(count)));
    auto* result = static_cast<int32_t*>(getmem(sizeof(int32_t) * size_t(count)));
    // The three allocations are tested together; whichever succeeded is given back, the addresses
    // with their entries.
    if (!addresses || !table || !result) {
        if (addresses)
            free_addresses(count, addresses);
        freemem(table);
        freemem(result);
        return nullptr;
    }
    for (int32_t i = 0; i < count; i++) {
        table[i] = ZstSubscription{ addresses[i], modes[i] };
        // Modes above 1 drop the cached directory data of the file before the service is asked.
        // zst_subscribe_pis passes 3, so its files take this path.
        if (modes[i] > 1)
            dka_dir_cache_invalidate(files[i], 0);
    }
    // Sorting moves the pairs and not the addresses array, so a mode stays with its address while
    // the table order no longer matches the files.
    std::sort(table, table + count, [](const ZstSubscription& a, const ZstSubscription& b) {
        return ct_wcscmp(a.address->name, b.address->name) < 0;
    });
    if (auto* subscribe = zst_slot(session->methods, &ZstSessionMethods::subscribe)) {
        ZstTextList* answers = subscribe(session, table, count);
        auto* free_texts = zst_slot(session->methods, &ZstSessionMethods::free_texts);
        if (answers && free_texts)
            free_texts(session, answers);
    }
    // The table borrows its address pointers, so it is freed plainly and free_addresses then ends
    // the addresses once.
    freemem(table);
    free_addresses(count, addresses);
    return result;
}

int32_t* zst_subscribe_all_to_pis(int32_t count, dka* const* files, int32_t mode)
{
    // A count of zero or less would become a wrong allocation size, so it goes straight on with
    // null modes and is reported there as invalid input.
    if (count <= 0)
        return zst_subscribe_to_pis(count, files, nullptr);
    auto* modes = static_cast<int32_t*>(getmem(sizeof(int32_t) * size_t(count)));
    if (!modes)
        return nullptr;
    std::fill(modes, modes + count, mode);
    int32_t* result = zst_subscribe_to_pis(count, files, modes);
    freemem(modes);
    return result;
}

int32_t* zst_subscribe_pis(int32_t count, dka* const* files)
{
    return zst_subscribe_all_to_pis(count, files, 3);
}

// Zero is returned for bad input, a missing session, failed addresses and a missing method alike;
// otherwise the service's own answer is passed on.
int32_t zst_unsubscribe_from_pis(int32_t count, dka* const* files)
{
    const char* name = "zst_unsubscribe_from_pis";
    ZstTimer timer(ZST_TIMER_SUBSCRIBE);
    if (bad_files(count, files)) {
        dbg_err_crash(name, "invalid input");
        return 0;
    }
    ZstSession* session = zStorage::get_session();
    if (!session) {
        dbg_err_crash(name, "can't connect to storage service");
        return 0;
    }
    ZstAddress** addresses = addresses_of(count, files);
    if (!addresses)
        return 0;
    auto* unsubscribe = zst_slot(session->methods, &ZstSessionMethods::unsubscribe);
    const int32_t flag = unsubscribe ? unsubscribe(session, addresses, count) : 0;
    free_addresses(count, addresses);
    return flag;
}

// Returns one record per file, in the order of the files, or null; a partly filled array is not
// handed out. The records keep txn without owning it.
zst_pi** zstt_get_pis(zst_txn* txn, int32_t count, dka* const* files)
{
    const char* name = "zstt_get_pis";
    ZstTimer timer(ZST_TIMER_BUNDLES);
    auto* get_bundles = txn && txn->service ? zst_slot(txn->service->methods, &ZstServiceTxnMethods::get_bundles)
                                            : nullptr;
    if (!get_bundles || bad_files(count, files)) {
        dbg_err_crash(name, "invalid input");
        return nullptr;
    }
    ZstAddress** addresses = addresses_of(count, files);
    auto** bundles = static_cast<ZstBundle**>(getmem(sizeof(ZstBundle*) * size_t(count)));
    auto** records = static_cast<zst_pi**>(getmem(sizeof(zst_pi*) * size_t(count)));
    int32_t found = -1;
    if (addresses && bundles && records)
        found = get_bundles(txn->service, addresses, count, bundles, count);
    if (addresses)
        free_addresses(count, addresses);
    // Fewer bundles than files fails the whole call. The initial -1 makes a failed allocation take
    // the same path, since count is at least 1 here.
    bool complete = found == count;
    for (int32_t i = 0; complete && i < count; i++) {
        dka* file = real_clone(files[i]);
        records[i] = file && bundles[i] ? new (std::nothrow) zst_pi{ bundles[i], file, txn } : nullptr;
        if (!records[i]) {
            dka_free_qor_file(&file);
            complete = false;
        } else {
            // The record now owns the bundle. Clearing the slot keeps the cleanup below from
            // releasing it a second time.
            bundles[i] = nullptr;
        }
    }
    if (!complete && records) {
        // This loop covers the slots the building loop did not reach as well; they have to be
        // null, which zst_pi_free ignores.
        for (int32_t i = 0; i < count; i++)
            zst_pi_free(records[i]);
        // Releases the bundles that no record took over. With found at -1 the loop does not run,
        // and a found above count is cut to the array's size.
        for (int32_t i = 0; bundles && i < std::min(found, count); i++) {
            if (bundles[i])
                if (auto* release = zst_slot(bundles[i]->methods, &ZstBundleMethods::release))
                    release(bundles[i]);
        }
        freemem(records);
        records = nullptr;
    }
    freemem(bundles);
    return records;
}

// Ends the bundle, the file object and the record. The transaction named in the record is left
// alone, as it belongs to whoever opened it.
void zst_pi_free(zst_pi* pi)
{
    if (!pi)
        return;
    if (pi->bundle)
        if (auto* release = zst_slot(pi->bundle->methods, &ZstBundleMethods::release))
            release(pi->bundle);
    dka_free_qor_file(&pi->file);
    delete pi;
}
