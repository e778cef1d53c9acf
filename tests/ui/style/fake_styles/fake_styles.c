/* A stand-in for the visual-styles library with a small table of classes
   (those the style manager's part map names), fixed metrics, margins,
   fonts, colours, durations and regions. It draws through the drawing calls
   the test program hands it: every part is a solid rectangle whose colour
   encodes class, part and state; tabs carry a marker band along their top
   edge, buttons and toolbar parts a dark one-pixel border, progress bars a
   grey right end (or grey throughout when the test asks). Text is drawn
   with the program's text call; composited text is written straight into
   the 32-bit target with alpha. The last text call and its options are
   kept for the tests to read. IsAppThemed answers what the test set. */
#include <stdint.h>
#include <string.h>

/* Answers theme calls with values computed from a class number, so that a test can work out each
   expected pixel or size. OpenThemeData turns a class name into a small number used as the handle,
   and the calls that depend on a class turn it back with class_of and return 1 when it is unknown.
   Painting goes through the callbacks in s_drawing, which the test program has to set first;
   without them nothing is filled and text calls report failure. The themed flag, dark-bar flag,
   font, text record and open count are static, so they carry over from one test to the next within
   a process. */
#define EXPORT __attribute__((visibility("default")))

typedef struct {
    int32_t left, top, right, bottom;
} Rect;

/* The order is left, right, top, bottom, unlike Rect with left, top, right, bottom. Positional
   initialisers depend on it, so the two must not be mixed up. */
typedef struct {
    int32_t left, right, top, bottom;
} Margins;

typedef struct {
    int32_t cx, cy;
} Size;

typedef struct {
    int32_t x, y;
} Point;

typedef struct {
    int32_t height, width, escapement, orientation, weight;
    uint8_t italic, underline, strike_out, charset, out_precision, clip_precision, quality, pitch_and_family;
    uint16_t face[32];
} LogFont;

/* Callers fill this structure, so the order and width of its fields are part of the interface. Of
   the flags only 0x1 (use text_color) and 0x2000 (composited) change what is drawn here. */
typedef struct {
    uint32_t size, flags, text_color, border_color, shadow_color;
    int32_t shadow_type, shadow_x, shadow_y, border_size, font_property, color_property, state, apply_overlay,
        glow_size;
    void* callback;
    intptr_t callback_data;
} TextOptions;

/* The program's drawing calls. */
typedef struct {
    int32_t (*fill_rect)(void* dc, const Rect* rect, void* brush);
    /* Together with delete_object this has to be set whenever fill_rect is, because fill tests
       only fill_rect before it calls all three. */
    void* (*create_solid_brush)(uint32_t color);
    int32_t (*delete_object)(void* object);
    int32_t (*draw_text)(void* dc, const uint16_t* text, int32_t count, Rect* rect, uint32_t format);
    uint32_t (*set_text_color)(void* dc, uint32_t color);
    void* (*create_rect_region)(int32_t left, int32_t top, int32_t right, int32_t bottom);
    /* Gives the pixels of the bitmap behind dc and its size, or null if there are none. The width
       also serves as the row length when a pixel is addressed. */
    void* (*current_bitmap_bits)(void* dc, int32_t* width, int32_t* height);
} Drawing;

/* What the last text call was given. */
typedef struct {
    int32_t part, state, count;
    uint32_t format, option_flags, text_color;
    int32_t glow_size;
    /* Goes up with each recorded call and is not reset here, so a test compares the count before
       and after. */
    int32_t calls;
} TextRecord;

/* The position in this list plus one is the handle, the number in the enumeration below and the
   input of the colour formula. Reordering or inserting a name changes all three: TAB is the ninth
   entry and therefore 9. */
