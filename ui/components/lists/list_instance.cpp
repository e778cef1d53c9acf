// This module implements what a List sets up when its platform object is
// made and releases when it is destroyed: the images and cursors it names,
// loaded for its resource search place, its frame widths from the style,
// and the generic destroy after them.
#include <cstdint>

#include "ui/components/buttons/internal/button_internal.h"
#include "ui/components/class_steps/internal/comp_views.h"
#include "ui/components/lists/internal/list_internal.h"
#include "ui/database/db_handle.h"
#include "ui/database/queries/style_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_genclass.h"

namespace list {

namespace {

const int32_t s_list_cursors[] = {ATTR_CURSOR, ATTR_DRAG_CURSOR, ATTR_ILLEGAL_DRAG_CURSOR};
const int32_t s_list_images[] = {ATTR_ITEM_IMAGE, ATTR_GROUP_IMAGES, ATTR_UNSELECTED_IMAGE, ATTR_SELECTED_IMAGE,
                                 ATTR_DONT_CARE_IMAGE};
const int32_t s_list_released[] = {ATTR_ITEM_IMAGE,      ATTR_GROUP_IMAGES, ATTR_UNSELECTED_IMAGE,
                                   ATTR_SELECTED_IMAGE,  ATTR_DONT_CARE_IMAGE, ATTR_CURSOR,
                                   ATTR_DRAG_CURSOR,     ATTR_ILLEGAL_DRAG_CURSOR};

} // namespace

int list_create_instance(db_handle parent, db_handle list, const char*)
{
    (void)btn::load_images(list, s_list_cursors, count_of(s_list_cursors), s_list_images, count_of(s_list_images));
    (void)_ui_attr_modify_int(list, ATTR_LIST_INNER_SHADOW, 0);
    int32_t widths[4] = {0, 0, 0, 0};
    if (int_of(list, ATTR_DECORATED) != 0 &&
        _ui_style_query_content_margins(int_of(list, ATTR_STYLE_ID), PART_LIST, widths) != 0)
        widths[0] = widths[1] = widths[2] = widths[3] = 0;
    const int32_t sides[] = {ATTR_LEFT_DECOR, ATTR_TOP_DECOR, ATTR_RIGHT_DECOR, ATTR_BOTTOM_DECOR};
    for (int32_t i = 0; i < 4; ++i)
        (void)_ui_attr_modify_int(list, sides[i], widths[i]);
    return comp::call_row_slot(list_platform().create, parent, list);
}

int list_destroy(db_handle list)
{
    // No later event or timer may reach the List once it is gone.
    list_forget_list_gesture(list);
    list_forget_kept(list);
    if (is_realized(list))
        (void)comp::drop_platform_level(list, list_platform().destroy);
    btn::btn_destroy_images(list, s_list_released, count_of(s_list_released));
    return _ui_genclass_destroy(list);
}

} // namespace list
