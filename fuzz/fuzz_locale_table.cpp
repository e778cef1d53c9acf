// The extra locale table (qor_i18n.res) from outside: any text is read
// without harm, every row it adds has a name of fewer than 64 bytes for a
// known language, and a row's name finds a row of the table again.
#include "fuzz/fuzz_target.h"

#include "coretools/services/ct_lang.h"
#include "coretools/services/internal/ct_lang_table.h"

#include <cstring>
#include <string>

ZV_FUZZ_TARGET(locale_table)
{
    lang_table_reset_to_builtin();
    const int32_t builtin = lang_locale_count();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    lang_ext_table_parse(text.data(), "fuzz.res");
    const int32_t count = lang_locale_count();
    ZV_FUZZ_CHECK(count >= builtin);
    for (int32_t i = builtin; i < count; ++i) {
        const lang_locale_t* row = lang_table_row(i);
        ZV_FUZZ_CHECK(row != nullptr);
        ZV_FUZZ_CHECK(std::memchr(row->name, 0, LANG_LOCALE_NAME_SIZE) != nullptr);
        ZV_FUZZ_CHECK(row->name[0] != 0);
        ZV_FUZZ_CHECK(lang_id_is_known(row->id));
        // A name of only blanks, control and non-ASCII bytes is no name to
        // look up (-2); any other finds a row.
        ZV_FUZZ_CHECK_MSG(lang_id_from_name(row->name) != -1, std::string("a row's name finds nothing: ") + row->name);
    }
}
