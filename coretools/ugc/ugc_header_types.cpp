// The tables behind the header's type word: object types with their ugc
// type numbers, subclass names, the subclasses each object type allows, and
// the long-term compatibility numbers of the ugc types.
#include <cstring>

#include "coretools/files/dka_types.h"
#include "coretools/services/ct_diag.h"
#include "coretools/ugc/ugc_header.h"
#include "zarevud/baselib/threadlibsrc/threadlib.h"

namespace {

// One name can stand in several rows, and so can one number. Each lookup scans from the top and
// stops at its first match, so the first row of a group gives the answer: "ASSEMBLY" yields object
// type 1, while 316 and 315 are reached only when searching by object type.
struct TypeRow {
    const char* name;
    // Zero marks a type that has an object type but no ugc number. Any other number also serves as
    // an index into s_comp_rows, so it must be non-negative and below COMP_ROWS_MAX.
    int32_t ugc_type;
    int32_t obj_type; // -2: no object type of its own
};

// Order matters: lookups take the first row that matches.
constexpr TypeRow s_types[] = {
    {"PART", 1, 2},
    {"ASSEMBLY", 2, 1},
    {"ASSEMBLY", 2, 316},
    {"ASSEMBLY", 2, 315},
    {"SECTION", 3, 16},
    {"SECTION", 3, 11},
    {"SECTION", 3, 7},
    {"DRAWING", 4, 4},
    {"DRAWING", 4, 319},
    {"LAYOUT", 5, 19},
    {"PROJECT", 6, 20},
    {"NEUTRAL", 7, 198},
    {"GROUP", 8, 27},
    {"DWGFORM", 9, 33},
    {"MFG_ASSEM", 10, 37},
    {"USER_SYMBOL", 11, -2},
    {"TOOL", 13, 47},
    {"MACHINE", 14, 48},
    {"LINESTYLE", 15, -2},
    {"XHATCH_STYLE", 18, 99},
    {"TOKEN", 16, -2},
    {"GRAPH_REPORT", 19, 105},
    {"LIGHT", 20, -2},
    {"MARKUP", 22, 116},
    {"DIAGRAM", 23, 121},
    {"DRAFT", 24, 122},
    {"CADAM_DWG", 25, -2},
    {"INTERCH_DOMAIN", 26, 124},
    {"RAYREP", 27, -2},
    {"DRAW_TABLE", 28, 128},
    {"DRFT_TABLE", 28, 162},
    {"ECR", 30, -2},
    {"WORK_FLOW", 31, -2},
    {"SUB", 32, -2},
    {"PROJ_SCHEDULE", 33, -2},
    {"RELEASEFORM", 34, -2},
    {"FEM_POST_PROC", 36, -2},
    {"PDGS_PART", 37, -2},
    {"SAVE_WIN", 38, -2},
    {"INTEGR_PROJ", 39, 303},
    {"BACKUP_LOG", 42, -2},
    {"SAVE_SEARCH", 45, -2},
    {"SINFO", 46, -2},
    {"MVC_DEFINITION", 47, -2},
    {"CMPGRP_DEF", 54, -2},
    {"MFG_TOOL_PATH", 49, 374},
    {"INST_PART", 50, 10017},
    {"INST_ASSEMBLY", 51, 10016},
    {"SIMPL_REP_ACCEL", 52, 309},
    {"TBAR_CONF", 55, -2},
    {"PICTURE", 56, 129},
    {"HALVREND_TABLE", 0, 415},
    {"FEM_NEUTRAL", 0, 414},
    {"JAR_FILE", 0, 10020},
    {"LEGACY_DESIGN_MODEL", 0, 627},
    {"OSTREL", 0, 833},
    {"LEGACY_DESIGN_DATA", 0, 843},
    {"OSTREL_APPLICATION_FILE", 0, 844},
    {"OSTREL_APPLICATION_FILE", 0, 845},
    {"TEXT", 0, 146},
    {"TS_CONF", 57, -2},
    {"FEM_MESH_PART", 58, 12910},
    {"FEM_MESH_ASSEM", 59, 12911},
    {"FEM_MESH_RESULTS", 60, 12912},
    {"OSTREL_APPLICATION_FILE", 0, 874},
    {"OSTREL_APPLICATION_FILE", 0, 875},
    {"OSTREL_APPLICATION_FILE", 0, 876},
    {"RENDER_SCENEDATA", 61, 721},
    {"EXT_NEUTRAL_DATA", 62, -2},
    {"GRV_STORED_DATA", 63, -2},
    {"PSE_DATA", 64, -2},
    {"TRY_OUT_SESSION_DATA", 65, 60084},
    {"MFGPTM_MATREM_DATA", 66, 74213},
    {"RIBBON", 67, -2},
    {"PRINT3D_CONF", 69, -2},
};
// Adding or removing a row means changing this count too, which catches a row lost by accident.
static_assert(sizeof s_types / sizeof s_types[0] == 75);

// Index + 1 is the subclass number.
constexpr const char* s_subclasses[] = {
    "BULK", "INTRCH", "SUBST_INTCHG", "FUNC_INTCHG", "REGEN_BACKUP", "REG_MFG", "SMT_MFG", "HARNESS_MFG", "MOLD",
    "CAST", "DIEFACE", "CMM", "CAV", "PROCESS", "SCAN_SET", "ASSEM_MFG", "PART_MFG", "SKEL_MODEL", "NC_MODEL",
    "MOLD_TOP_ASM", "EXT_SIMP_REP", "SHEETMETAL", "FIGURE", "WELDMENT", "MANIKIN", "MANIKIN_SEGMENT",
    "CONFIGURE_ASM", "CE_MODEL", "HARNESS_PART", "CONFIGURATION_MODULE", "CONFIGURATION_ASSEMBLY", "ECAD_ASM",
    "ECAD_BOARD_PART", "TRAY_ASSEMBLY", "INSTRUMENTED_ASSEMBLY",
};
// Taken from the array itself, so the search loop in ugc_subclass_from_name follows the list when
// it grows.
constexpr int32_t SUBCLASS_COUNT = sizeof s_subclasses / sizeof s_subclasses[0];
static_assert(SUBCLASS_COUNT == 35);

// Second names for subclasses that already have one in s_subclasses; "TOP_MANIKIN" gives 25, the
// same number as "MANIKIN". They are kept apart because a position in s_subclasses is itself a
// number, and an alias placed there would shift those after it.
struct ExtraSpelling {
    const char* name;
    int32_t subclass;
};
constexpr ExtraSpelling s_extra_spellings[] = {
    {"TOP_MANIKIN", 25}, {"SUB_MANIKIN", 26}, {"OPTION_SET_MDL", 30}, {"CNF_FACTORY", 31}};

// These values must follow the order of s_subclasses, because a name's index plus one is compared
// with them: "SHEETMETAL" sits at index 21 and SC_SHEETMETAL is 22. The compiler does not check
// the match, so insert a new subclass at the same place in both.
enum : int32_t {
    SC_NONE = -2,
    SC_BULK = 1, SC_INTRCH, SC_SUBST_INTCHG, SC_FUNC_INTCHG, SC_REGEN_BACKUP, SC_REG_MFG, SC_SMT_MFG,
    SC_HARNESS_MFG, SC_MOLD, SC_CAST, SC_DIEFACE, SC_CMM, SC_CAV, SC_PROCESS, SC_SCAN_SET, SC_ASSEM_MFG,
    SC_PART_MFG, SC_SKEL_MODEL, SC_NC_MODEL, SC_MOLD_TOP_ASM, SC_EXT_SIMP_REP, SC_SHEETMETAL, SC_FIGURE,
    SC_WELDMENT, SC_MANIKIN, SC_MANIKIN_SEGMENT, SC_CONFIGURE_ASM, SC_CE_MODEL, SC_HARNESS_PART,
    SC_CONFIGURATION_MODULE, SC_CONFIGURATION_ASSEMBLY, SC_ECAD_ASM, SC_ECAD_BOARD_PART, SC_TRAY_ASSEMBLY,
    SC_INSTRUMENTED_ASSEMBLY,
};

constexpr int32_t s_assembly_subclasses[] = {
    SC_INTRCH, SC_SUBST_INTCHG, SC_FUNC_INTCHG, SC_REG_MFG, SC_SMT_MFG, SC_HARNESS_MFG, SC_MOLD, SC_CAST,
    SC_DIEFACE, SC_CMM, SC_CAV, SC_PROCESS, SC_SCAN_SET, SC_ASSEM_MFG, SC_PART_MFG, SC_SKEL_MODEL, SC_NC_MODEL,
    SC_MOLD_TOP_ASM, SC_EXT_SIMP_REP, SC_FIGURE, SC_MANIKIN, SC_MANIKIN_SEGMENT, SC_CONFIGURE_ASM, SC_CE_MODEL,
    SC_CONFIGURATION_MODULE, SC_CONFIGURATION_ASSEMBLY, SC_ECAD_ASM, SC_TRAY_ASSEMBLY, SC_INSTRUMENTED_ASSEMBLY,
};
constexpr int32_t s_part_subclasses[] = {SC_BULK, SC_SCAN_SET, SC_SKEL_MODEL, SC_SHEETMETAL, SC_MANIKIN_SEGMENT,
                                         SC_CE_MODEL, SC_HARNESS_PART, SC_ECAD_BOARD_PART};
constexpr int32_t s_mfg_subclasses[] = {SC_REG_MFG, SC_SMT_MFG, SC_HARNESS_MFG, SC_MOLD, SC_CAST,
                                        SC_DIEFACE, SC_CMM, SC_ASSEM_MFG, SC_PART_MFG, SC_TRAY_ASSEMBLY};
constexpr int32_t s_sheetmetal[] = {SC_SHEETMETAL};
constexpr int32_t s_weldment[] = {SC_WELDMENT};
constexpr int32_t s_skeleton[] = {SC_SKEL_MODEL};
constexpr int32_t s_bulk[] = {SC_BULK};

// One object type with the subclasses it may carry. The row only points at its list, so the list
// must outlive it; the ones used here are namespace constants.
struct AllowedRow {
    int32_t obj_type;
    const int32_t* subclasses;
    int32_t count;
};
// Takes the length from the array type, so a list can grow without a separate count to keep in
// step.
template <size_t N>
constexpr AllowedRow allowed(int32_t obj_type, const int32_t (&list)[N])
{
    return {obj_type, list, static_cast<int32_t>(N)};
}
// Each object type has a single row, and ugc_subclass_allowed relies on that: it answers from the
// first matching row and looks no further.
constexpr AllowedRow s_allowed[] = {
    allowed(1, s_assembly_subclasses), allowed(2, s_part_subclasses), allowed(37, s_mfg_subclasses),
    allowed(881, s_sheetmetal),        allowed(882, s_weldment),      allowed(10030, s_skeleton),
    allowed(10031, s_bulk),
};

// Finds a row in two passes, first by the whole word and then by a row name that begins the word.
// The second pass lets a combined word such as "PART/SHEETMETAL" find "PART", but it checks no
// separator, so "PARTX" finds it as well.
const TypeRow* row_by_name(const char* text)
{
    if (!text)
        return nullptr;
    // The exact pass has to come first because "OSTREL" stands above "OSTREL_APPLICATION_FILE" and
    // is a prefix of it. With prefixes alone the longer name would give object type 833 instead of
    // 844.
    for (const TypeRow& row : s_types) {
        if (std::strcmp(row.name, text) == 0)
            return &row;
    }
    for (const TypeRow& row : s_types) {
        if (std::strncmp(row.name, text, std::strlen(row.name)) == 0)
            return &row;
    }
    return nullptr;
}

// Compatibility numbers, one row per ugc type number up to the largest.
struct CompRow {
    // Stays 0 for numbers that no row of s_types uses, such as 12 or 17, which lets
    // get_long_term_comp_num_in tell a gap from a real type.
    int32_t present;
    int32_t lowest;
    int32_t current;
};
// Must stay above the largest ugc type number, now 69, since build_tables_locked uses the number
// as an index without a check.
constexpr int32_t COMP_ROWS_MAX = 128;
CompRow s_comp_rows[COMP_ROWS_MAX];
// Number of usable rows, the largest type number plus one. It also serves as the built flag, so it
// is set only after the rows are filled.
int32_t s_comp_count = 0; // 0 until built
int32_t s_max_type = -1;
thrMutex* s_build_mutex = nullptr;

// Fills whatever is still unbuilt; each half tests its own flag, so a caller that waited for the
// mutex while another thread built the tables does nothing here. The verification callback reads
// only s_types, so it does not come back into ensure_tables.
void build_tables_locked()
{
    if (s_max_type < 0) {
        (void)obj_type_verify_ugc_types(ugc_type_from_obj_type);
        int32_t largest = 0;
        for (const TypeRow& row : s_types)
            largest = row.ugc_type > largest ? row.ugc_type : largest;
        // Must be known before the second half runs, because s_comp_count is derived from it: 69
        // gives 70 rows, 0 to 69.
        s_max_type = largest;
    }
    if (s_comp_count == 0) {
        // Types that share a number write the same values to the same row, so repeats do no harm.
        // The rows numbered 0 mark slot 0 as present too.
        for (const TypeRow& row : s_types) {
            CompRow& comp = s_comp_rows[row.ugc_type];
            comp.present = 1;
            if (row.ugc_type == 39) {
                comp.lowest = 260;
                comp.current = 260;
            } else if (row.ugc_type == 7) {
                comp.lowest = 440;
                comp.current = 1000;
            } else {
                comp.lowest = 1260;
                comp.current = 1269;
            }
        }
        s_comp_count = s_max_type + 1;
    }
}

// Every reader of s_max_type or the compatibility rows calls this first. The build runs under a
// mutex only when the thread library reports threading as enabled; otherwise it runs directly.
void ensure_tables()
{
    if (s_comp_count != 0 && s_max_type >= 0)
        return;
    thrMutex* mutex = nullptr;
    if (thrIsThreadSafe() && thrThreadingEnabled()) {
        // The library lock covers the creation of the mutex, so two threads arriving together
        // cannot each make one. It is released before the build, which the new mutex guards.
        thrLibraryLock();
        if (!s_build_mutex)
            s_build_mutex = thrCreateMutex();
        thrLibraryUnlock();
        mutex = s_build_mutex;
    }
    if (mutex)
        thrMutexLock(mutex);
    build_tables_locked();
    if (mutex)
        thrMutexUnlock(mutex);
}

} // namespace

