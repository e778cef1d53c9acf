// The global operations that hand over to the colour manager, the fonts,
// the image store and drag and drop: each group through the kernel's
// dispatcher over the real services (the fonts over a recording stand-in),
// checking what changed, and the generic inquire of the drag data.
#include "ui/kernel/krn_global.h"

#include "tests/ui/images/img_store_fixture.h"
#include "tests/ui/kernel/component_fixture.h"
#include "ui/database/queries/gfx_queries.h"
#include "ui/database/queries/plat_queries.h"
#include "ui/database/ui_genclass.h"
#include "ui/images/img_codec.h"
#include "ui/platform/plat_drag.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Pointers travel to the dispatcher as integers in the same slots as plain numbers. Nothing here
// keeps the pointee alive, so whatever is passed must outlive the call.
intptr_t address(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

// The braced list's array lives until the end of the calling expression, which covers the
// dispatcher call. Just the start pointer is handed on, not a count, so the caller must give at
// least as many slots as the operation reads.
int global_op(int32_t operation, const std::initializer_list<ui_attr_slot>& arguments)
{
    return _ui_krn_global_do_voperation(operation, arguments.begin());
}

// Runs the call between the start and the end of a capture and returns what it wrote to stderr.
// The call's own result goes out through `result`, so a test can check both. GoogleTest allows one
// stderr capture at a time, so these calls must not be nested.
template <typename Call>
std::string stderr_of(Call call, int* result)
{
    testing::internal::CaptureStderr();
    *result = call();
    return testing::internal::GetCapturedStderr();
}

// The colour manager and the image store started, with the graphics
// layer's slots in the kernel's tables.
struct GlobalGraphicsTest : ImageStoreTest {
    void SetUp() override
    {
        ImageStoreTest::SetUp();
        _ui_graphics_install();
    }
    // Undoes SetUp in reverse: the graphics slots leave the kernel's table before the base fixture
    // takes down the services behind them.
    void TearDown() override
    {
        _ui_gfx_set_queries(nullptr);
        ImageStoreTest::TearDown();
    }
};

// Reads a colour through operation 6018. A refused read marks the test as failed but does not stop
// it, and the function then returns the initial 0. The cast to unsigned makes the answer
// comparable with `ui_color_rgb`.
uint32_t rgb_of(int32_t index)
{
    int32_t rgb = 0;
    EXPECT_EQ(global_op(6018, {index, address(&rgb)}), 0);
    return static_cast<uint32_t>(rgb);
}

} // namespace

TEST_F(GlobalGraphicsTest, ColourOperationsChangeTheColourTable)
{
    // Teal is written to user colour 130 and read back through 6018. Index 100 lies below the user
    // range, so the same write is refused there.
    const uint32_t teal = ui_color_rgb(0x00, 0x80, 0x80);
    EXPECT_EQ(global_op(6017, {130, teal}), 0);
    EXPECT_EQ(rgb_of(130), teal);
    EXPECT_EQ(global_op(6017, {100, teal}), -1); // only the user colours 128-143

    // An RGB value comes back as it is; a null out fails.
    int32_t rgb = 0;
    // The colour goes in as a signed 32-bit number, the type the out variable has too, and is
    // turned back to unsigned for the comparison. Passing an RGB value where an index could stand
    // shows that 6018 accepts both.
    EXPECT_EQ(global_op(6018, {static_cast<int32_t>(ui_color_rgb(1, 2, 3)), address(&rgb)}), 0);
    EXPECT_EQ(static_cast<uint32_t>(rgb), ui_color_rgb(1, 2, 3));
    EXPECT_EQ(global_op(6018, {130, 0}), -1);

    // An alias makes a window colour follow another until it is reset.
    int32_t modified = -1;
    // Without this reset the first "modified" answer would depend on the scheme loaded at start.
    // `modified` begins at -1, so reading 0 afterwards proves that 6035 wrote to it.
    ASSERT_EQ(global_op(6020, {UI_COLOR_WINDOW_BACKGROUND}), 0); // from the start's scheme to its default
    EXPECT_EQ(global_op(6035, {UI_COLOR_WINDOW_BACKGROUND, address(&modified)}), 0);
    EXPECT_EQ(modified, 0);
    // Operation 6019 ties the window background to user colour 130. Both lookups must then resolve
    // to the same value, and 6035 turns from 0 to 1 until 6020 removes the tie.
    ASSERT_EQ(global_op(6019, {UI_COLOR_WINDOW_BACKGROUND, 130}), 0);
    EXPECT_EQ(_ui_krn_color_lookup(UI_COLOR_WINDOW_BACKGROUND), _ui_krn_color_lookup(130));
    EXPECT_EQ(global_op(6035, {UI_COLOR_WINDOW_BACKGROUND, address(&modified)}), 0);
    EXPECT_EQ(modified, 1);
    ASSERT_EQ(global_op(6020, {UI_COLOR_WINDOW_BACKGROUND}), 0);
    EXPECT_EQ(global_op(6035, {UI_COLOR_WINDOW_BACKGROUND, address(&modified)}), 0);
    EXPECT_EQ(modified, 0);
    EXPECT_EQ(global_op(6035, {UI_COLOR_WINDOW_BACKGROUND, 0}), -1);
    EXPECT_EQ(global_op(6020, {3}), -1);
}

