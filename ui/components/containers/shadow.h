// The Shadow component kind (class 26): an invisible overlay bound to
// another component of its dialog (its associate), which takes the
// pointer and keys over it and turns them into actions of its own with
// the component under the pointer as target; it computes the resize mark
// under the pointer and serves moving things by a band. Offers the kind's
// method filler. Main thread only.
#pragma once

#include "ui/database/db_handle.h"
#include "ui/kernel/krn_class.h"

// Fills the Shadow's class record over the superclass defaults: private
// attribute names, class defaults, application attributes, operations,
// trail actions and the methods. 0, or -1 after a report.
int _ui_shadow_get_methods(db_handle class_key, ui_krn_class_methods* class_methods,
                           ui_krn_setup_methods* setup_methods, ui_krn_inst_methods* inst_methods);