static const char* const kClasses[] = {"BUTTON", "TOOLBAR", "HEADER",  "SCROLLBAR", "COMBOBOX", "LISTVIEW",
                                       "LISTBOX", "EDIT",   "TAB",     "TRACKBAR",  "SPIN",     "PROGRESS",
                                       "MENU",    "REBAR",  "TREEVIEW", "STATUS",   "TOOLTIP",  "WINDOW"};
enum { CLASS_COUNT = sizeof kClasses / sizeof kClasses[0] };
enum { BUTTON = 1, TOOLBAR = 2, TAB = 9, PROGRESS = 12, TOOLTIP = 17, WINDOW = 18 };

static int s_themed = 1;
static int s_dark_bar = 0;
static Drawing s_drawing;
static TextRecord s_text;
/* A negative height asks for a character height of 12 rather than a cell height. The unset rest of
   face is zero and so ends the name. */
static LogFont s_font = {-12, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, {'D', 'e', 'j', 'a', 'V', 'u', ' ', 'S', 'a', 'n', 's'}};
/* Counts successful opens only; closing a theme does not lower it. */
static int s_opened = 0;

/* Theme handles are the class numbers 1 to CLASS_COUNT. */
static int class_of(void* theme)
{
    /* The range is tested at full pointer width before the cast to int, so a large foreign pointer
       can't be cut down to a valid number. Null and unknown handles give 0. */
    intptr_t n = (intptr_t)theme;
    return n >= 1 && n <= CLASS_COUNT ? (int)n : 0;
}

EXPORT void fake_styles_set_themed(int themed)
{
    s_themed = themed;
}

EXPORT void fake_styles_set_drawing(const Drawing* drawing)
{
    /* The table is copied, so the caller's structure may go away afterwards, but the functions it
       points to must stay loaded. */
    s_drawing = *drawing;
}

EXPORT void fake_styles_set_dark_bar(int dark)
{
    s_dark_bar = dark;
}

EXPORT void fake_styles_set_font(const LogFont* font)
{
    s_font = *font;
}

EXPORT const TextRecord* fake_styles_last_text(void)
{
    /* Points at the live record, not a snapshot: the next text call overwrites what the caller
       sees. */
    return &s_text;
}

EXPORT int fake_styles_opened(void)
{
    return s_opened;
}

/* The colour (0x00BBGGRR) a class, part and state are drawn in. */
EXPORT uint32_t fake_styles_color(int class_number, int32_t part, int32_t state)
{
    /* Blue carries the class, green the part and red the state: class 1, part 1, state 2 gives
       0x00320102. The highest class, 18, gives blue 220 and still fits a byte; parts and states
       above 255 keep only their low byte. */
    return (uint32_t)(40 + class_number * 10) << 16 | (uint32_t)(part & 0xFF) << 8 | (uint32_t)(state & 0xFF);
}

/* None of these can equal a class colour, whose blue byte is a multiple of 10 from 50 to 220; here
   blue is 0, 16 and 96. */
enum { MARKER = 0x0000FFFF, BORDER = 0x00101010, GREY = 0x00606060 };

static void fill(void* dc, int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t color, const Rect* clip)
{
    Rect r = {left, top, right, bottom};
    /* Cuts the rectangle down to the clip; a null clip leaves it whole. */
    if (clip != NULL) {
        if (r.left < clip->left) r.left = clip->left;
        if (r.top < clip->top) r.top = clip->top;
        if (r.right > clip->right) r.right = clip->right;
        if (r.bottom > clip->bottom) r.bottom = clip->bottom;
    }
    /* Leaves before a brush is made, so an empty or fully clipped rectangle creates nothing that
       would need deleting. */
    if (r.right <= r.left || r.bottom <= r.top || s_drawing.fill_rect == NULL)
        return;
    void* brush = s_drawing.create_solid_brush(color);
    s_drawing.fill_rect(dc, &r, brush);
    s_drawing.delete_object(brush);
}