// Returns -3 for a word that matches no row, distinct from -2 for a known type without an object
// type, such as "TOKEN".
int32_t ugc_obj_type_from_name(const char* text)
{
    const TypeRow* row = row_by_name(text);
    return row ? row->obj_type : -3;
}

// Zero has two meanings here: the word is unknown, or its row carries no ugc number, as with
// "TEXT".
int32_t ugc_type_from_name(const char* text)
{
    const TypeRow* row = row_by_name(text);
    return row ? row->ugc_type : 0;
}

// Several object types may share a number and the first row wins: 2 gives 1, and 28 gives 128
// rather than 162. An unused number gives -1, a known type without an object type -2.
int32_t ugc_obj_type_from_ugc_type(int32_t number)
{
    for (const TypeRow& row : s_types) {
        if (row.ugc_type == number)
            return row.obj_type;
    }
    return -1;
}

// The name belongs to the static table and must not be freed. For a shared number it is the first
// row's: 28 gives "DRAW_TABLE", never "DRFT_TABLE".
const char* ugc_type_name(int32_t number)
{
    for (const TypeRow& row : s_types) {
        if (row.ugc_type == number)
            return row.name;
    }
    return nullptr;
}

int32_t ugc_type_from_obj_type(int32_t id)
{
    // Many rows hold -2 as a filler. Without this test the first of them, "USER_SYMBOL", would
    // match and give 11.
    if (id == -2)
        return 0;
    for (const TypeRow& row : s_types) {
        if (row.obj_type == id)
            return row.ugc_type;
    }
    return 0;
}

