// Operation dispatch: the id check, the class road and class operations,
// operation lists, the set mirror, the ghost record, modify lists that run
// operations, and the API trace with its argument forms.
#include "ui/kernel/krn_operation.h"

#include "coretools/services/ct_diag.h"
#include "tests/ui/kernel/component_fixture.h"
#include "ui/kernel/krn_commands.h"
#include "ui/kernel/krn_comp_set.h"
#include "ui/kernel/krn_support.h"
#include "ui/kernel/krn_modify.h"
#include "ui/kernel/krn_superclass.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/memmgr.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

namespace {

// These operation ids lie within the accepted range, 2001 to 2448, so calls that use them pass the
// id check and reach the class.
constexpr int32_t DISPATCH_OP_GET_COMPONENT_SIZE = 2003;
constexpr int32_t DISPATCH_OP_INCREMENT_INTEGER = 2006;
constexpr int32_t DISPATCH_OP_RAISE_DIALOG = 2009;
constexpr int32_t DISPATCH_OP_INSERT_TEXT = 2046;
constexpr int32_t DISPATCH_ATTR_WIDTH = 70;
constexpr int32_t DISPATCH_ATTR_HEIGHT = 71;
constexpr int32_t DISPATCH_ATTR_PASSWORD = 269;
constexpr int32_t DISPATCH_OPERATION_ENTRY = 245; // _Operation in a modify list

// Argument lists are arrays of integer slots, so a pointer travels as its integer value. The slot
// owns nothing: what it points to must live until the operation has run.
ui_attr_slot dispatch_slot_of(const void* pointer)
{
    return static_cast<ui_attr_slot>(reinterpret_cast<intptr_t>(pointer));
}

// Records every operation of the class and answers -1 for insert_text;
// the others go to the superclass.
int dispatch_recording_operation(db_handle component, int32_t operation, void* arguments)
{
    const auto* slots = static_cast<const ui_attr_slot*>(arguments);
    std::string line = "op " + std::string(_ui_krn_get_name(component)) + " " + std::to_string(operation);
    // The first slot is logged for these two operations only. The expected event lists depend on
    // this: "op b 2006 5" carries a value, "op b 2009" does not.
    if (operation == DISPATCH_OP_INCREMENT_INTEGER || operation == DISPATCH_OP_INSERT_TEXT)
        line += " " + std::to_string(slots[0]);
    ComponentTest::note(line);
    if (operation == DISPATCH_OP_INSERT_TEXT)
        return -1;
    return superclass_do_operation(component, operation, arguments);
}

// Each test starts with a label "b" in a dialog "d", which reports show as "b@d". The label's
// operation method is replaced by the recorder, and the replacement also serves labels made later,
// as the set test shows when "c" logs its own line.
struct OperationTest : ComponentTest {
    db_handle dialog = DB_HANDLE_ERROR;
    db_handle label = DB_HANDLE_ERROR;