EXPORT void* OpenThemeData(void* window, const uint16_t* classes)
{
    (void)window;
    for (int i = 0; i < CLASS_COUNT; ++i) {
        const char* name = kClasses[i];
        int k = 0;
        /* Also stops at the end of classes, since its zero can't match a remaining letter of name,
           so the text is not read past its end. */
        while (name[k] != 0 && classes[k] == (uint16_t)name[k])
            ++k;
        /* Both texts must end together, so a prefix, a longer name or a list of several classes
           finds nothing. Letter case counts too. */
        if (name[k] == 0 && classes[k] == 0) {
            ++s_opened;
            /* Adding one keeps the first class apart from the null that means not found. */
            return (void*)(intptr_t)(i + 1);
        }
    }
    return NULL;
}

EXPORT int32_t CloseThemeData(void* theme)
{
    /* The handle is only a number, so there is nothing to release; the result just tells whether
       it was valid. */
    return class_of(theme) ? 0 : 1;
}

EXPORT int32_t DrawThemeBackground(void* theme, void* dc, int32_t part, int32_t state, const Rect* rect,
                                   const Rect* clip)
{
    const int c = class_of(theme);
    if (!c || rect == NULL)
        return 1;
    const uint32_t color = fake_styles_color(c, part, state);
    /* The body goes first because the band, border and grey end below are painted over it. */
    fill(dc, rect->left, rect->top, rect->right, rect->bottom, color, clip);
    if (c == TAB)
        fill(dc, rect->left, rect->top, rect->right, rect->top + 2, MARKER, clip);
    if (c == BUTTON || c == TOOLBAR) {
        /* The edges are taken from rect and not from the clip, so a clipped button shows a cut-off
           border rather than a new one along the clip. */
        fill(dc, rect->left, rect->top, rect->right, rect->top + 1, BORDER, clip);
        fill(dc, rect->left, rect->bottom - 1, rect->right, rect->bottom, BORDER, clip);
        fill(dc, rect->left, rect->top, rect->left + 1, rect->bottom, BORDER, clip);
        fill(dc, rect->right - 1, rect->top, rect->right, rect->bottom, BORDER, clip);
    }
    /* The grey end takes the last four pixels: a bar from 0 to 20 is grey from 16 to 20. With the
       dark bar set it starts at the left and covers the whole bar. */
    if (c == PROGRESS && (part == 3 || part == 5))
        fill(dc, s_dark_bar ? rect->left : rect->right - 4, rect->top, rect->right, rect->bottom, GREY, clip);
    return 0;
}

EXPORT int32_t DrawThemeEdge(void* theme, void* dc, int32_t part, int32_t state, const Rect* rect, uint32_t edge,
                             uint32_t flags, Rect* content)
{
    (void)theme, (void)dc, (void)part, (void)state, (void)rect, (void)edge, (void)flags, (void)content;
    /* Edges are refused for any theme, and content is left unwritten. */
    return 1;
}

static void record_text(int32_t part, int32_t state, int32_t count, uint32_t format, const TextOptions* options)
{
    s_text.part = part;
    s_text.state = state;
    s_text.count = count;
    s_text.format = format;
    /* Without options these fields become 0, so nothing from an earlier call lingers. The colour
       is kept whether or not the flags ask for it. */
    s_text.option_flags = options != NULL ? options->flags : 0;
    s_text.text_color = options != NULL ? options->text_color : 0;
    s_text.glow_size = options != NULL ? options->glow_size : 0;
    ++s_text.calls;
}

EXPORT int32_t DrawThemeText(void* theme, void* dc, int32_t part, int32_t state, const uint16_t* text, int32_t count,
                             uint32_t format, uint32_t format2, const Rect* rect)
{
    (void)format2;
    if (!class_of(theme))
        return 1;
    /* Recorded before drawing, so the record tells what was asked even if the drawing call is
       missing or fails. */
    record_text(part, state, count, format, NULL);
    /* The drawing call takes a rectangle it may change, so it gets a copy and the caller's stays
       as it was. */
    Rect r = *rect;
    /* The program's call reports success with a nonzero value, the theme call with 0, so the
       result is turned round. */
    return s_drawing.draw_text != NULL && s_drawing.draw_text(dc, text, count, &r, format) ? 0 : 1;
}

