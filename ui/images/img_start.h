// The start of the image store: fills the image query table through which
// the UI database, the kernel, the graphics and the platform layers reach
// the store. Call it before the toolkit starts. Main thread only.
#pragma once

// Fills the image queries with the store's operations.
void _ui_images_start();
