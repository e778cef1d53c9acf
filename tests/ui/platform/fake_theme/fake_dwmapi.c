/* A stand-in for the desktop-composition library: composition is on. */
#include <stdint.h>
#include <stdio.h>

/* Exports three entry points that each return 0, the success code; the composition query also
   prints a line and sets its flag, while the other two ignore their arguments. */
#define EXPORT __attribute__((visibility("default")))

EXPORT int32_t DwmIsCompositionEnabled(int32_t* enabled)
{
    fprintf(stderr, "fake dwmapi: DwmIsCompositionEnabled\n");
    *enabled = 1;
    return 0;
}

EXPORT int32_t DwmExtendFrameIntoClientArea(void* window, const void* margins)
{
    (void)window;
    (void)margins;
    return 0;
}

EXPORT int32_t DwmSetWindowAttribute(void* window, uint32_t attribute, const void* value, uint32_t size)
{
    (void)window, (void)attribute, (void)value, (void)size;
    return 0;
}
