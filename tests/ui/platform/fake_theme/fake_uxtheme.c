/* A stand-in for the visual-styles library with the entry points the
   platform layer looks up: each call is told on the standard error, so that
   a test sees which were made; IsAppThemed answers what the test set. The
   variant built with FAKE_UXTHEME_NO_DOCUMENTATION lacks one required
   entry point. */
#include <stdint.h>
#include <stdio.h>

#define EXPORT __attribute__((visibility("default")))

static int s_themed = 1;

static void told(const char* name)
{
    fprintf(stderr, "fake uxtheme: %s\n", name);
}

EXPORT void fake_uxtheme_set_themed(int themed)
{
    s_themed = themed;
}

EXPORT void* OpenThemeData(void* window, const uint16_t* classes)
{
    (void)window;
    (void)classes;
    told("OpenThemeData");
    return (void*)0x5EED;
}

EXPORT int32_t CloseThemeData(void* theme)
{
    (void)theme;
    told("CloseThemeData");
    return 0;
}

EXPORT int32_t GetThemeInt(void* theme, int32_t part, int32_t state, int32_t property, int32_t* value)
{
    (void)theme;
    (void)part;
    (void)state;
    told("GetThemeInt");
    *value = property + 1;
    return 0;
}

EXPORT int32_t DrawThemeText(void* theme, void* dc, int32_t part, int32_t state, const uint16_t* text, int32_t count,
                             uint32_t flags, uint32_t flags2, const void* rect)
{
    (void)theme, (void)dc, (void)part, (void)state, (void)text, (void)count, (void)flags, (void)flags2, (void)rect;
    told("DrawThemeText");
    return 1;
}

EXPORT int32_t DrawThemeTextEx(void* theme, void* dc, int32_t part, int32_t state, const uint16_t* text,
                               int32_t count, uint32_t flags, void* rect, const void* options)
{
    (void)theme, (void)dc, (void)part, (void)state, (void)text, (void)count, (void)flags, (void)rect, (void)options;
    told("DrawThemeTextEx");
    return 2;
}

EXPORT int32_t IsAppThemed(void)
{
    return s_themed;
}

EXPORT int32_t IsThemeActive(void)
{
    told("IsThemeActive");
    return 1;
}

EXPORT int32_t BufferedPaintInit(void)
{
    told("BufferedPaintInit");
    return 0;
}

/* Entry points the platform layer requires but these tests do not call. */
#define UNCALLED(name) \
    EXPORT int32_t name(void) { told(#name); return 0; }
UNCALLED(DrawThemeBackground)
UNCALLED(DrawThemeEdge)
UNCALLED(GetThemeBackgroundContentRect)
UNCALLED(GetThemeBackgroundExtent)
UNCALLED(GetThemeColor)
UNCALLED(GetThemeSysColor)
UNCALLED(GetThemeFont)
UNCALLED(GetThemeSysFont)
UNCALLED(GetThemeEnumValue)
UNCALLED(GetThemeMargins)
UNCALLED(GetThemePartSize)
UNCALLED(GetThemeTextExtent)
UNCALLED(GetThemeBackgroundRegion)
UNCALLED(HitTestThemeBackground)
UNCALLED(IsThemePartDefined)
UNCALLED(IsThemeBackgroundPartiallyTransparent)
UNCALLED(GetCurrentThemeName)
UNCALLED(GetThemeTransitionDuration)
#ifndef FAKE_UXTHEME_NO_DOCUMENTATION
UNCALLED(GetThemeDocumentationProperty)
#endif
