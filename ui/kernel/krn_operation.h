// The class road of component operations: running an operation through the
// do_operation slot of the component's class, without the id check, the
// trace or the set mirror that the public road adds. Arguments are a run of
// 8-byte slots starting after the operation id; every consumer reads them
// from the first slot. Main thread only.
#pragma once

#include <cstdint>

#include "ui/database/db_handle.h"

// 0 when the class's do_operation slot ran and did not answer -1; else -1
// after a report.
int _ui_krn_class_do_voperation(db_handle component, int32_t operation, void* arguments);
// 1 for the operations a component set repeats on its other members.
[[nodiscard]] int _ui_krn_operation_is_mirrored(int32_t operation);