TEST_F(GlobalGraphicsTest, SchemesAreAddedReadWrittenParsedAndDeleted)
{
    // The scheme mixes kinds of entry: user colour 0 is a full RGB value, user colour 1 has just
    // the RGB bit, and the window entries hold the plain number 7. The untouched fields are zero
    // from the braces.
    ui_color_scheme mine{};
    mine.name = "Mine";
    mine.user[0] = ui_color_rgb(10, 20, 30);
    mine.user[1] = UI_COLOR_RGB_BIT;
    for (uint32_t& window : mine.window)
        window = 7;
    ASSERT_EQ(global_op(6022, {address(&mine)}), 0);
    // The flag tells an added scheme from one that was there already: "Mine" gives 1 and "Plum"
    // gives 0. A null flag pointer is refused even though the name exists.
    int32_t flags = -1;
    ASSERT_EQ(global_op(6024, {address("Mine"), address(&flags)}), 0);
    EXPECT_EQ(flags, 1);
    ASSERT_EQ(global_op(6024, {address("Plum"), address(&flags)}), 0);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(global_op(6024, {address("Mine"), 0}), -1);

    // The name is an input here: it selects the scheme, and the call fills in the colours.
    // `window[3]` stands for the window entries, which were all set to 7 above.
    ui_color_scheme read{};
    read.name = "Mine";
    ASSERT_EQ(global_op(6021, {address(&read)}), 0);
    EXPECT_EQ(read.user[0], mine.user[0]);
    EXPECT_EQ(read.window[3], 7u);

    // The operation allocates the text and the test releases it with `freemem`. Searching
    // backwards from position 0 can match at the very start alone, so the `rfind` is a test of the
    // prefix.
    char* text = nullptr;
    ASSERT_EQ(global_op(6026, {address(&read), address(&text)}), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text).rfind("(Scheme Mine\n", 0), 0u) << text;
    // Parsing the written text must give back the same name and first user colour. The text is
    // freed after these checks, so they hold whether or not the parsed name points into it.
    ui_color_scheme parsed{};
    ASSERT_EQ(global_op(6025, {address(text), address(&parsed)}), 0);
    EXPECT_STREQ(parsed.name, "Mine");
    EXPECT_EQ(parsed.user[0], mine.user[0]);
    freemem(text);

    // After the deletion the name no longer resolves: reading the scheme fails, and so does
    // deleting it a second time.
    ASSERT_EQ(global_op(6023, {address("Mine")}), 0);
    EXPECT_EQ(global_op(6021, {address(&read)}), -1);
    EXPECT_EQ(global_op(6023, {address("Mine")}), -1);
}

