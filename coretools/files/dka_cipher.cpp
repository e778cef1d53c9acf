// Enciphered copies between open file objects, and the enciphered write-back
// of a closing substitute. The cipher itself is installed from above
// through its function table, with the process-wide key; without one a copy
// cannot be set up.
#include "coretools/files/dka_io.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/internal/dka_internal.h"
#include "zarevud/rtlcore/memmgr.h"

#include <cstring>

namespace {

constexpr int32_t CHUNK = 16384;
constexpr int32_t KEY_BYTES = 32;
constexpr char SIGNATURE[4] = {'\x1D', '\x9F', '\xA5', '\xA6'};

DkaCipher s_cipher;
bool s_has_cipher = false;
unsigned char s_process_key[KEY_BYTES];
int32_t s_process_key_length = 0;
int32_t s_record_type = -1;

void free_record(void* value)
{
    freemem(value);
}

void copy_record(void* source, void** destination)
{
    *destination = getmem(sizeof(DkaEncipheredRecord));
    std::memcpy(*destination, source, sizeof(DkaEncipheredRecord));
}

int32_t record_type()
{
    dataslot_type_id(free_record, copy_record, nullptr, &s_record_type);
    return s_record_type;
}

bool has_file(dka* object)
{
    return object->stream != nullptr && object->stream->file != nullptr;
}

// Sets the cipher up for a key cut to 32 bytes and zero-padded; false
// without a cipher or a key, or when the cipher refuses the key.
bool set_up_key(const unsigned char* key, int32_t key_length)
{
    if (!s_has_cipher || key == nullptr || key_length <= 0)
        return false;
    const int32_t length = key_length < KEY_BYTES ? key_length : KEY_BYTES;
    unsigned char padded[KEY_BYTES] = {};
    std::memcpy(padded, key, static_cast<size_t>(length));
    return s_cipher.set_key(s_cipher.context, padded, KEY_BYTES) == 0;
}

// The substitute's content, rewound, goes enciphered (after the signature)
// into a clone of the record's target. The target is opened (and so
// emptied) only once the cipher takes the key. 0 or the first failure.
int32_t write_back(dka* substitute, const DkaEncipheredRecord* record)
{
    if (!set_up_key(s_process_key, s_process_key_length)) {
        dbg_err_crash("dka_close", "no cipher for the enciphered write-back");
        return DKA_FAILED;
    }
    dka* clone = dka_clone(record->target != nullptr ? record->target : record->first);
    if (clone == nullptr)
        return DKA_NO_MEMORY;
    dka_mark_enciphered_copy(clone, 1);
    dka_put_encode(clone, ENC_T_RAW);
    int32_t result = dka_fopen_str(clone, 0, "wb");
    if (result == DKA_OK)
        result = dka_write_file(clone, 4, SIGNATURE);
    if (result == DKA_OK)
        result = dka_rewind_file(substitute);
    if (result == DKA_OK)
        result = dka_and_copy(substitute, clone, s_process_key, s_process_key_length, 0);
    const int32_t closed = dka_is_open(clone) ? dka_close(clone) : DKA_OK;
    dka_free_qor_file(&clone);
    return result != DKA_OK ? result : closed;
}

} // namespace

void dka_set_cipher(const DkaCipher* cipher)
{
    s_has_cipher = cipher != nullptr && cipher->size >= static_cast<int32_t>(sizeof(DkaCipher));
    if (s_has_cipher)
        s_cipher = *cipher;
}

void dka_set_process_key(const unsigned char* key, int32_t length)
{
    std::memset(s_process_key, 0, sizeof s_process_key);
    s_process_key_length = key != nullptr && length > 0 ? (length < KEY_BYTES ? length : KEY_BYTES) : 0;
    if (s_process_key_length > 0)
        std::memcpy(s_process_key, key, static_cast<size_t>(s_process_key_length));
}

int32_t dka_and_copy(dka* source, dka* target, const unsigned char* key, int32_t key_length, int32_t direction)
{
    static const char* const name = "dka_and_copy";
    if (!dka_is_open(source) || !dka_is_open(target))
        return DKA_INVALID;
    if (!has_file(source) || !has_file(target))
        return DKA_NO_STREAM;
    if (!set_up_key(key, key_length))
        return DKA_FAILED;
    const int32_t length = key_length < KEY_BYTES ? key_length : KEY_BYTES;
    auto* chunk = static_cast<unsigned char*>(getmem_null(CHUNK));
    if (chunk == nullptr)
        return DKA_FAILED;
    bool short_before = false;
    int32_t result = DKA_OK;
    for (;;) {
        int32_t got = 0;
        if (dka_read_file(source, CHUNK, &got, reinterpret_cast<char*>(chunk)) != DKA_OK || got <= 0)
            break;
        if (short_before)
            dbg_err_crash(name, "read size problem");
        short_before = got < CHUNK;
        // The tail beyond a whole multiple of the key length stays clear.
        const int32_t whole = got - got % length;
        if (whole > 0) {
            if (direction == 0)
                s_cipher.encipher(s_cipher.context, chunk, whole);
            else
                s_cipher.decipher(s_cipher.context, chunk, whole);
        }
        if (dka_write_file(target, got, reinterpret_cast<char*>(chunk)) != DKA_OK) {
            dbg_err_crash(name, "write problem");
            result = DKA_FAILED;
            break;
        }
    }
    freemem(chunk);
    return result;
}

int32_t dka_attach_enciphered_record(dka* substitute, const DkaEncipheredRecord* record)
{
    if (!dka_valid(substitute) || record == nullptr)
        return DKA_INVALID;
    void** slot = dka_get_data_slot(substitute, record_type(), 1);
    if (slot == nullptr)
        return DKA_INVALID;
    if (*slot == nullptr)
        *slot = getmem(sizeof(DkaEncipheredRecord));
    std::memcpy(*slot, record, sizeof(DkaEncipheredRecord));
    return DKA_OK;
}

bool dka_close_enciphered_substitute(dka* substitute, int32_t* result)
{
    void** slot = dka_get_data_slot(substitute, record_type(), 0);
    if (slot == nullptr || *slot == nullptr)
        return false;
    const auto* record = static_cast<const DkaEncipheredRecord*>(*slot);
    int32_t written = DKA_OK;
    if ((record->flags & 0x4) && (std::strchr(record->mode, 'w') != nullptr || std::strchr(record->mode, 'a') != nullptr))
        written = write_back(substitute, record);
    // The substitute goes whatever its close answers.
    const int32_t closed = dka_is_open(substitute) ? dka_close(substitute) : DKA_OK;
    dka_free_qor_file(&substitute);
    *result = written != DKA_OK ? written : closed;
    return true;
}
