// The translation fix-up of a freshly read key: every wide text attribute
// that applications see (its name does not start with "_") is handed to
// the resource translation once, scalars as a whole, arrays per element.
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/db_compiled.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value_access.h"
#include "ui/database/internal/db_compiled_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "zarevud/rtlcore/memmgr.h"

namespace {

// Walks the members of a key's keyclass, picks the wide-text ones and runs each text through
// translate, which stores a replacement only when the resource layer hands back a different
// pointer. The walk stops at the first failure, so a 0 can leave earlier attributes already
// translated. The label as it read before translation can be held aside and is passed on only
// after the whole walk succeeded. The reader runs this once a key's entries are in and before its
// subkeys are read.
const char* const FIX = "dbkey_fix_translations";

// Hands one text to the translation and stores a replacement: 1 / 0.
int translate(db_handle key, int32_t attribute, db_handle element, int32_t index, const char16_t* text,
              db_handle value)
{
    // Starts as the key's own text, which must not be freed here. Only a pointer the call has
    // changed is a replacement that this function owns.
    auto* translated = const_cast<char16_t*>(text);
    if (_ui_trans_translate_resource_string(db_key_name(key), attribute, element, index, &translated) != 1 ||
        translated == text)
        return 1;
    // The replacement is freed whether or not the store worked, so the stored value must not
    // depend on this pointer afterwards.
    const int stored = db_modify_value(value, translated, index);
    freemem(translated);
    return stored != 0 ? 1 : 0;
}

bool is_translated(db_handle key, int32_t attribute, int32_t kind)
{
    // Masking the array bit lets scalar and array wide texts pass the same test.
    if ((kind & ~DB_KIND_ARRAY) != DB_KIND_WCHAR)
        return false;
    const char* name = _ui_krn_attr_name(key, attribute);
    return name == nullptr || name[0] != '_';
}

} // namespace

int dbkey_fix_translations(db_handle key)
{
    if (db_key_record(key) == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: NULL DBKey pointer", FIX);
        return 0;
    }
    const db_keyclass* keyclass = db_compiled_keyclass_of(key);
    if (keyclass == nullptr || keyclass->member_count == 0)
        return 1;
    char16_t* label = nullptr;
    int result = 1;
    for (uint16_t i = 0; result != 0 && i < keyclass->member_count; ++i) {
        const int32_t attribute = keyclass->members[i];
        // Must come before types[attribute] is indexed below.
        if (attribute > UI_ATTR_MAX) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong attr %d", FIX, attribute);
            result = 0;
            break;
        }
        const int32_t kind = db_value_type_kind(keyclass->types[attribute]);
        if (!is_translated(key, attribute, kind))
            continue;
        const db_slot_state state = db_compiled_slot_state(keyclass, attribute);
        // Skipped without an error, unlike an Absent slot, which fails the key.
        if (state == db_slot_state::OnParent)
            continue;
        const db_handle value = db_value_by_name(key, attribute);
        if (state == db_slot_state::Absent || value == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s: Wrong offset", FIX);
            result = 0;
            break;
        }
        void* held = nullptr;
        int32_t count = 0;
        // Here 0 means success, the reverse of the db_modify calls.
        if (db_retrieve_value_and_info(key, attribute, &held, nullptr, nullptr, &count) != 0) {
            result = 0;
            break;
        }
        if ((kind & DB_KIND_ARRAY) == 0) {
            // The copy has to be taken before translate replaces the text.
            if (attribute == DB_ATTR_LABEL && label == nullptr && _ui_get_keep_source_labels() != 0)
                label = wcstr_dup(static_cast<const char16_t*>(held));
            result = translate(key, attribute, DB_HANDLE_ERROR, 0, static_cast<const char16_t*>(held), value);
            continue;
        }
        for (int32_t e = 0; result != 0 && e < count; ++e) {
            // Each store may move the array: find the element afresh.
            if (db_retrieve_value_and_info(key, attribute, &held, nullptr, nullptr, nullptr) != 0) {
                result = 0;
                break;
            }
            // A null element is offered as an empty text. If it comes back unchanged nothing is
            // stored, so the element stays null.
            const char16_t* text = static_cast<char16_t* const*>(held)[e];
            result = translate(key, attribute, key, e, text != nullptr ? text : u"", value);
        }
    }
    if (label != nullptr) {
        if (result != 0)
            _ui_trans_tag_help_text(key, label);
        freemem(label);
    }
    return result;
}