int32_t ugc_max_type()
{
    ensure_tables();
    return s_max_type;
}

// Matches whole names with exact case, unlike the type lookup, so trailing characters make a name
// unknown.
int32_t ugc_subclass_from_name(const char* text)
{
    if (!text || !*text)
        return -1;
    for (int32_t i = 0; i < SUBCLASS_COUNT; i++) {
        if (std::strcmp(s_subclasses[i], text) == 0)
            return i + 1;
    }
    for (const ExtraSpelling& extra : s_extra_spellings) {
        if (std::strcmp(extra.name, text) == 0)
            return extra.subclass;
    }
    return -1;
}

// The last parameter is ignored. An object type without a row in s_allowed accepts only the two
// subclasses passed by the first test.
int32_t ugc_subclass_allowed(int32_t obj_type, int32_t subclass, int32_t)
{
    if (subclass == SC_NONE || subclass == SC_REGEN_BACKUP)
        return 1;
    // The instance types share the lists of their plain counterparts: (10017, 22) is judged as (2,
    // 22) and allowed, while (10016, 22) becomes (1, 22) and is refused.
    if (obj_type == 10016)
        obj_type = 1;
    else if (obj_type == 10017)
        obj_type = 2;
    for (const AllowedRow& row : s_allowed) {
        if (row.obj_type != obj_type)
            continue;
        for (int32_t i = 0; i < row.count; i++) {
            if (row.subclasses[i] == subclass)
                return 1;
        }
        return 0;
    }
    return 0;
}

