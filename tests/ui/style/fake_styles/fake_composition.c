/* A stand-in for the desktop-composition library: composition is on, and
   the frame extensions asked of it are kept for the tests to read. */
#include <stdint.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct {
    int32_t left, right, top, bottom;
} Margins;

static Margins s_margins;
static void* s_window;
static int s_extended;

EXPORT int32_t DwmIsCompositionEnabled(int32_t* enabled)
{
    *enabled = 1;
    return 0;
}

EXPORT int32_t DwmExtendFrameIntoClientArea(void* window, const Margins* margins)
{
    s_window = window;
    s_margins = *margins;
    ++s_extended;
    return 0;
}

EXPORT int32_t DwmSetWindowAttribute(void* window, uint32_t attribute, const void* value, uint32_t size)
{
    (void)window, (void)attribute, (void)value, (void)size;
    return 0;
}

/* How often the frame was extended, the last window and its margins. */
EXPORT int fake_composition_extended(void** window, Margins* margins)
{
    *window = s_window;
    *margins = s_margins;
    return s_extended;
}