    void SetUp() override
    {
        ComponentTest::SetUp();
        plat_env_set("UI_MSG_LEVEL", "all");
        dialog = make_dialog("d");
        label = make_component(dialog, "b", KRN_CLASS_LABEL);
        set_int(label, DISPATCH_ATTR_WIDTH, 40);
        set_int(label, DISPATCH_ATTR_HEIGHT, 20);
        _ui_krn_get_inst_methods(label)->do_operation = dispatch_recording_operation;
        // Events noted during the setup are dropped, so a test can compare the whole list with
        // what it caused itself.
        events().clear();
    }
    void TearDown() override
    {
        // traced() leaves the trace switched on, so it is turned off here before the base fixture
        // takes the components down.
        _ui_set_debug_apis(0);
        ComponentTest::TearDown();
    }
    // An attribute already on the component is modified and a missing one is added. A failed
    // assertion returns from this helper only; the calling test goes on.
    static void set_int(db_handle key, int32_t attribute, int32_t value)
    {
        if (krn_has_attr(key, attribute))
            ASSERT_EQ(_ui_attr_modify_int(key, attribute, value), 0);
        else
            add_value(key, attribute, value);
    }
    // Runs the callback with stderr captured and returns the text. Answers come out through
    // variables the callback captures. Calls must not be nested, since GoogleTest allows one
    // stderr capture at a time.
    static std::string printing(const std::function<void()>& run)
    {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
    // Returns the printed trace and stores the operation's answer in result. The component
    // defaults to DB_HANDLE_ERROR, which stands for label, because a default argument cannot name
    // a non-static member. Only the data pointer is passed on, so the vector must hold as many
    // slots as the operation reads.
    std::string traced(int32_t operation, const std::vector<ui_attr_slot>& arguments, int* result,
                       db_handle component = DB_HANDLE_ERROR)
    {
        _ui_set_debug_apis(1);
        const db_handle target = component == DB_HANDLE_ERROR ? label : component;
        return printing([&] { *result = _ui_krn_do_operation(target, operation, arguments.data()); });
    }
};

// Each line of part, in order (every printed line carries the reporter's prefix).
bool dispatch_holds(const std::string& text, const std::string& part)
{
    // The search position only moves forward, which is what enforces the order of the lines.
    size_t at = 0;
    size_t start = 0;
    while (start <= part.size()) {
        // For the last line find gives npos, and min turns that into the end of part.
        const size_t end = std::min(part.find('\n', start), part.size());
        const std::string line = part.substr(start, end - start);
        // Empty pieces are skipped, such as the one after a closing newline.
        if (!line.empty()) {
            at = text.find(line, at);
            if (at == std::string::npos)
                return false;
            at += line.size();
            // A line that ends with a newline in part must also end there in text, while the last
            // line without one may match just the start of a longer line. So
            // "UI_raise_dialog_Op\n" rejects a header followed by ": 5".
            if (end < part.size() && (at >= text.size() || text[at] != '\n'))
                return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

// The cases sit on both sides of each limit: 2000 and 2449 are refused, 2001 and 2448 pass.
TEST_F(OperationTest, IdsOutsideTheRangeAreRefusedWithTheirComponent)
{
    struct Case {
        int32_t operation;
        int valid;
    };
    for (const Case c : {Case{2000, 0}, Case{2449, 0}, Case{2001, 1}, Case{2448, 1}, Case{2004, 1}}) {
        int answer = -1;
        const std::string printed = printing([&] { answer = _ui_krn_check_operation("caller", label, c.operation); });
        EXPECT_EQ(answer, c.valid) << c.operation;
        // The report must appear exactly when the id is refused, so an accepted id that prints it
        // fails too.
        EXPECT_EQ(dispatch_holds(printed, "caller: Found unknown operation: (" + std::to_string(c.operation) +
                                     "), accessing component: b@d"),
                  c.valid == 0)
            << printed;
    }
    // With no valid component, the report ends after the id and leaves out the component part.
    const std::string printed = printing([] { EXPECT_EQ(_ui_krn_check_operation("x", DB_HANDLE_ERROR, 1), 0); });
    EXPECT_TRUE(dispatch_holds(printed, "x: Found unknown operation: (1)")) << printed;
    EXPECT_FALSE(dispatch_holds(printed, "accessing component"));

    const ui_attr_slot none[] = {0};
    EXPECT_EQ(_ui_krn_do_operation(label, 2449, none), -1);
    EXPECT_TRUE(events().empty()); // no class, trace or mirror ran

    // An unknown id is also a serious error, reported while that report is on.
    dbg_err_crash_enable(1);
    const std::string serious = printing([&] { EXPECT_EQ(_ui_krn_do_operation(label, 2000, none), -1); });
    // The switch is turned off again at once, so later tests do not get the extra report.
    dbg_err_crash_enable(0);
    EXPECT_NE(serious.find("*** E-LEVEL ERROR in "), std::string::npos) << serious;
    EXPECT_NE(serious.find("\tFound unknown operation: (2000), accessing component: b@d\n"), std::string::npos)
        << serious;
}

// A valid id is returned as it is. An invalid one gives 0 like the end of the list, so only the
// error value tells the two apart.
TEST_F(OperationTest, ListsGiveTheirIdsAndStopAtAnInvalidOne)
{
    const ui_attr_slot list[] = {2003, 9999, 0};
    const ui_attr_slot* cursor = list;
    int error = 0;
    EXPECT_EQ(_ui_krn_next_operation("walk", label, &cursor, &error), 2003);
    EXPECT_EQ(error, 0);
    const std::string printed = printing([&] { EXPECT_EQ(_ui_krn_next_operation("walk", label, &cursor, &error), 0); });
    EXPECT_EQ(error, -1);
    EXPECT_TRUE(dispatch_holds(printed, "walk: Found unknown operation: (9999)")) << printed;
    // The error pointer may be null. The cursor has also stepped over the invalid id and the
    // closing 0, so it ends one past the list.
    EXPECT_EQ(_ui_krn_next_operation("walk", label, &cursor, nullptr), 0);
    EXPECT_EQ(cursor, list + 3);
}

// An operation meant for a component fails when run on a class, and so does a class id that is not
// known. Operation 2358 succeeds and hands back the class's operation list.
TEST_F(OperationTest, ClassOperationsRunOnTheClassKey)
{
    const ui_attr_slot none[] = {0, 0};
    EXPECT_EQ(_ui_krn_do_operation_class(KRN_CLASS_LABEL, DISPATCH_OP_RAISE_DIALOG, none), -1);
    EXPECT_EQ(_ui_krn_do_operation_class(99, 2358, none), -1);
    int32_t count = 0;
    int32_t* operations = nullptr;
    const ui_attr_slot outputs[] = {dispatch_slot_of(&count), dispatch_slot_of(&operations)};
    EXPECT_EQ(_ui_krn_do_operation_class(KRN_CLASS_LABEL, 2358, outputs), 0);
    const int32_t* own = nullptr;
    // Count and size are asserted before the vectors are built, because both ranges below are read
    // with this count.
    ASSERT_EQ(count, _ui_krn_get_class_ops(_ui_krn_get_class_key_by_id(KRN_CLASS_LABEL), &own));
    ASSERT_GE(count, SUPERCLASS_OPERATION_COUNT);
    EXPECT_EQ(std::vector<int32_t>(operations, operations + count), std::vector<int32_t>(own, own + count));
    // The returned array belongs to the caller and must be released with freemem.
    freemem(operations);
}

TEST_F(OperationTest, AFailedOperationIsReportedAndStillMirroredToTheSet)
{
    // The palette is static because the dialog keeps its address until TearDown, which runs after
    // the test's locals are gone.
    static int palette = 1;
    add_pointer(dialog, UI_ATTR_PALETTE_ID, &palette);
    const db_handle second = make_component(dialog, "c", KRN_CLASS_LABEL);
    for (db_handle member : {label, second}) {
        add_value(member, UI_ATTR_COMP_SET_ID, 4);
        add_pointer(member, UI_ATTR_PALETTE_ID, nullptr);
        ASSERT_EQ(_ui_component_set_add_component(member), 0);
    }
    // Anything noted while the set was put together is dropped, so that only the operation and its
    // mirror remain.
    events().clear();
    const ui_attr_slot text[] = {dispatch_slot_of(u"abc")};
    int result = 0;
    const std::string printed = printing([&] { result = _ui_krn_do_operation(label, DISPATCH_OP_INSERT_TEXT, text); });
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(dispatch_holds(printed, "failed to perform operation: 2046, for component: b@d")) << printed;
    const std::string value = std::to_string(dispatch_slot_of(u"abc"));
    // The recorder answers -1 for insert_text, yet "c" still receives the operation with the same
    // slot. Each member appears once, so the mirrored call is not sent back to "b".
    EXPECT_EQ(events(), (std::vector<std::string>{"op b 2046 " + value, "op c 2046 " + value}));
}

TEST_F(OperationTest, TheGhostSessionHearsOfOperationsThatRan)
{
    ui_cmd_queries ghost{};
    ghost.size = sizeof ghost;
    ghost.ghost_recording = [] { return 1; };
    // The hook has no captures, so it can serve as a plain function pointer; it reports through
    // the static note(). Its second value is the address of an argument cursor, hence the extra
    // dereference before the first slot is read.
    ghost.ghost_hook = [](int32_t event, db_handle, intptr_t first, intptr_t second, int32_t) {
        const auto* cursor = *reinterpret_cast<const ui_attr_slot* const*>(second);
        note("ghost " + std::to_string(event) + " " + std::to_string(first) + " " + std::to_string(cursor[0]));
        return 0;
    };
    _uicmd_set_queries(&ghost);
    const ui_attr_slot five[] = {5};
    EXPECT_EQ(_ui_krn_do_operation(label, DISPATCH_OP_INCREMENT_INTEGER, five), -1); // the superclass has no such operation
    // Like the increment above, this operation reaches the class and fails, so no ghost line may
    // follow it.
    const ui_attr_slot sizes[] = {0, 0};
    EXPECT_EQ(_ui_krn_do_operation(label, DISPATCH_OP_RAISE_DIALOG, sizes), -1);
    int32_t width = 0;
    const ui_attr_slot outputs[] = {dispatch_slot_of(&width), 0};
    EXPECT_EQ(_ui_krn_do_operation(label, DISPATCH_OP_GET_COMPONENT_SIZE, outputs), 0);
    EXPECT_EQ(width, 40);
    // Three operations reached the recorder but only the one that returned 0 has a ghost line.
    // That line comes after its "op" line, so the hook runs once the operation is done.
    EXPECT_EQ(events(), (std::vector<std::string>{"op b 2006 5", "op b 2009", "op b 2003",
                                                  "ghost 10 2003 " + std::to_string(dispatch_slot_of(&width))}));
    // The query table is local to this test, so it must be unset before it goes out of scope.
    _uicmd_set_queries(nullptr);
}

TEST_F(OperationTest, AModifyListRunsItsOperationsAndGoesOnAfterTheirArguments)
{
    // Each entry is the marker, an operation id and that operation's arguments. The 0 after 2297
    // is its argument, not the end of the list; taken as the end, the last operation would never
    // run.
    const ui_attr_slot list[] = {DISPATCH_OPERATION_ENTRY, DISPATCH_OP_INCREMENT_INTEGER, 7, DISPATCH_OPERATION_ENTRY, 2297, 0,
                                 DISPATCH_OPERATION_ENTRY, DISPATCH_OP_INCREMENT_INTEGER, 8, 0};
    (void)printing([&] { EXPECT_EQ(_ui_krn_vmodify(label, list), -1); });
    // The list as a whole answers -1, but a failed operation does not stop the ones after it.
    EXPECT_EQ(events(), (std::vector<std::string>{"op b 2006 7", "op b 2297", "op b 2006 8"}));
}

// The arguments decide the layout: none gives the header alone, a single one follows on the same
// line, and several are numbered below it.
TEST_F(OperationTest, TheTracePrintsHeadersArgumentsAndWaitsForOutputs)
{
    int result = 0;
    std::string printed = traced(DISPATCH_OP_RAISE_DIALOG, {0}, &result);
    EXPECT_TRUE(dispatch_holds(printed, "Execute Label <b@d> UI_raise_dialog_Op\n")) << printed;
    EXPECT_FALSE(dispatch_holds(printed, "Arg ["));

    // The superclass has no such operation, but the trace line still appears, because input
    // arguments do not wait for the outcome.
    printed = traced(DISPATCH_OP_INCREMENT_INTEGER, {5}, &result);
    EXPECT_TRUE(dispatch_holds(printed, "Execute Label <b@d> UI_increment_integer_Op: 5")) << printed;

    printed = traced(2152, {0}, &result);
    EXPECT_TRUE(dispatch_holds(printed, "Execute Label <b@d> UI_toolbar_selection_Op\n")) << printed;
    EXPECT_FALSE(dispatch_holds(printed, "Arg ["));

    // Id 2004 passes the id check, yet the trace shows it as a private operation with its number
    // in place of a name.
    printed = traced(2004, {0}, &result);
    EXPECT_TRUE(dispatch_holds(printed, "Execute Label <b@d> private operation 2004")) << printed;

    // Outputs print after the operation succeeded; a null one prints NULL.
    int32_t width = 0;
    events().clear();
    // The 40 is the width set in SetUp. It can be printed only after the call, since the operation
    // itself fills the variable.
    printed = traced(DISPATCH_OP_GET_COMPONENT_SIZE, {dispatch_slot_of(&width), 0}, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(dispatch_holds(printed, "Execute Label <b@d> UI_get_component_size_Op\n    Arg [0]: (OUT) 40\n    Arg [1]: NULL"))
        << printed;
    // With both outputs null the operation fails, so the trace that waits for the outputs is never
    // printed.
    printed = traced(DISPATCH_OP_GET_COMPONENT_SIZE, {0, 0}, &result);
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(dispatch_holds(printed, "GetComponentSize: Arguments are NULL for b@d")) << printed;
    EXPECT_FALSE(dispatch_holds(printed, "UI_get_component_size_Op"));
}

TEST_F(OperationTest, TheTracePrintsEachArgumentForm)
{
    // The text is longer than the trace shows: 1024 characters are printed, followed by "..."
    // inside the quotes.
    const std::u16string long_text(1500, u'x');
    const std::string shown = "\"" + std::string(1024, 'x') + "...\"";
    const int32_t fraction[] = {1, 1, 2};
    const int32_t rect[] = {1, 2, 3, 4};
    double heap_value = 1;
    const void* heap = &heap_value;
    // Each case gives an operation, its raw slots and the text the trace must contain. The same
    // operation, 2290, appears twice because its form depends on the value: 7 prints as 0x0007, an
    // address as "(pointer value)".
    struct Case {
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        std::string want;
    };
    // A point is packed into one slot with x in the low 32 bits and y in the high ones, so
    // 0x0000000400000003 prints as (3,4). A double passed by value keeps its bits through
    // bit_cast, and 1.5 is printed back.
    const Case cases[] = {
        {DISPATCH_OP_INSERT_TEXT, {dispatch_slot_of(long_text.c_str())}, "UI_insert_text_Op: " + shown},
        {2051, {dispatch_slot_of(fraction)}, "UI_set_fraction_value_Op: 1 1/2"},
        {2290, {7}, "UI_get_selection_format_Op: 0x0007"},
        {2290, {dispatch_slot_of(heap)}, "UI_get_selection_format_Op: (pointer value)"},
        {2365, {0, 0, 0}, "UI_set_app_action_Op\n    Arg [0]: NULL\n    Arg [1]: 0x0000"},
        {2056, {dispatch_slot_of(rect), 0x0000000400000003}, "    Arg [0]: (1,2) 3x4\n    Arg [1]: (3,4)"},
        {2121, {dispatch_slot_of("f"), 2, std::bit_cast<ui_attr_slot>(1.5)}, "    Arg [0]: \"f\"\n    Arg [1]: 2\n    Arg [2]: 1.5"},
    };
    for (const Case& c : cases) {
        // The answer is not checked here. For insert_text it is -1 from the recorder, and the
        // argument must be printed all the same.
        int result = 0;
        const std::string printed = traced(c.operation, c.arguments, &result);
        EXPECT_TRUE(dispatch_holds(printed, c.want)) << c.operation << ": " << printed;
    }
}

// In a creation list the name and class come first, then each attribute id and its value get a
// number of their own.
TEST_F(OperationTest, TheTraceNumbersCreationListsAndMasksPasswordTexts)
{
    int result = 0;
    // The list carries this double by address, while the width of 30 sits directly in its slot.
    // The trace must follow the pointer to print 0.5.
    const double half = 0.5;
    const std::vector<ui_attr_slot> creation = {dispatch_slot_of("x"), KRN_CLASS_LABEL, DISPATCH_ATTR_WIDTH, 30,
                                                252, dispatch_slot_of(&half), 0};
    std::string printed = traced(2053, creation, &result, dialog);
    EXPECT_TRUE(dispatch_holds(printed, "UI_add_component_Op\n    Arg [0]: \"x\"\n    Arg [1]: \"Label\"\n"
                               "    Arg [2]: _Width\n    Arg [3]: 30\n    Arg [4]: Double\n    Arg [5]: 0.5"))
        << printed;

    // Once this attribute is set to 1 the text is masked. The mask has eight stars for a text of
    // seven characters, so it does not show the length.
    add_value(label, DISPATCH_ATTR_PASSWORD, 1);
    printed = traced(DISPATCH_OP_INSERT_TEXT, {dispatch_slot_of(u"hunter2")}, &result);
    EXPECT_TRUE(dispatch_holds(printed, "UI_insert_text_Op: ********")) << printed;
    EXPECT_FALSE(dispatch_holds(printed, "hunter2"));
}
