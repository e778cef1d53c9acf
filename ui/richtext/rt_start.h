// The start of the rich text engine: fills the tables through which the
// graphics layer, the image formats and the other lower subsystems reach
// it. Call it after the graphics layer has filled its own slots. Main
// thread only.
#pragma once

void _ui_richtext_start();
