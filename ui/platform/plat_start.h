// The start of the UI platform layer: fills the table through which the
// kernel and the graphics layer reach it (ui/platform/plat_queries.h).
#pragma once

void _ui_platform_start();
