// The start of the component kinds of this folder: fills the kernel's
// tables of class method fillers with the kinds built here, before the
// kernel registers its classes. Main thread only.
#pragma once

void _ui_components_start();