/* Composited text: an opaque box per character straight into the 32-bit
   bitmap (the program's text call leaves alpha alone); otherwise as
   DrawThemeText in the option's colour. */
EXPORT int32_t DrawThemeTextEx(void* theme, void* dc, int32_t part, int32_t state, const uint16_t* text,
                               int32_t count, uint32_t format, Rect* rect, const TextOptions* options)
{
    if (!class_of(theme))
        return 1;
    record_text(part, state, count, format, options);
    if (options != NULL && (options->flags & 0x2000) != 0) {
        int32_t width = 0;
        int32_t height = 0;
        uint32_t* bits = s_drawing.current_bitmap_bits != NULL ? s_drawing.current_bitmap_bits(dc, &width, &height)
                                                               : NULL;
        if (bits == NULL)
            return 1;
        /* Each character takes 6 by 8 pixels: three characters from x = 10 fill columns 10 to 27.
           The loop ends at the rectangle or the bitmap, whichever comes first, and the inner test
           skips negative coordinates that would index before the pixels. */
        for (int32_t y = rect->top; y < rect->top + 8 && y < height && y < rect->bottom; ++y)
            for (int32_t x = rect->left; x < rect->left + 6 * count && x < width && x < rect->right; ++x)
                if (x >= 0 && y >= 0)
                    bits[(size_t)y * (size_t)width + (size_t)x] = 0xFFFFFFFFu;
        return 0;
    }
    /* Without flag 0x1 the text keeps the colour already set on dc. */
    if (options != NULL && (options->flags & 0x1) != 0 && s_drawing.set_text_color != NULL)
        s_drawing.set_text_color(dc, options->text_color);
    Rect r = *rect;
    return s_drawing.draw_text != NULL && s_drawing.draw_text(dc, text, count, &r, format) ? 0 : 1;
}

EXPORT int32_t GetThemeBackgroundContentRect(void* theme, void* dc, int32_t part, int32_t state, const Rect* bounds,
                                             Rect* content)
{
    (void)dc, (void)part, (void)state;
    /* The four insets all differ, so a swapped edge is noticed: 0, 0, 100, 30 becomes 2, 3, 96,
       25. */
    if (!class_of(theme))
        return 1;
    *content = (Rect){bounds->left + 2, bounds->top + 3, bounds->right - 4, bounds->bottom - 5};
    return 0;
}

EXPORT int32_t GetThemeBackgroundExtent(void* theme, void* dc, int32_t part, int32_t state, const Rect* content,
                                        Rect* extent)
{
    (void)dc, (void)part, (void)state;
    /* Grows each side by one pixel, so it does not undo the insets of the content rectangle: 10,
       10, 20, 20 becomes 9, 9, 21, 21. */
    if (!class_of(theme))
        return 1;
    *extent = (Rect){content->left - 1, content->top - 1, content->right + 1, content->bottom + 1};
    return 0;
}

/* Text colours repeat the Normal colour in the Hot state of buttons. */
EXPORT int32_t GetThemeColor(void* theme, int32_t part, int32_t state, int32_t property, uint32_t* color)
{
    const int c = class_of(theme);
    if (!c || (property != 3803 && property != 3802))
        return 1;
    /* Must come before the colour is computed, as the state is part of it. Property 3802 then
       flips the top bit of each colour byte, so button part 1 in state 1 or 2 gives 0x00320101 for
       3803 and 0x00B28181 for 3802. */
    if (c == BUTTON && part == 1 && state == 2)
        state = 1;
    *color = fake_styles_color(c, part, state) ^ (property == 3802 ? 0x00808080u : 0u);
    return 0;
}

