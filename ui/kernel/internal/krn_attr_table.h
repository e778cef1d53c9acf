// The fixed rows of the attribute registry: ids 1 to 576 and 776 to 800
// with their database value types and names, in ascending id order.
#pragma once

#include <cstdint>

struct krn_attr_row {
    int32_t id;
    int32_t value_type; // a DB_TYPE_* of ui/database/db_value.h
    const char* name;
};

inline constexpr int32_t KRN_ATTR_ROW_COUNT = 601;
extern const krn_attr_row g_krn_attr_rows[KRN_ATTR_ROW_COUNT];
