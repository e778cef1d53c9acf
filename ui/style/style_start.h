// The start of the style manager: fills the tables through which the
// layers below reach it. Call it before the toolkit starts. Main thread only.
#pragma once

// Fills the style queries with the style manager's operations.
void _ui_style_start();