EXPORT int32_t GetThemeSysColor(void* theme, int32_t index)
{
    (void)theme, (void)index;
    /* This result is a colour, black, and not a success code. */
    return 0;
}

EXPORT int32_t GetThemeFont(void* theme, void* dc, int32_t part, int32_t state, int32_t property, LogFont* font)
{
    (void)dc, (void)part, (void)state;
    /* Only property 210 has a font, and it is the same for each class, part and state until the
       test sets another. */
    if (!class_of(theme) || property != 210)
        return 1;
    *font = s_font;
    return 0;
}

EXPORT int32_t GetThemeSysFont(void* theme, int32_t id, LogFont* font)
{
    (void)theme, (void)id, (void)font;
    return 1;
}

EXPORT int32_t GetThemeInt(void* theme, int32_t part, int32_t state, int32_t property, int32_t* value)
{
    (void)part, (void)state;
    /* Just progress bars have these two numbers, 6 for property 2411 and 2 for 2412; other
       requests fail and leave value alone. */
    if (class_of(theme) != PROGRESS || (property != 2411 && property != 2412))
        return 1;
    *value = property == 2411 ? 6 : 2;
    return 0;
}

EXPORT int32_t GetThemeEnumValue(void* theme, int32_t part, int32_t state, int32_t property, int32_t* value)
{
    (void)part, (void)state;
    if (!class_of(theme) || property != 4003)
        return 1;
    *value = class_of(theme) == BUTTON ? 0 : 1;
    return 0;
}

EXPORT int32_t GetThemeMargins(void* theme, void* dc, int32_t part, int32_t state, int32_t property, const Rect* rect,
                               Margins* margins)
{
    (void)dc, (void)part, (void)state, (void)rect;
    /* The values 1, 2, 3, 4 stand for left, right, top and bottom in the order of Margins. */
    if (!class_of(theme) || property != 3601)
        return 1;
    *margins = (Margins){1, 2, 3, 4};
    return 0;
}

EXPORT int32_t GetThemePartSize(void* theme, void* dc, int32_t part, int32_t state, const Rect* rect, int32_t kind,
                                Size* size)
{
    (void)dc, (void)state, (void)rect, (void)kind;
    const int c = class_of(theme);
    if (!c)
        return 1;
    *size = (Size){16, 16};
    /* These cases replace the 16 by 16 set above. Their widths and heights differ, so exchanged
       axes become visible; the requested kind of size has no influence. */
    if (c == PROGRESS && (part == 3 || part == 5))
        *size = (Size){20, 8};
    else if (c == TOOLTIP && part == 6)
        *size = (Size){10, 6};
    else if (c == WINDOW && (part == 7 || part == 8))
        *size = (Size){8, 30};
    else if (c == WINDOW && part == 9)
        *size = (Size){40, 8};
    else if (c == WINDOW && part == 1)
        *size = (Size){100, 30};
    return 0;
}

EXPORT int32_t GetThemeTextExtent(void* theme, void* dc, int32_t part, int32_t state, const uint16_t* text,
                                  int32_t count, uint32_t flags, const Rect* bounds, Rect* extent)
{
    (void)dc, (void)part, (void)state, (void)text, (void)flags, (void)bounds;
    /* Measures 7 pixels per character and 13 in height, so five characters give 35 by 13. That is
       wider than the 6 pixels per character that composited text fills. */
    if (!class_of(theme))
        return 1;
    *extent = (Rect){0, 0, 7 * count, 13};
    return 0;
}

EXPORT int32_t GetThemeBackgroundRegion(void* theme, void* dc, int32_t part, int32_t state, const Rect* rect,
                                        void** region)
{
    (void)dc, (void)part, (void)state;
    const int c = class_of(theme);
    /* The region comes from the program's own call and is passed on to the caller; nothing here
       keeps or deletes it. */
    if (!c || s_drawing.create_rect_region == NULL)
        return 1;
    /* Buttons lose their left column, every other part is its rectangle. */
    *region = s_drawing.create_rect_region(rect->left + (c == BUTTON ? 1 : 0), rect->top, rect->right, rect->bottom);
    return *region != NULL ? 0 : 1;
}

