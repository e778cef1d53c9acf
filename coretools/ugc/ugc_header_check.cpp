// The version check of an open container file against the type and release
// its reader expects, the object type of a file's header, and the
// solid-retrieval information a caller attaches to an open file.
#include <cstring>

#include "coretools/files/dka.h"
#include "coretools/files/dka_io.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/paths/qor_filekind.h"
#include "coretools/services/ct_color.h"
#include "coretools/services/ct_dbmsop.h"
#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_file.h"
#include "coretools/ugc/ugc_header.h"
#include "coretools/ugc/ugc_message.h"

namespace {

// Decides whether an open file may be read as an expected type, finds the object type from a
// file's header and keeps a caller's colour record on an open file. The version check compares
// types first and compatibility numbers second, and for a newer file sets the error before
// choosing at most one message. The header lookup runs the reader and then the parser, and closes
// the file object only if it opened it. The colour calls share one pointer in the file record, so
// it must be set before it is read.
constexpr int32_t UNCHECKED_TYPES[] = {29, 35, 68};
constexpr int32_t ANY_TYPE = UGC_KIND_ANY;
constexpr int32_t PART_OR_ASSEMBLY_HOLDER = 886;
constexpr int32_t REAL_NAME_COMPONENTS = 24;

int32_t is_part_or_assembly(int32_t type)
{
    return type == 1 || type == 2;
}

// Whether the file object names an internal-name file (whose real file
// stands behind it).
int32_t is_internal_name(dka* object)
{
    return dka_is_loc_type(object, DKA_LOC_INTERNAL_NAME);
}

} // namespace

int32_t ugc_check_version_dbtype(ugc_file* file, int32_t expected, const char* type_word, int32_t* type_out)
{
    // These types pass before the file is looked at, so even an invalid file answers 1 here.
    for (int32_t unchecked : UNCHECKED_TYPES) {
        if (expected == unchecked) {
            if (type_out)
                *type_out = expected;
            return 1;
        }
    }
    if (!ugc_file_is_valid(file))
        return 0;
    dka* object = ugc_file_dka(file);
    int32_t obj_type = object ? dka_get_obj_type(object) : -1;
    if (type_word && expected != ANY_TYPE) {
        int32_t found = ugc_type_from_name(type_word);
        if (found != expected) {
            // For an object of type 886 the types 1 and 2 stand in for each other, so finding 2
            // where 1 was expected is accepted.
            if (!(obj_type == PART_OR_ASSEMBLY_HOLDER && is_part_or_assembly(found) && is_part_or_assembly(expected))) {
                (void)dbg_info_msg("ugc_check_version_dbtype", "file %d != expected %d", found, expected);
                return 0;
            }
        }
        // From here the type found in the file counts: its compatibility number is looked up, and
        // it is what type_out receives.
        expected = found;
    }
    int32_t current = get_long_term_comp_num_in(expected);
    // A header without a number takes the current one and so passes.
    int32_t number = file->compat_number == -1 ? current : file->compat_number;
    if (number <= current) {
        if (type_out)
            *type_out = expected;
        return 1;
    }

    file->error = UGC_TOO_NEW;
    int32_t shown = 0;
    // 1267 gets this message, while 1268 goes on to the general ones. It comes before the context
    // is asked, so suppression there does not silence it.
    if (number >= 1265 && number <= 1279 && number % 2 == 1) {
        ugc_user_message(obj_type == 315 || obj_type == 316 ? UGC_MSG_TOO_NEW_ODD_ASSEMBLY : UGC_MSG_TOO_NEW_ODD,
                         file->name);
        shown = 1;
    }
    if (file->context && dbmsop_retr_can_retr_too_new(file->context)) {
        (void)dbmsop_retr_suppress_too_new_msg(file->context);
        return 0;
    }
    if (shown)
        return 0;
    dka* real = nullptr;
    // Unless the real file can be found, the message below names the file as it was opened.
    if (object && is_internal_name(object) && dkainame_get_real_dka(object, &real) == 0 && real) {
        char16_t real_name[DKA_NAME_MAX] = {};
        (void)dka_get_file_name(real, REAL_NAME_COMPONENTS, real_name);
        ugc_user_message(UGC_MSG_TOO_NEW_INTERNAL, real_name);
        return 0;
    }
    ugc_user_message(UGC_MSG_TOO_NEW, file->name);
    return 0;
}

int32_t dka_get_ugc_obj_type(dka* file, int32_t position)
{
    if (!dka_is_valid(file))
        return -1;
    int32_t opened_here = 0;
    if (!dka_is_open(file)) {
        if (dka_fopen_str(file, 0, "rb") != 0)
            return -1;
        opened_here = 1;
    }
    int32_t result = -1;
    // A position of 0 or less skips the move and reads from where the object stands.
    if (position <= 0 || dka_set_file_position(file, position) == 0) {
        char line[UGC_HEADER_LINE_MAX];
        char text[UGC_HEADER_TEXT_MAX];
        char first_word[UGC_HEADER_WORD_MAX];
        char16_t name[UGC_HEADER_WIDE_MAX];
        int32_t form = 0;
        int32_t version = 0;
        int32_t cr_flag = 0;
        // Only a positive length goes on to the parser; the -1 given for versions -1 and -2 leaves
        // the result at -1.
        if (header_file(u"header", file, 0, line, text, first_word, &form, name, &version, nullptr, nullptr,
                        &cr_flag) > 0) {
            ugc_header_fields fields{};
            if (ugc_parse_header(text, &fields, nullptr, nullptr, nullptr) >= 3)
                result = ugc_obj_type_from_name(fields.type_word);
        }
    }
    if (opened_here)
        (void)dka_close(file);
    return result;
}

// ---- Solid-retrieval information ---------------------------------------------------------------

void* qor_get_solid_retr_info(ugc_file* file)
{
    if (ugc_file_is_valid(file) && file->solid_retr_info)
        return file->solid_retr_info;
    (void)dbg_err_crash("qor_get_solid_retr_info", "no solid retr info in UGC");
    return nullptr;
}

int32_t qor_set_solid_retr_info(ugc_file* file, qor_solid_retr_info* info)
{
    if (!ugc_file_is_valid(file))
        return 0;
    // Only the pointer is kept, so the record must outlive its use through the file. A null info
    // detaches it.
    file->solid_retr_info = info;
    return 1;
}

const ref_color* qor_solid_retr_color(ugc_file* file)
{
    auto* info = static_cast<qor_solid_retr_info*>(qor_get_solid_retr_info(file));
    return info ? &info->color : nullptr;
}

// Declared with the colour model (the core services know no container
// file); model_context is the open model file.
int32_t ref_color_init_from_model(ref_color* record, void*, void* model_context)
{
    const ref_color* color = qor_solid_retr_color(static_cast<ugc_file*>(model_context));
    if (color && record)
        (void)ref_color_copy(record, color);
    return 0;
}
