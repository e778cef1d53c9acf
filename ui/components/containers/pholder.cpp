// This module implements the PHolder: its class record, the keeping of
// settings under ".values", and the hand-over to the real component once
// the placeholder fix-up of the resource manager can run.
#include "ui/components/containers/pholder.h"

#include <initializer_list>
#include <iterator>

#include "coretools/services/ct_strdup.h"
#include "ui/components/class_steps/internal/comp_class.h"
#include "ui/components/class_steps/internal/comp_ids.h"
#include "ui/components/containers/internal/layout_internal.h"
#include "ui/database/db_key.h"
#include "ui/database/db_value.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/queries/krn_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/res_copy.h"
#include "ui/resources/res_pholder.h"
#include "zarevud/rtlcore/memmgr.h"

using namespace comp;

namespace {

// The two names must stay neighbours: resource_value_kept shuts out 263 and 264 by testing below
// the first and above the second, so a number placed between them would be shut out as well.
enum : int32_t {
    ATTR_FILE_NAME = 263,
    ATTR_RES_NAME = 264,
    ATTR_USE_VISIBLE = 575,
};

// UI_ATTR_END closes the table. The text defaults travel as pointers cast to integers, so they
// must point at storage that lasts as long as the table, as string literals do.
const ui_attr_default s_pholder_class_defaults[] = {
    {59, 0}, {61, 0}, {60, 0}, {62, 0}, {57, -1}, {58, -1}, {ATTR_LEFT_OFFSET, -1}, {ATTR_TOP_OFFSET, -1},
    {ATTR_RIGHT_OFFSET, -1}, {ATTR_BOTTOM_OFFSET, -1}, {70, -1}, {71, -1}, {787, 0}, {ATTR_VISIBLE, 0},
    {ATTR_MAPPED, 0}, {ATTR_FILE_NAME, reinterpret_cast<intptr_t>("")}, {ATTR_RES_NAME, reinterpret_cast<intptr_t>("")},
    {ATTR_AUTO_COPY, 0}, {ATTR_USE_OFFSETS, 0}, {ATTR_USE_VISIBLE, 0}, {UI_ATTR_END, 0},
};

const int32_t s_pholder_appl_attrs[] = {
    ATTR_AUTO_COPY, ATTR_USE_OFFSETS, ATTR_USE_VISIBLE, ATTR_FILE_NAME, ATTR_RES_NAME, ATTR_LEFT_OFFSET,
    ATTR_TOP_OFFSET, ATTR_RIGHT_OFFSET, ATTR_BOTTOM_OFFSET, ATTR_VISIBLE, ATTR_MAPPED,
};

// Takes whatever subkey comes first without looking at its name, so ".values" has to stay the
// holder's first subkey. DB_HANDLE_ERROR stands for no subkey, and pholder_store_value takes it as
// the sign to make one.
db_handle kept_values(db_handle holder)
{
    return db_first_subkey(holder);
}

// Keeps one setting under ".values", made on first use.
int pholder_store_value(db_handle holder, int32_t attribute, const void* value, int32_t count)
{
    db_handle values = kept_values(holder);
    if (values == DB_HANDLE_ERROR) {
        values = db_add_subkey(holder, ".values", DB_KEYCLASS_PLAIN);
        if (values == DB_HANDLE_ERROR ||
            db_add_value(values, ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(-1), 0) == DB_HANDLE_ERROR)
            return -1;
    }
    // An attribute already kept is changed in place. A new one needs its value type, looked up by
    // attribute number; without a known type the call fails with -1 and adds no value.
    if (_ui_krn_has_attr(values, attribute) == 1)
        return _ui_attr_modify(values, attribute, value, count) == -1 ? -1 : 0;
    int32_t type = -1;
    if (_ui_krn_attr_value_class(attribute, &type) != 0 || type < 0)
        return -1;
    return db_add_value(values, static_cast<uint32_t>(attribute), static_cast<uint32_t>(type), value, count) ==
                   DB_HANDLE_ERROR
               ? -1
               : 0;
}

bool pholder_has_value(db_handle holder, int32_t attribute)
{
    const db_handle values = kept_values(holder);
    return values != DB_HANDLE_ERROR && _ui_krn_has_attr(values, attribute) == 1;
}

// The copy belongs to the caller, who frees it with freemem; null stands for a missing text or a
// failed read. Having a copy lets replace_by_resource go on using the name after the fix-up has
// worked on the holder.
char* pholder_name_copy(db_handle holder, int32_t attribute)
{
    const char* text = nullptr;
    return _ui_attr_retrieve(holder, attribute, &text) == -1 || text == nullptr ? nullptr : cstr_dup(text);
}

// Puts the real component in the placeholder's place once both names are
// known, and brings it up when its parent is up.
int replace_by_resource(db_handle holder)
{
    char* file = pholder_name_copy(holder, ATTR_FILE_NAME);
    char* resource = pholder_name_copy(holder, ATTR_RES_NAME);
    int result = 0;
    // pholder_modify comes here after either name changes, so the first name to arrive finds the
    // other one not yet set and the call ends with 0. The second name starts the replacement.
    if (file != nullptr && resource != nullptr && file[0] != 0 && resource[0] != 0) {
        const int auto_copy = layout::int_or(holder, ATTR_AUTO_COPY, 0);
        // The path is copied before the fix-up because the error report needs it afterwards.
        char* holder_path = cstr_dup(layout::path(holder));
        const db_handle real = _ui_fixup_pholder_refs(holder, file, resource, auto_copy);
        if (real == DB_HANDLE_ERROR) {
            uimsg_error(UIMSG_APPLICATION, "Failed to fix up placeholder resource '%s' on component '%s'", file,
                        holder_path != nullptr ? holder_path : "");
            result = -1;
        } else {
            (void)_ui_mgr_fixup_pholders(real);
            const db_handle parent = _ui_krn_get_db_parent(real);
            // Under an unmanaged parent the real component is not brought up here, and a menu pane
            // is passed over too. The resize notice goes out only once the subtree was managed
            // with success.
            if (parent != DB_HANDLE_ERROR && _ui_krn_is_managed(parent) == 1 &&
                _ui_krn_get_class_id(real) != KRN_CLASS_MENU_PANE && _ui_krn_manage_sub_tree(real) == 0)
                (void)_ui_krn_child_resized_notify(real);
        }
        freemem(holder_path);
    }
    freemem(file);
    freemem(resource);
    return result;
}

// Splits changes three ways: a name is stored on the holder and may set off the replacement, the
// three switches stay on the holder where pholder_setup and replace_by_resource read them, and
// other attributes go under ".values".
int pholder_modify(db_handle holder, int32_t attribute, const void* value, int32_t count)
{
    switch (attribute) {
    case ATTR_FILE_NAME:
    case ATTR_RES_NAME:
        if (_ui_attr_modify(holder, attribute, value, count) == -1)
            return -1;
        return replace_by_resource(holder);
    case ATTR_USE_OFFSETS:
    case ATTR_AUTO_COPY:
    case ATTR_USE_VISIBLE:
        return _ui_attr_modify(holder, attribute, value, count);
    default:
        if (pholder_store_value(holder, attribute, value, count) == -1) {
            uimsg_error(UIMSG_UI_INTERNAL, "%s - Failed to add value to attr key", "pholder_modify");
            return -1;
        }
        return 0;
    }
}

// Every modify goes through: the key's own values are not the kept ones.
int pholder_same_value(db_handle, int32_t, const void*, int32_t)
{
    return 1;
}

bool resource_value_kept(db_handle, int32_t attribute)
{
    // 262 and 265 give true, 263 and 264 give false. Those two are the attributes for which
    // pholder_modify calls replace_by_resource.
    return attribute < ATTR_FILE_NAME || (attribute > ATTR_RES_NAME && attribute < UI_ATTR_END);
}

int pholder_init_resource(db_handle holder, db_handle resource)
{
    // Placeholders in the resource and placeholder databases keep their
    // settings where they are.
    if (_ui_krn_on_instance_tree(holder) != 1)
        return 0;
    return _ui_res_pass_values(resource, resource_value_kept, pholder_modify, holder);
}

// A value already under ".values" wins over the holder's own, and an attribute the holder lacks
// adds nothing. The value is read and stored as a single integer, which suits the offsets and
// visibility flags passed in.
void keep_own_value(db_handle holder, int32_t attribute)
{
    if (pholder_has_value(holder, attribute) || _ui_krn_has_attr(holder, attribute) != 1)
        return;
    (void)pholder_store_value(holder, attribute, db_int_data(_ui_attr_retrieve_int(holder, attribute)), 1);
}

int pholder_setup(db_handle, db_handle holder, const char*)
{
    if (layout::flag(holder, ATTR_USE_OFFSETS)) {
        for (int32_t attribute : {ATTR_BOTTOM_OFFSET, ATTR_RIGHT_OFFSET, ATTR_TOP_OFFSET, ATTR_LEFT_OFFSET})
            keep_own_value(holder, attribute);
    }
    if (layout::flag(holder, ATTR_USE_VISIBLE)) {
        for (int32_t attribute : {ATTR_MAPPED, ATTR_VISIBLE})
            keep_own_value(holder, attribute);
    }
    return 0;
}

int pholder_nothing(db_handle)
{
    return 0;
}

int pholder_resize(db_handle, const ui_rect*)
{
    return 0;
}

// Both sizes are zero, so the placeholder itself asks for no room in a layout.
int pholder_get_size(db_handle, ui_size* natural, ui_size* minimum)
{
    *natural = {0, 0};
    *minimum = {0, 0};
    return 0;
}

} // namespace

int _ui_pholder_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                            ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* methods)
{
    static const comp::class_record record = {
        .defaults = s_pholder_class_defaults,
        .application_attrs = s_pholder_appl_attrs,
    };
    // Registration comes first, so a failure returns before the method tables are touched.
    if (comp::register_class_record("_ui_pholder_get_methods", class_key, record) != 0)
        return -1;
    class_methods->init_resource = pholder_init_resource;
    setup_methods->init_instance = pholder_setup;
    methods->same_value = pholder_same_value;
    methods->modify = pholder_modify;
    methods->destroy = pholder_nothing;
    methods->refresh_colors = pholder_nothing;
    methods->resize = pholder_resize;
    methods->get_size = pholder_get_size;
    return 0;
}