// Splits the word at its first slash and checks both halves. "PART/SHEETMETAL" gives 22, since
// object type 2 allows it; "ASSEMBLY/SHEETMETAL" is reported as mismatched and gives -1. A word
// without a slash also gives -1, but without a report.
int32_t find_sub_class_from_combo(const char* type_word)
{
    const char* slash = type_word ? std::strchr(type_word, '/') : nullptr;
    if (!slash)
        return -1;
    char type_name[UGC_HEADER_WORD_MAX] = {};
    size_t length = static_cast<size_t>(slash - type_word);
    // An overlong type name is cut to leave the last byte of the zeroed buffer as its terminator.
    if (length >= sizeof type_name)
        length = sizeof type_name - 1;
    std::memcpy(type_name, type_word, length);
    const char* name = slash + 1;
    int32_t subclass = ugc_subclass_from_name(name);
    if (subclass < 0) {
        (void)dbg_err_crash("find_sub_class_from_combo", "unknown subclass %s", name);
        return -1;
    }
    // An unknown type name becomes object type -3, which has no row, so it ends here as a mismatch
    // unless the subclass is REGEN_BACKUP, which is accepted for any type.
    if (!ugc_subclass_allowed(ugc_obj_type_from_name(type_name), subclass, 0)) {
        (void)dbg_err_crash("find_sub_class_from_combo", "mismatched subclass %s", name);
        return -1;
    }
    return subclass;
}

// Gives 1000 for type 7, 260 for type 39 and 1269 for the other types in use. Zero means failure
// and is reported: 70 is out of range, 12 is a gap inside it.
int32_t get_long_term_comp_num_in(int32_t ugc_type)
{
    ensure_tables();
    if (ugc_type < 0 || ugc_type >= s_comp_count) {
        (void)dbg_err_crash("get_long_term_comp_num_in", "no type %d", ugc_type);
        return 0;
    }
    if (!s_comp_rows[ugc_type].present) {
        (void)dbg_err_crash("get_long_term_comp_num_in", "bad type %d", ugc_type);
        return 0;
    }
    return s_comp_rows[ugc_type].current;
}
