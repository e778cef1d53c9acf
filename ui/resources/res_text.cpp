// Growable texts and the option switches of the resource subsystem.
#include "ui/resources/internal/res_text.h"

#include <cstdarg>
#include <cstring>

#include "coretools/services/ct_lang.h"
#include "ui/database/ui_getenv.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_seams.h"
#include "zarevud/rtlcore/memmgr.h"

// Adds count bytes of more, or the bytes before its zero when count is negative. The data stays
// zero-terminated, and length leaves that zero out. When the total would pass 0x7fffffff or memory
// runs out, the result is -1 and the text is unchanged. more must not point into the text itself,
// since growing frees the old buffer before more is copied.
int res_text_append(res_text* text, const char* more, int32_t count)
{
    if (more == nullptr)
        more = "";
    const size_t add = count < 0 ? std::strlen(more) : static_cast<size_t>(count);
    const size_t need = static_cast<size_t>(text->length) + add + 1;
    if (need > 0x7fffffff)
        return -1;
    if (text->data == nullptr || need > static_cast<size_t>(text->capacity)) {
        // Doubling keeps the number of copies low over many small appends: a need of 200 takes the
        // room from 64 through 128 to 256.
        size_t room = text->capacity > 0 ? static_cast<size_t>(text->capacity) : 64;
        while (room < need)
            room *= 2;
        // The doubled room can pass what the int32_t capacity holds even when need does not;
        // exactly need is taken then.
        if (room > 0x7fffffff)
            room = need;
        char* grown = static_cast<char*>(getmem(room));
        if (grown == nullptr)
            return -1;
        if (text->length > 0)
            std::memcpy(grown, text->data, static_cast<size_t>(text->length));
        freemem(text->data);
        text->data = grown;
        text->capacity = static_cast<int32_t>(room);
    }
    std::memcpy(text->data + text->length, more, add);
    text->length += static_cast<int32_t>(add);
    text->data[text->length] = 0;
    return 0;
}

// Keeps the buffer and its capacity, so the next appends can reuse them; res_text_free gives the
// memory back.
void res_text_clear(res_text* text)
{
    text->length = 0;
    if (text->data != nullptr)
        text->data[0] = 0;
}

void res_text_free(res_text* text)
{
    freemem(text->data);
    *text = res_text{};
}

// Gives "" before the first append, so callers need no null check. The pointer holds only until
// the next append or free, as either may release the buffer.
const char* res_text_get(const res_text* text)
{
    return text->data != nullptr ? text->data : "";
}

namespace {

constexpr ui_hidden_name kCurrentDir = ui_hide_name("UI_SEARCH_CURRENT_DIR");
constexpr ui_hidden_name kLowerCase = ui_hide_name("UI_SEARCH_LOWER_CASE");
constexpr ui_hidden_name kMessages = ui_hide_name("UI_RESOURCE_MESSAGES");
constexpr ui_hidden_name kDllLookup = ui_hide_name("UI_RESOURCE_DLL_LOOKUP");
constexpr ui_hidden_name kKeepKeywords = ui_hide_name("UI_RESOURCE_DLL_KEEP_KEYWORDS");
constexpr ui_hidden_name kUseDlls = ui_hide_name("UI_USE_RESOURCE_DLLS");
constexpr ui_hidden_name kUseDllsOther = ui_hide_name("UI_RESOURCE_DLLS");
constexpr ui_hidden_name kCheckCopy = ui_hide_name("UI_CHECK_RESDLL_COPY");
constexpr ui_hidden_name kImagesFromDlls = ui_hide_name("UI_IMAGES_FROM_RESOURCE_DLLS");
constexpr ui_hidden_name kImagesFromDllsOther = ui_hide_name("UI_IMAGE_RESOURCE_DLLS");
constexpr ui_hidden_name kReload = ui_hide_name("UI_RELOAD_RESOURCES");

struct cached_switch {
    int read;
    const char* value; // an owned copy, or null
};

cached_switch s_switches[RES_SWITCH_COUNT];

const char* read_switch(res_switch which)
{
    switch (which) {
    case RES_SWITCH_CURRENT_DIR:
        return _ui_getenv_hidden(kCurrentDir);
    case RES_SWITCH_LOWER_CASE:
        return _ui_getenv_hidden(kLowerCase);
    case RES_SWITCH_MESSAGES:
        return _ui_getenv_hidden(kMessages);
    case RES_SWITCH_DLL_LOOKUP:
        return _ui_getenv_hidden(kDllLookup);
    case RES_SWITCH_KEEP_KEYWORDS:
        return _ui_getenv_hidden(kKeepKeywords);
    case RES_SWITCH_USE_DLLS: {
        // The first name wins with any non-null value; the second is asked only when the first
        // gives null.
        const char* value = _ui_getenv_hidden(kUseDlls);
        return value != nullptr ? value : _ui_getenv_hidden(kUseDllsOther);
    }
    case RES_SWITCH_CHECK_COPY:
        return _ui_getenv_hidden(kCheckCopy);
    case RES_SWITCH_IMAGES_FROM_DLLS: {
        const char* value = _ui_getenv_hidden(kImagesFromDlls);
        return value != nullptr ? value : _ui_getenv_hidden(kImagesFromDllsOther);
    }
    case RES_SWITCH_RELOAD:
        return _ui_getenv_hidden(kReload);
    case RES_SWITCH_COUNT:
        break;
    }
    return nullptr;
}

} // namespace

// Reads a switch once and then answers from the cache, so a changed setting has no effect until
// res_switches_reset. The cache owns the text returned. which indexes the cache and must be below
// RES_SWITCH_COUNT.
const char* res_switch_value(res_switch which)
{
    cached_switch& entry = s_switches[which];
    if (!entry.read) {
        // The settings reader keeps one static buffer: keep a copy.
        const char* value = read_switch(which);
        if (value != nullptr) {
            const size_t length = std::strlen(value);
            char* copy = static_cast<char*>(getmem(length + 1));
            if (copy != nullptr)
                std::memcpy(copy, value, length + 1);
            entry.value = copy;
        }
        // Set for a null value too, so that an unset switch is not looked up again.
        entry.read = 1;
    }
    return entry.value;
}

// Only the first letter counts: "false" and "Fx" give 0, while "0", "" and an unset switch give 1.
int res_switch_on_unless_false(res_switch which)
{
    const char* value = res_switch_value(which);
    return value != nullptr && (value[0] == 'F' || value[0] == 'f') ? 0 : 1;
}

// Frees the texts res_switch_value has handed out, so no caller may still hold one.
void res_switches_reset()
{
    for (cached_switch& entry : s_switches) {
        freemem(const_cast<char*>(entry.value));
        entry = cached_switch{};
    }
}

void res_info(const char* format, ...)
{
    if (!res_switch_on_unless_false(RES_SWITCH_MESSAGES))
        return;
    va_list args;
    va_start(args, format);
    uimsg_vinfo(UIMSG_APPLICATION, format, args);
    va_end(args);
}

int32_t res_current_language()
{
    return _ui_krn_seam_get_language();
}

const char* res_language_name(int32_t language)
{
    if (language < 0)
        return nullptr;
    // An entry with an empty name counts as no language, so callers have only null to test for.
    const lang_locale_t* entry = lang_canonical_entry(language);
    return entry != nullptr && entry->name[0] != 0 ? entry->name : nullptr;
}