/* Success and hit are separate: a miss still returns 0 and shows only in code. With a rectangle
   from 0, 0 to 10, 10, the points 1, 5 and 8, 5 give 1, while 5, 5 in the middle and 10, 5 outside
   give 0. The edge test alone is also true outside the rectangle, which is why the bounds are
   tested with it. */
EXPORT int32_t HitTestThemeBackground(void* theme, void* dc, int32_t part, int32_t state, uint32_t options,
                                      const Rect* rect, void* region, Point point, uint16_t* code)
{
    const int32_t x = point.x;
    const int32_t y = point.y;
    (void)dc, (void)part, (void)state, (void)options, (void)region;
    if (!class_of(theme))
        return 1;
    /* Only the outer two pixels of a rectangle count as hits. */
    const int edge = x < rect->left + 2 || y < rect->top + 2 || x >= rect->right - 2 || y >= rect->bottom - 2;
    *code = x >= rect->left && y >= rect->top && x < rect->right && y < rect->bottom && edge ? 1 : 0;
    return 0;
}

EXPORT int32_t GetThemeTransitionDuration(void* theme, int32_t part, int32_t from, int32_t to, int32_t property,
                                          uint32_t* duration)
{
    (void)part;
    /* The duration encodes both states in order: going from 1 to 2 gives 102, going back gives
       201. */
    if (!class_of(theme) || property != 6000)
        return 1;
    *duration = (uint32_t)(from * 100 + to);
    return 0;
}

EXPORT int32_t IsAppThemed(void)
{
    return s_themed;
}

EXPORT int32_t IsThemeActive(void)
{
    /* Stays 1 whatever the test sets; only IsAppThemed follows the themed flag. */
    return 1;
}

EXPORT int32_t IsThemePartDefined(void* theme, int32_t part, int32_t state)
{
    (void)state;
    /* For a known class, parts 1 to 40 count as defined, whether or not another call treats them
       specially. */
    return class_of(theme) && part >= 1 && part <= 40 ? 1 : 0;
}

EXPORT int32_t IsThemeBackgroundPartiallyTransparent(void* theme, int32_t part, int32_t state)
{
    (void)part, (void)state;
    return class_of(theme) == TOOLTIP ? 1 : 0;
}

EXPORT int32_t GetCurrentThemeName(uint16_t* name, int32_t name_size, uint16_t* color, int32_t color_size,
                                   uint16_t* size, int32_t size_size)
{
    static const char kName[] = "/themes/Fake.msstyles";
    static const char kColor[] = "Blue";
    (void)size, (void)size_size;
    /* Sizes are in characters and include the terminator: the name needs 22 and the colour 5. Both
       are tested before anything is written, so a failure leaves both buffers untouched. */
    if (name_size < (int32_t)sizeof kName || color_size < (int32_t)sizeof kColor)
        return 1;
    /* sizeof counts the closing zero as well, so the widened copy is terminated. */
    for (size_t i = 0; i < sizeof kName; ++i)
        name[i] = (uint16_t)kName[i];
    for (size_t i = 0; i < sizeof kColor; ++i)
        color[i] = (uint16_t)kColor[i];
    return 0;
}

EXPORT int32_t GetThemeDocumentationProperty(const uint16_t* theme, const uint16_t* property, uint16_t* value,
                                             int32_t size)
{
    (void)theme, (void)property, (void)value, (void)size;
    /* No property is documented, and value is not written, so the caller has to go by the result. */
    return 1;
}

EXPORT int32_t BufferedPaintInit(void)
{
    return 0;
}