TEST_F(GlobalGraphicsTest, ATemporarySchemeNeedsANameAndAnExistingScheme)
{
    // The colour in force is saved first, because switching the temporary scheme off must bring
    // back exactly this value. The second argument of 6055 is the switch: 1 applies "Plum", whose
    // first window colour is D8 D0 C8, and 0 restores.
    const int32_t before = _ui_krn_color_lookup(UI_COLOR_WINDOW_FIRST);
    ASSERT_EQ(global_op(6055, {address("Plum"), 1}), 0);
    EXPECT_EQ(_ui_krn_color_lookup(UI_COLOR_WINDOW_FIRST), static_cast<int32_t>(ui_color_rgb(0xD8, 0xD0, 0xC8)));
    ASSERT_EQ(global_op(6055, {address("Plum"), 0}), 0);
    EXPECT_EQ(_ui_krn_color_lookup(UI_COLOR_WINDOW_FIRST), before);

    // Slot 0 is a null name, which is both reported and refused. The unknown name below is refused
    // as well, and the last lookup shows that neither attempt left a changed colour behind.
    int result = 0;
    const std::string log = stderr_of([] { return global_op(6055, {0, 1}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("UI_global_set_temp_color_scheme_Op: NULL color scheme name specified"), std::string::npos)
        << log;
    EXPECT_EQ(global_op(6055, {address("Nothing"), 1}), -1);
    EXPECT_EQ(_ui_krn_color_lookup(UI_COLOR_WINDOW_FIRST), before);
}

TEST_F(GlobalGraphicsTest, ImagesAreParsedStoredReadWrittenAndRemoved)
{
    // Two by two pixels at 8 bits each need four bytes, which the data block gives as the hex
    // digits 01020304. Parsed, they become the bytes 1, 2, 3 and 4.
    const char* text = "(Image pic\n (Resources\n (.Width 2)\n (.Height 2)\n (.Depth 8)\n )\n (Data\n 01020304\n )\n)\n";
    OwnedInfo parsed;
    ASSERT_EQ(global_op(6033, {address(text), address("pic"), address(&parsed)}), 0);
    EXPECT_EQ(parsed.bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
    // Parsing alone fills `parsed`; this step puts the image in the store under "pic", where the
    // later read, write and remove steps look for it.
    ASSERT_EQ(global_op(6031, {address("pic"), address(&parsed), 0}), 0);

    // The flags are set before the call because they tell the store which form is wanted. With the
    // decoded form requested, the bytes match those that were parsed.
    OwnedInfo stored;
    stored->flags = UI_IMGINFO_DECODED;
    ASSERT_EQ(global_op(6030, {address("pic"), address(&stored), 0}), 0);
    EXPECT_EQ(stored->width, 2);
    EXPECT_EQ(stored->depth, 8);
    EXPECT_EQ(stored.bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));

    char* written = nullptr;
    ASSERT_EQ(global_op(6034, {address("pic"), address(&stored), address(&written)}), 0);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(std::string(written).rfind("(Image pic", 0), 0u) << written;
    freemem(written);

    // Written as PNG bytes and decoded again.
    ui_image_info png = stored.info;
    png.flags = UI_IMAGE_FORMAT_PNG << UI_IMGINFO_FORMAT_SHIFT;
    // Encoding returns an allocated buffer and a `size_t` length. Decoding takes the length as a
    // 32-bit value, hence the cast. The buffer is freed once the decoded width and height have
    // been checked.
    uint8_t* bytes = nullptr;
    size_t size = 0;
    ASSERT_EQ(global_op(6071, {address("pic.png"), address(&png), address(&bytes), address(&size)}), 0);
    OwnedInfo decoded;
    ASSERT_EQ(global_op(6046, {address("pic.png"), address(bytes), static_cast<int32_t>(size), address(&decoded)}), 0);
    EXPECT_EQ(decoded->width, 2);
    EXPECT_EQ(decoded->height, 2);
    freemem(bytes);

    // Removal is checked in the image database itself, not just by the return value. With the
    // record gone, a second removal has nothing to find and fails.
    ASSERT_EQ(global_op(6032, {address("pic")}), 0);
    EXPECT_EQ(_ui_image_db_find("pic"), DB_HANDLE_ERROR);
    EXPECT_EQ(global_op(6032, {address("pic")}), -1);

    // The definition ends before its bracket is closed. The parser must refuse it, and the report
    // must quote the start of the text so that the broken image can be found.
    int result = 0;
    OwnedInfo nothing;
    const std::string log = stderr_of(
        [&] { return global_op(6033, {address("(Image broken\n"), address("broken"), address(&nothing)}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("Could not parse image \"(Image broken"), std::string::npos) << log;
}

namespace {

struct CaptureCall {
    void* source = nullptr;
    int32_t no_alpha = -1;
    int32_t depth = 0;
};
CaptureCall s_capture;

} // namespace

TEST_F(GlobalGraphicsTest, ACaptureAsksForDepth32WithoutFlags)
{
    // A table with just the capture slot filled takes the place of the image queries. The lambda
    // copies the depth during the call, so it records what the operation put into the structure by
    // then.
    ui_img_queries images{};
    images.size = sizeof images;
    images.image_capture = [](void* source, int32_t no_alpha, ui_image_info* info) {
        s_capture = {source, no_alpha, info->depth};
        return 0;
    };
    _ui_img_set_queries(&images);
    int source = 0;
    ui_image_info info{};
    info.depth = 8;
    ASSERT_EQ(global_op(6069, {address(&source), address(&info)}), 0);
    EXPECT_EQ(s_capture.source, &source);
    EXPECT_EQ(s_capture.no_alpha, 0);
    EXPECT_EQ(s_capture.depth, 32);
    // Both pointers are required: a null source and a null image structure are refused in turn.
    EXPECT_EQ(global_op(6069, {0, address(&info)}), -1);
    EXPECT_EQ(global_op(6069, {address(&source), 0}), -1);
}

namespace {

std::vector<std::string> s_font_calls;

struct GlobalFontTest : KernelTest {
    void SetUp() override
    {
        KernelTest::SetUp();
        s_font_calls.clear();
        ui_gfx_queries fonts{};
        fonts.size = sizeof fonts;
        // `std::to_string` prints a double with six decimals, so a size of 12.5 is recorded as
        // "12.500000". The expected strings in the test depend on that form.
        fonts.font_list_families = [](int32_t unused, double size, int32_t* count, char*** names) {
            s_font_calls.push_back("families " + std::to_string(unused) + " " + std::to_string(size));
            *count = 3;
            *names = nullptr;
            return 0;
        };
        fonts.font_list_styles = [](const char* family, double size, int32_t* count, int32_t** styles) {
            s_font_calls.push_back(std::string("styles ") + family + " " + std::to_string(size));
            *count = 2;
            *styles = nullptr;
            return 0;
        };
        fonts.font_list_sizes = [](const char* family, int32_t style, int32_t* count, double** sizes) {
            s_font_calls.push_back(std::string("sizes ") + family + " " + std::to_string(style));
            *count = 1;
            *sizes = nullptr;
            return 0;
        };
        fonts.font_add_fallback = [](const char* name) {
            s_font_calls.push_back(std::string("fallback+ ") + name);
            return 0;
        };
        fonts.font_remove_fallback = [](const char* name) {
            s_font_calls.push_back(std::string("fallback- ") + name);
            return -1;
        };
        fonts.font_add_private_file = [](const char* name) {
            s_font_calls.push_back(std::string("file ") + name);
            return 0;
        };
        fonts.font_add_private = [](const char* name, const void*, int32_t size) {
            s_font_calls.push_back(std::string("memory ") + name + " " + std::to_string(size));
            return 0;
        };
        _ui_gfx_set_queries(&fonts);
    }
    void TearDown() override
    {
        _ui_gfx_set_queries(nullptr);
        KernelTest::TearDown();
    }
};

} // namespace

TEST_F(GlobalFontTest, FontOperationsPassTheirArgumentsAndRefuseEmptyNames)
{
    // The arguments sit in a vector because their number differs between operations. `result` and
    // `call` are kept apart since -1 can come from the operation itself or from the font layer
    // behind it.
    struct Case {
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        int result;
        const char* call; // null: the font layer is not asked
    };
    // A size is a double but a slot holds an integer, so the cases below pass its bit pattern. An
    // ordinary conversion would cut 12.5 down to 12 before the font layer saw it.
    int32_t count = 0;
    void* list = nullptr;
    const char data[4] = {};
    const Case cases[] = {
        {6027, {0, std::bit_cast<int64_t>(12.5), address(&count), address(&list)}, 0, "families 0 12.500000"},
        {6028, {address("Sans"), std::bit_cast<int64_t>(9.0), address(&count), address(&list)}, 0,
         "styles Sans 9.000000"},
        {6029, {address("Sans"), 8, address(&count), address(&list)}, 0, "sizes Sans 8"},
        {6091, {address("Serif")}, 0, "fallback+ Serif"},
        {6091, {address("")}, -1, nullptr},
        {6091, {0}, -1, nullptr},
        {6092, {address("Serif")}, -1, "fallback- Serif"},
        {6092, {0}, -1, nullptr},
        {6093, {address("/fonts/a.ttf")}, 0, "file /fonts/a.ttf"},
        {6093, {address("")}, -1, nullptr},
        {6094, {address("a.ttf"), address(data), 4}, 0, "memory a.ttf 4"},
    };
    for (const Case& c : cases) {
        // Clearing the record for each case means the comparison sees that case's call and no
        // earlier one.
        s_font_calls.clear();
        EXPECT_EQ(_ui_krn_global_do_voperation(c.operation, c.arguments.data()), c.result) << c.operation;
        // This separates the two kinds of failure. An empty or null name must be stopped before
        // the font layer, leaving the record empty, while removing "Serif" must reach the layer
        // and return its -1.
        if (c.call == nullptr)
            EXPECT_TRUE(s_font_calls.empty()) << c.operation;
        else
            EXPECT_EQ(s_font_calls, std::vector<std::string>{c.call}) << c.operation;
    }
    ASSERT_EQ(global_op(6029, {address("Sans"), 8, address(&count), address(&list)}), 0);
    EXPECT_EQ(count, 1);
}

namespace {

// The platform's drag state in the kernel's table, over components made by
// hand.
struct GlobalDragTest : ComponentTest {
    void SetUp() override
    {
        ComponentTest::SetUp();
        // The table is zeroed and given its size first; the platform layer then puts in its own
        // drag functions. The tests therefore run on the real drag state.
        ui_plat_queries platform{};
        platform.size = sizeof platform;
        uiplat::_ui_dnd_fill_queries(&platform);
        _ui_plat_set_queries(&platform);
        // These two names are what the drag tests expect back: "drags" for the device and "source"
        // for the component.
        dialog = make_dialog("drags");
        label = make_component(dialog, "source", 1);
    }
    // The drag component and type are held by the platform layer, not by this fixture. They are
    // reset here so that the next test again starts without a drag.
    void TearDown() override
    {
        (void)uiplat::_ui_dnd_set_drag_component(DB_HANDLE_ERROR);
        (void)uiplat::_ui_dnd_set_type(0);
        _ui_plat_set_queries(nullptr);
        ComponentTest::TearDown();
    }
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle label = DB_HANDLE_ERROR;
};

} // namespace

TEST_F(GlobalDragTest, DragDataIsStoredAndHandedOutByTheCurrentType)
{
    EXPECT_EQ(global_op(6068, {address(u"none")}), -1); // no drag type yet
    char16_t* text = nullptr;
    EXPECT_EQ(global_op(6040, {address(&text)}), -1);

    // The current type decides how 6068 and 6040 read their slots. For text, one string goes in
    // and one pointer comes out; the returned copy belongs to the caller.
    ASSERT_EQ(uiplat::_ui_dnd_set_type(UI_DND_TEXT), 0);
    ASSERT_EQ(global_op(6068, {address(u"dragged words")}), 0);
    ASSERT_EQ(global_op(6040, {address(&text)}), 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"dragged words");
    freemem(text);

    ASSERT_EQ(uiplat::_ui_dnd_set_type(UI_DND_FILES), 0);
    // For files the slots change meaning: a count, an array of names and a closing 0 go in, and a
    // count and an array come out.
    const char* files[] = {"a.txt", "b.txt"};
    ASSERT_EQ(global_op(6068, {2, address(files), 0}), 0);
    int32_t count = 0;
    char** names = nullptr;
    ASSERT_EQ(global_op(6040, {address(&count), address(&names)}), 0);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(names[0], "a.txt");
    EXPECT_STREQ(names[1], "b.txt");
    // The names are separate allocations, so they are freed one by one before the array that holds
    // them.
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
    EXPECT_EQ(global_op(6040, {address(&count), 0}), -1);
}

TEST_F(GlobalDragTest, TheGenericInquireReadsTheDragDataThroughTheOperation)
{
    // No type is set in this test yet, but 6040 answers with names once a component is set. Its
    // two slots then receive the device name and the component name.
    ASSERT_EQ(uiplat::_ui_dnd_set_drag_component(label), 0);
    ASSERT_EQ(global_op(6040, {0, 0}), -1); // null destinations
    char* device = nullptr;
    char* component = nullptr;
    ASSERT_EQ(global_op(6040, {address(&device), address(&component)}), 0);
    EXPECT_STREQ(device, "drags");
    EXPECT_STREQ(component, "source");
    freemem(device);
    freemem(component);

    // The same names are now read through the generic class, one attribute at a time. Both answers
    // are allocated, so `name` is freed before it is used again.
    char* name = nullptr;
    ASSERT_EQ(_ui_genclass_inquire(label, 515, &name, nullptr), 0); // _DragComponent
    EXPECT_STREQ(name, "source");
    freemem(name);
    ASSERT_EQ(_ui_genclass_inquire(label, 419, &name, nullptr), 0); // _DragDevice
    EXPECT_STREQ(name, "drags");
    freemem(name);

    // Text dragged from the same component.
    ASSERT_EQ(uiplat::_ui_dnd_set_type(UI_DND_TEXT), 0);
    ASSERT_EQ(uiplat::_ui_dnd_set_drag_component(label), 0);
    // Setting the type once more after the component makes text the type in force when the words
    // are stored, whatever the step before did to it.
    ASSERT_EQ(uiplat::_ui_dnd_set_type(UI_DND_TEXT), 0);
    ASSERT_EQ(global_op(6068, {address(u"words")}), 0);
    char16_t* text = nullptr;
    ASSERT_EQ(_ui_genclass_inquire(label, 342, &text, nullptr), 0); // _DragText
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"words");
    freemem(text);
    EXPECT_EQ(_ui_genclass_inquire(label, 418, &text, nullptr), -1); // no files are dragged
}

TEST_F(GlobalDragTest, PositionsCornerAndKeysNeedTheirOutputs)
{
    // The values are put straight into the platform layer and read back through the operations:
    // 6041 gives the pointer position, 6042 the drop zone and 6044 the modifiers. No origin is set
    // here, so 6043 is checked for success alone.
    uiplat::_ui_dnd_set_pointer_pos(ui_point{12, 34});
    uiplat::_ui_dnd_set_drop_zone(7);
    uiplat::_ui_dnd_set_modifiers(5);
    ui_point point{};
    ASSERT_EQ(global_op(6041, {address(&point)}), 0);
    EXPECT_EQ(point.x, 12);
    EXPECT_EQ(point.y, 34);
    int32_t value = 0;
    ASSERT_EQ(global_op(6042, {address(&value)}), 0);
    EXPECT_EQ(value, 7);
    ASSERT_EQ(global_op(6044, {address(&value)}), 0);
    EXPECT_EQ(value, 5);
    ASSERT_EQ(global_op(6043, {address(&point)}), 0);

    struct Case {
        int32_t operation;
        const char* message;
    };
    const Case refused[] = {
        {6041, "UI_get_drag_drop_position_Op: NULL position specified"},
        {6042, "UI_get_drag_drop_corner_Op: NULL integer specified"},
        {6043, "UI_get_drag_drop_origin_Op: NULL position specified"},
        {6044, "UI_get_drag_drop_key_Op: NULL key specified"},
    };
    // With a null output each operation must fail and name itself in the report. The shared value
    // 0 fills the single slot that these operations take.
    for (const Case& c : refused) {
        int result = 0;
        const std::string log = stderr_of([&] { return global_op(c.operation, {0}); }, &result);
        EXPECT_EQ(result, -1) << c.operation;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }
}

TEST_F(GlobalGraphicsTest, TheSchemeAndImageAttributesListAndSwitch)
{
    // An inquire list is an attribute number, its out pointers and a closing 0. The list is reused
    // after the switch to "Plum", so the same variable first shows "Modern" and then the new name.
    const char* scheme = nullptr;
    const ui_attr_slot current[] = {4024, address(&scheme), 0};
    ASSERT_EQ(krn_global_vinquire(current), 0);
    EXPECT_STREQ(scheme, "Modern");
    ASSERT_EQ(krn_global_modify_one(4024, address("Plum")), 0);
    ASSERT_EQ(krn_global_vinquire(current), 0);
    EXPECT_STREQ(scheme, "Plum");
    EXPECT_EQ(krn_global_modify_one(4024, address("Nothing")), -1);

    // The count and the first name depend on the schemes present at start, so adding or removing
    // one there means changing these values. Here one `freemem` releases the array, and the names
    // are not freed separately.
    int32_t count = 0;
    char** names = nullptr;
    const ui_attr_slot schemes[] = {4025, address(&count), address(&names), 0};
    ASSERT_EQ(krn_global_vinquire(schemes), 0);
    EXPECT_EQ(count, 23);
    ASSERT_NE(names, nullptr);
    EXPECT_STREQ(names[0], "Brick");
    freemem(names);

    const char* text = "(Image listed\n (Resources\n (.Width 1)\n (.Height 1)\n (.Depth 8)\n )\n (Data\n 01\n )\n)\n";
    OwnedInfo parsed;
    ASSERT_EQ(global_op(6033, {address(text), address("listed"), address(&parsed)}), 0);
    ASSERT_EQ(global_op(6031, {address("listed"), address(&parsed), 0}), 0);
    const ui_attr_slot images[] = {4026, address(&count), address(&names), 0};
    ASSERT_EQ(krn_global_vinquire(images), 0);
    // The names are copied into strings before their memory is released, one by one and then the
    // array. The test searches for "listed" instead of checking the count, so other stored images
    // do not matter.
    std::vector<std::string> listed(names, names + count);
    for (int32_t i = 0; i < count; ++i)
        freemem(names[i]);
    freemem(names);
    EXPECT_NE(std::find(listed.begin(), listed.end(), "listed"), listed.end());
}

TEST_F(GlobalDragTest, TheDragTypeAttributeSetsTheNextDragsType)
{
    // The type is written and read through attribute 4031 alone, without calling the platform
    // layer directly. TearDown clears it again.
    ASSERT_EQ(krn_global_modify_one(4031, UI_DND_FILES), 0);
    int32_t type = 0;
    const ui_attr_slot read[] = {4031, address(&type), 0};
    ASSERT_EQ(krn_global_vinquire(read), 0);
    EXPECT_EQ(type, UI_DND_FILES);
    EXPECT_EQ(krn_global_modify_one(4031, 16), -1); // dropped files are no drag type
}
