// The global operations that hand over to the trail layer, the resources,
// translation and the event loop's action context, and the global
// attributes of trails, pending actions and loop flags: each group through
// the kernel's dispatcher and attribute entry points, over the real loop
// and translation or over recording stand-ins of the trail layer and the
// resource manager, checking what changed.
#include "ui/kernel/krn_global.h"

#include "tests/ui/loop/loop_fixture.h"
#include "ui/database/queries/cmd_queries.h"
#include "ui/database/queries/loop_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_trace.h"
#include "ui/resources/res_trans.h"
#include "zarevud/rtlcore/memmgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Function pointers come through here too, once the caller has cast them to `void*`.
intptr_t slot_of(const void* pointer)
{
    return reinterpret_cast<intptr_t>(pointer);
}

// An empty list has no slot that may be read, so `{}` suits just the operations that take no
// arguments, such as 6016 and 6088.
int run_global(int32_t operation, const std::initializer_list<ui_attr_slot>& arguments)
{
    return _ui_krn_global_do_voperation(operation, arguments.begin());
}

// Returns the stderr text of one call and stores the call's result in `result`. Assertions are
// best made after it returns, since anything printed to stderr during the call becomes part of the
// text.
template <typename Call>
std::string reports_of(Call call, int* result)
{
    testing::internal::CaptureStderr();
    *result = call();
    return testing::internal::GetCapturedStderr();
}

// Builds the shortest inquire list: one attribute, one out pointer and the 0 that ends it. It does
// not fit attributes that need two outputs, such as a count with an array.
int inquire_one(int32_t attribute, void* out)
{
    const ui_attr_slot list[] = {attribute, slot_of(out), 0};
    return krn_global_vinquire(list);
}

// What the trail layer was asked, in order.
std::vector<std::string> s_trail_calls;
int32_t s_comment_char = '!';
int32_t s_single_step = 0;
int s_parse_answer = 0;
db_handle s_parsed_component = DB_HANDLE_ERROR;
// Keeps the pointer it was given and not a copy, so a name set as the input file must stay alive
// for the test. The tests pass string literals.
const char* s_input_file = nullptr;
int s_input_start = 0;

void trail_note(const std::string& call)
{
    s_trail_calls.push_back(call);
}

// One body serves the three fixer types. It notes the list's name and whether a function came with
// it, then accepts or refuses: "input" with a null pointer is noted as "input null" and gives -1.
template <typename Fn>
int noted_fixer(const char* list, Fn* fixer)
{
    trail_note(std::string(list) + (fixer != nullptr ? " fixer" : " null"));
    return fixer != nullptr ? 0 : -1;
}

int name_fixer(const char*, char*)
{
    return 0;
}

int mapkey_fixer(const char*, char*, const char*, char*)
{
    return 0;
}

char* context_fixer(const char*)
{
    return nullptr;
}

struct GlobalTrailTest : KernelTest {
    void SetUp() override
    {
        KernelTest::SetUp();
        s_trail_calls.clear();
        s_single_step = 0;
        s_parse_answer = 0;
        s_parsed_component = DB_HANDLE_ERROR;
        s_input_file = nullptr;
        s_input_start = 0;
        ui_cmd_queries trail{};
        trail.size = sizeof trail;
        trail.trail_add_input_fixer = [](UiTrailNameFixerFn* f) { return noted_fixer("input", f); };
        trail.trail_add_output_fixer = [](UiTrailNameFixerFn* f) { return noted_fixer("output", f); };
        trail.trail_add_mapkey_input_fixer = [](UiMapkeyFixerFn* f) { return noted_fixer("mapkey input", f); };
        trail.trail_add_mapkey_output_fixer = [](UiMapkeyFixerFn* f) { return noted_fixer("mapkey output", f); };
        trail.trail_add_context_input_fixer = [](UiContextFixerFn* f) { return noted_fixer("context input", f); };
        trail.trail_add_context_output_fixer = [](UiContextFixerFn* f) { return noted_fixer("context output", f); };
        trail.trail_terminate = [] { trail_note("terminate"); };
        // Returns the state from before the call, which is the value operation 6037 is expected to
        // pass back.
        trail.tc_set_single_step = [](int on) {
            const int previous = s_single_step;
            s_single_step = on;
            return previous;
        };
        // Ignores what the line says and notes its length in UTF-16 units, so u"Press" becomes
        // "parse 5". The component and the return value are the ones the test chose; the action is
        // fixed at 7 and there is no command.
        trail.trail_parse_action_line = [](const char16_t* line, db_handle* component, int32_t* action, void* value,
                                           void** command, void* event) {
            trail_note("parse " + std::to_string(std::u16string(line).size()));
            *component = s_parsed_component;
            *action = 7;
            // The value and event buffers belong to the caller, and one byte is written to each.
            // The 'e' turns up again in the firing note, which proves that the parsed event was
            // handed on.
            static_cast<unsigned char*>(value)[0] = 'v';
            static_cast<unsigned char*>(event)[0] = 'e';
            *command = nullptr;
            return s_parse_answer;
        };
        trail.trail_get_comment_char = [] { return s_comment_char; };
        trail.trail_set_comment_char = [](int32_t c) { s_comment_char = c; };
        trail.trail_set_cmd_output_default = [](int on) { trail_note("cmd output " + std::to_string(on)); };
        trail.trail_input_file_name = [] { return s_input_file; };
        trail.trail_set_input_file = [](const char* name) {
            s_input_file = name;
            return 0;
        };
        trail.trail_input_start = [] { return s_input_start; };
        trail.trail_line = [] { return int32_t{42}; };
        _uicmd_set_queries(&trail);
        ui_loop_queries loop{};
        loop.size = sizeof loop;
        // Notes the component, the action, the word "command" if there is one, and the first byte
        // of the event. For handle 12 and the parser's answers this reads "fire 12 7 e".
        loop.fire_action_event = [](db_handle component, int32_t action, void*, void* command, const void* event) {
            trail_note("fire " + std::to_string(component) + " " + std::to_string(action) + " " +
                       (command != nullptr ? "command " : "") + static_cast<const char*>(event)[0]);
            return 0;
        };
        _ui_loop_set_queries(&loop);
    }
    void TearDown() override
    {
        _ui_loop_set_queries(nullptr);
        // The playing flag is kept in the kernel, and the attribute test turns it on. Left set, it
        // would make the next test read a line number as if a trail were running.
        _ui_krn_set_trail_playing(0);
        KernelTest::TearDown();
    }
};

} // namespace

TEST_F(GlobalTrailTest, FixersTerminationAndSingleStepReachTheTrailLayer)
{
    // The fixers have three different function types. Casting them to `void*` puts them in one
    // table, and the operation number decides how the kernel takes the pointer.
    struct Case {
        int32_t operation;
        void* fixer;
        const char* call;
    };
    const Case cases[] = {
        {6002, reinterpret_cast<void*>(name_fixer), "input fixer"},
        {6003, reinterpret_cast<void*>(name_fixer), "output fixer"},
        {6058, reinterpret_cast<void*>(mapkey_fixer), "mapkey input fixer"},
        {6059, reinterpret_cast<void*>(mapkey_fixer), "mapkey output fixer"},
        {6097, reinterpret_cast<void*>(context_fixer), "context input fixer"},
        {6098, reinterpret_cast<void*>(context_fixer), "context output fixer"},
    };
    // The record must hold exactly one note per operation. That catches a fixer sent to the wrong
    // list as well as one that is registered twice.
    for (const Case& c : cases) {
        s_trail_calls.clear();
        EXPECT_EQ(run_global(c.operation, {slot_of(c.fixer)}), 0) << c.operation;
        EXPECT_EQ(s_trail_calls, std::vector<std::string>{c.call}) << c.operation;
    }
    // The trail layer refuses a null fixer.
    EXPECT_EQ(run_global(6002, {0}), -1);

    // The refused null fixer above left a note of its own, so the record is cleared before
    // termination is checked.
    s_trail_calls.clear();
    EXPECT_EQ(run_global(6016, {}), 0);
    EXPECT_EQ(s_trail_calls, std::vector<std::string>{"terminate"});
    EXPECT_EQ(run_global(6037, {1}), 0); // the previous state
    // The first call found stepping off and returned 0. This one returns the 1 set there and
    // leaves the state off again.
    EXPECT_EQ(run_global(6037, {0}), 1);
    EXPECT_EQ(s_single_step, 0);
}

TEST_F(GlobalTrailTest, AFiredTrailLineRunsOnlyWhenItParsesAndNamesSomething)
{
    // The desktop device gives a real handle that the kernel knows without any dialog having been
    // made for the test.
    const db_handle desktop = _ui_krn_global_device_hash_find("UI Desktop");
    ASSERT_NE(desktop, DB_HANDLE_ERROR);
    struct Case {
        int answer;
        db_handle component;
        int result;
        std::vector<std::string> calls;
    };
    // The note expected when the line is fired: the desktop's handle, the parser's action 7 and
    // its event byte. No command is mentioned because the parser returns none.
    const std::string fired = "fire " + std::to_string(desktop) + " 7 e";
    // A parser answer other than 0 comes back unchanged, be it 1 or -1, and nothing is fired even
    // though a component was named. A parsed line that names nothing counts as success but also
    // fires nothing.
    const Case cases[] = {
        {0, desktop, 0, {"parse 5", fired}},
        {0, DB_HANDLE_ERROR, 0, {"parse 5"}}, // neither a component nor a command
        {1, desktop, 1, {"parse 5"}},
        {-1, desktop, -1, {"parse 5"}},
    };
    for (const Case& c : cases) {
        s_trail_calls.clear();
        s_parse_answer = c.answer;
        s_parsed_component = c.component;
        EXPECT_EQ(run_global(6063, {slot_of(u"Press")}), c.result) << c.answer;
        EXPECT_EQ(s_trail_calls, c.calls) << c.answer;
    }
}

TEST_F(GlobalTrailTest, TrailAttributesReadAndWriteTheTrailLayer)
{
    int32_t value = 0;
    ASSERT_EQ(krn_global_modify_one(4029, '#'), 0);
    ASSERT_EQ(inquire_one(4029, &value), 0);
    EXPECT_EQ(value, '#');
    // The attribute is a switch: 5 is passed to the trail layer as 1.
    ASSERT_EQ(krn_global_modify_one(4033, 5), 0);
    EXPECT_EQ(s_trail_calls.back(), "cmd output 1");

    // The line number only while a trail plays.
    ASSERT_EQ(inquire_one(4007, &value), 0);
    EXPECT_EQ(value, 0);
    _ui_krn_set_trail_playing(1);
    ASSERT_EQ(inquire_one(4007, &value), 0);
    EXPECT_EQ(value, 42);

    // The input file: a copy, empty without one; setting it starts input.
    char* name = nullptr;
    // Even with no input file the answer is an allocated string that the caller frees, here an
    // empty one. Callers therefore need no special case for null.
    ASSERT_EQ(inquire_one(4036, &name), 0);
    EXPECT_STREQ(name, "");
    freemem(name);
    ASSERT_EQ(krn_global_modify_one(4036, slot_of("run.trl")), 0);
    ASSERT_EQ(inquire_one(4036, &name), 0);
    EXPECT_STREQ(name, "run.trl");
    freemem(name);
    // The file name is still accepted, but starting the input now fails. The attribute must return
    // that failure and name the file in its report.
    s_input_start = -1;
    int result = 0;
    const std::string log = reports_of([] { return krn_global_modify_one(4036, slot_of("bad.trl")); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("Can not open trail file 'bad.trl'"), std::string::npos) << log;

    // The trail option follows the run mode until set; the flags are kept.
    ASSERT_EQ(inquire_one(4040, &value), 0);
    EXPECT_EQ(value, 1); // run mode 1111 and no switch
    // An explicit 0 must win over the value taken from the run mode, so reading 0 here shows that
    // the setting is remembered.
    ASSERT_EQ(krn_global_modify_one(4040, 0), 0);
    ASSERT_EQ(inquire_one(4040, &value), 0);
    EXPECT_EQ(value, 0);
    // Any value that is not zero would be hard to compare later, so the flag is kept as 0 or 1:
    // writing 9 reads back as 1. The last write turns it off again.
    ASSERT_EQ(krn_global_modify_one(4020, 9), 0);
    ASSERT_EQ(inquire_one(4020, &value), 0);
    EXPECT_EQ(value, 1);
    ASSERT_EQ(krn_global_modify_one(4020, 0), 0);
}

TEST_F(GlobalTrailTest, ReadOnlyAndWriteOnlyAttributesReportAndFail)
{
    // `modify` selects which way the attribute is tried: true writes to it and false reads it. The
    // message then shows which refusal was reached.
    struct Case {
        int32_t attribute;
        bool modify;
        const char* message;
    };
    const Case cases[] = {
        {4007, true, "Cannot modify the trail file state\n"},
        {4025, true, "Cannot modify the list of available color schemes\n"},
        {4026, true, "Cannot modify the list of images\n"},
        {4065, true, "Cannot modify the current action device, component, command or type\n"},
        {4050, true, "Cannot modify the pending action device, component command or type\n"},
        {4051, true, "Cannot modify the pending action device, component command or type\n"},
        {4052, true, "Cannot modify the pending action device, component command or type\n"},
        {4053, true, "Cannot modify the pending action device, component command or type\n"},
        {4054, true, "Cannot modify the pending action device, component command or type\n"},
        {4060, true, "Cannot modify the pending action device, component command or type\n"},
        {4066, true, "Cannot modify the pending action device, component command or type\n"},
        {4009, false, "Found unknown global attribute: 4009"},
        {4011, false, "Found unknown global attribute: 4011"},
        {4012, false, "Found unknown global attribute: 4012"},
    };
    // A return of -1 alone could come from another error, so the report's text is checked too. The
    // attribute number is printed with a failure, because many rows share one message.
    for (const Case& c : cases) {
        int32_t out = 0;
        int result = 0;
        const std::string log = reports_of(
            [&] { return c.modify ? krn_global_modify_one(c.attribute, 1) : inquire_one(c.attribute, &out); },
            &result);
        EXPECT_EQ(result, -1) << c.attribute;
        EXPECT_NE(log.find(c.message), std::string::npos) << c.attribute << ": " << log;
    }
}

namespace {

std::vector<std::string> s_resource_calls;

// Stands in for the resource manager, which here knows a single dialog name, "known". Translation
// is the exception: its two slots hold the real functions, so a test of 6080 and 6081 runs the
// actual code.
struct GlobalResourceTest : KernelTest {
    void SetUp() override
    {
        KernelTest::SetUp();
        s_resource_calls.clear();
        ui_res_queries resources{};
        resources.size = sizeof resources;
        // A missing resource is an answer and not an error: the call returns 0 either way, and
        // `status` tells the two cases apart.
        resources.resource_exist = [](const char* name, int32_t* status) {
            *status = std::string(name) == "known" ? 1 : 0;
            return 0;
        };
        resources.destroy_dialog_resource = [](const char* name) { return std::string(name) == "known" ? 0 : -1; };
        // Returns 1 instead of the usual 0, so a test can tell that the operation passes the
        // answer on unchanged.
        resources.check_res_file = [](const char* path) {
            s_resource_calls.push_back(std::string("check ") + path);
            return 1;
        };
        resources.read_compiled_resource = [](const char* path, const char* name, int32_t* status) {
            s_resource_calls.push_back(std::string("version ") + path + " " + name);
            *status = 1;
            return 0;
        };
        // Gives a null buffer with a size of 12. The size can be checked, and the test has nothing
        // to release.
        resources.write_compiled_resource = [](const char* path, void** buffer, int32_t* size) {
            s_resource_calls.push_back(std::string("write ") + path);
            *buffer = nullptr;
            *size = 12;
            return 0;
        };
        // Notes the first string, the first handle and the count. It reads element 0 without
        // looking at the count, so a test must pass at least one string.
        resources.create_translation = [](const char* const* strings, const uint32_t* handles, int32_t count) {
            s_resource_calls.push_back(std::string("translation ") + strings[0] + " " + std::to_string(handles[0]) +
                                       " " + std::to_string(count));
            return 0;
        };
        resources.translate_strings = _ui_global_translate_strings;
        resources.free_translated_strings = _ui_global_free_translated_strings;
        _ui_res_set_queries(&resources);
    }
};

} // namespace

TEST_F(GlobalResourceTest, ResourceOperationsCheckTheirArgumentsAndAnswer)
{
    int32_t status = -1;
    ASSERT_EQ(run_global(6049, {slot_of("known"), slot_of(&status)}), 0);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(run_global(6049, {slot_of("other"), slot_of(&status)}), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(run_global(6054, {slot_of("known")}), 0);

    struct Case {
        int32_t operation;
        std::vector<ui_attr_slot> arguments;
        const char* message;
    };
    // The rows cover missing input, missing output and an empty count. Deleting "other" is
    // different: its arguments are valid, and the message comes from the resource manager's
    // refusal. The row for 6080 has a file count of 0 and is stopped there, although other
    // arguments are null too.
    const Case refused[] = {
        {6049, {0, slot_of(&status)}, "UI_global_resource_exist_Op: NULL dialog name specified"},
        {6049, {slot_of("known"), 0}, "UI_global_resource_exist_Op: No status pointer specified"},
        {6054, {0}, "UI_global_destroy_dialog_resource_Op: No dialog resource name specified"},
        {6054, {slot_of("other")}, "UI_global_destroy_dialog_resource_Op: Could not delete specified resource"},
        {6081, {0, slot_of(&status)}, "UI_free_translated_strings_Op: Invalid number of input strings given"},
        {6081, {1, 0}, "UI_free_translated_strings_Op: No output strings given"},
        {6080, {0, 0, 1, 0, 0, 0}, "UI_translate_strings_Op: Invalid number of input files given"},
    };
    // The arguments differ in number, so the dispatcher is called with the vector's data instead
    // of through `run_global`.
    for (const Case& c : refused) {
        int result = 0;
        const std::string log =
            reports_of([&] { return _ui_krn_global_do_voperation(c.operation, c.arguments.data()); }, &result);
        EXPECT_EQ(result, -1) << c.operation;
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
    }

    EXPECT_EQ(run_global(6064, {slot_of("a.res")}), 1);
    ASSERT_EQ(run_global(6065, {slot_of("a.cres"), slot_of("a"), slot_of(&status)}), 0);
    EXPECT_EQ(status, 1);
    // A null status is refused before the resource manager is asked. The record checked at the end
    // proves it, since it holds one "version" entry and not two.
    EXPECT_EQ(run_global(6065, {slot_of("a.cres"), slot_of("a"), 0}), -1);
    void* buffer = nullptr;
    int32_t size = 0;
    ASSERT_EQ(run_global(6066, {slot_of("a"), slot_of(&buffer), slot_of(&size)}), 0);
    EXPECT_EQ(size, 12);
    // The strings and handles are parallel arrays with the count in the last slot: "Close" goes
    // with handle 77, which gives the note "translation Close 77 1".
    const char* strings[] = {"Close"};
    const uint32_t handles[] = {77};
    ASSERT_EQ(run_global(6048, {slot_of(strings), slot_of(handles), 1}), 0);
    EXPECT_EQ(s_resource_calls, (std::vector<std::string>{"check a.res", "version a.cres a", "write a",
                                                          "translation Close 77 1"}));
}

TEST_F(GlobalResourceTest, UntranslatedStringsComeBackWideAndAreFreed)
{
    // No translation is found under this file name, so the two strings must come back with their
    // own text, widened to UTF-16. A missing translation does not make the operation fail.
    const char* files[] = {"no-such-translation"};
    const char* strings[] = {"Open", "Save as"};
    char16_t** out = nullptr;
    // The slots are the file count, the files, the string count, a 0, the strings and the place
    // for the result. The result is an allocated array with one wide string per input.
    ASSERT_EQ(run_global(6080, {1, slot_of(files), 2, 0, slot_of(strings), slot_of(&out)}), 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::u16string(out[0]), u"Open");
    EXPECT_EQ(std::u16string(out[1]), u"Save as");
    // The array does not carry its length, so freeing it takes the same count of 2 that was used
    // to translate.
    EXPECT_EQ(run_global(6081, {2, slot_of(out)}), 0);
}

namespace {

struct GlobalActionTest : LoopTest {};

// The addresses of these two integers serve as command IDs and their values are not used. Being at
// file level, they can also be returned by a lambda that captures nothing.
int s_command = 0;
int s_other_command = 0;

} // namespace

TEST_F(GlobalActionTest, TheActionContextTakesAKnownDeviceAndPops)
{
    // The name lookup must find the new dialog first, since 6087 receives a name and has to turn
    // it into this handle.
    const db_handle device = styled_dialog("A", UI_PARENT_MODAL);
    ASSERT_EQ(_ui_krn_global_device_hash_find("A"), device);
    // The tests compare with the depth found here instead of with 0, because the loop fixture may
    // already have a context in place. A null, empty or unknown name must leave the depth as it
    // was.
    const int32_t depth = _ui_krn_action_context_depth();
    EXPECT_EQ(run_global(6087, {0}), -1);
    EXPECT_EQ(run_global(6087, {slot_of("")}), -1);
    EXPECT_EQ(run_global(6087, {slot_of("Nowhere")}), -1);
    EXPECT_EQ(_ui_krn_action_context_depth(), depth);

    ASSERT_EQ(run_global(6087, {slot_of("A")}), 0);
    // The variables start with values other than the expected ones, so a field that is not written
    // shows up. The outputs that are of no interest here are passed as null.
    db_handle pushed = DB_HANDLE_ERROR;
    db_handle component = 0;
    int32_t action = -1;
    ASSERT_EQ(_ui_krn_current_action_entry(&pushed, &component, nullptr, nullptr, nullptr, &action), 0);
    EXPECT_EQ(pushed, device);
    // Pushing a device by name sets no component and no particular action, so these fields hold
    // the error handle and 0.
    EXPECT_EQ(component, DB_HANDLE_ERROR);
    EXPECT_EQ(action, 0);
    int32_t flag = -2;
    EXPECT_EQ(inquire_one(4065, &flag), 0);
    EXPECT_EQ(flag, 0);

    ASSERT_EQ(run_global(6088, {}), 0);
    EXPECT_EQ(_ui_krn_action_context_depth(), depth);
    // Attribute 4065 fails and writes -1 when no context is left, which can be checked only if the
    // pop emptied the stack. With a null output the same question returns 0.
    if (depth == 0) {
        EXPECT_EQ(inquire_one(4065, &flag), -1);
        EXPECT_EQ(flag, -1);
        EXPECT_EQ(inquire_one(4065, nullptr), 0); // nothing to write
    }
}

TEST_F(GlobalActionTest, PendingActionsAreSeenAtTheHeadOfTheQueue)
{
    // With an empty queue the name attribute succeeds with an empty string and 4052 with 0, while
    // 4066 fails and gives -1. The starting values differ from these answers, so each of them must
    // have been written.
    const char* name = "unset";
    int32_t number = -2;
    ASSERT_EQ(inquire_one(4050, &name), 0);
    EXPECT_STREQ(name, "");
    ASSERT_EQ(inquire_one(4052, &number), 0);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(inquire_one(4066, &number), -1);
    EXPECT_EQ(number, -1);

    const db_handle device = styled_dialog("A", UI_PARENT_MODAL);
    const db_handle button = child(device, "b", KRN_CLASS_PUSH_BUTTON);
    // One dialog action is queued, and the attributes then describe it: 4050 gives the device "A",
    // 4051 the component "b" and 4052 the action number 4.
    ASSERT_EQ(_ui_krn_push_action(button, 4, 1, 0), 0);
    ASSERT_EQ(inquire_one(4050, &name), 0);
    EXPECT_STREQ(name, "A");
    ASSERT_EQ(inquire_one(4051, &name), 0);
    EXPECT_STREQ(name, "b");
    ASSERT_EQ(inquire_one(4052, &number), 0);
    EXPECT_EQ(number, 4);
    ASSERT_EQ(inquire_one(4066, &number), 0);
    EXPECT_EQ(number, 1);
    // Starts as a valid command address, so reading null proves that the attribute cleared it for
    // an action that carries no command.
    void* command = &s_command;
    ASSERT_EQ(inquire_one(4053, &command), 0);
    EXPECT_EQ(command, nullptr); // the head is a dialog action

    // The attributes look at the head of the queue. The dialog action is taken out and freed
    // first, because otherwise the command pushed next would wait behind it and not be seen.
    aq_action* rest = nullptr;
    ASSERT_NE(aq_take_queue(&rest), 0);
    xar_free(&rest);
    // The 77 is the command's data; it comes back through 4054 in a pointer variable and is
    // compared as an integer. Attribute 4060 needs merely to be non-null.
    ASSERT_EQ(_ui_krn_push_command(&s_command, nullptr, nullptr, nullptr, 77, nullptr, DB_HANDLE_ERROR, 5, 0), 0);
    ASSERT_EQ(inquire_one(4053, &command), 0);
    EXPECT_EQ(command, &s_command);
    void* data = nullptr;
    ASSERT_EQ(inquire_one(4054, &data), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(data), 77);
    void* value = nullptr;
    ASSERT_EQ(inquire_one(4060, &value), 0);
    EXPECT_NE(value, nullptr);

    // Operation 6090 says whether a command is waiting in the queue. An absent command is a valid
    // question, so the call still returns 0 and writes 0 to `state`.
    int32_t state = -1;
    ASSERT_EQ(run_global(6090, {0, slot_of(&s_command), slot_of(&state)}), 0);
    EXPECT_EQ(state, 1);
    ASSERT_EQ(run_global(6090, {0, slot_of(&s_other_command), slot_of(&state)}), 0);
    EXPECT_EQ(state, 0);
    int result = 0;
    // The command and the state pointer are both required, and the two reports differ, so the
    // caller can tell which one was missing.
    std::string log = reports_of([&] { return run_global(6090, {0, 0, slot_of(&state)}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("UI_command_action_queue_Op: No command ID given"), std::string::npos) << log;
    log = reports_of([&] { return run_global(6090, {0, slot_of(&s_command), 0}); }, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(log.find("UI_command_action_queue_Op: No state pointer given"), std::string::npos) << log;
}

TEST_F(GlobalActionTest, LoopFlagsAndContextFunctionsAreTheLoops)
{
    struct Case {
        int32_t attribute;
        int32_t (*get)();
    };
    // Pairs an attribute with the kernel function that reads the same flag. A value written
    // through the attribute has to show in both places.
    const Case cases[] = {
        {4019, _ui_krn_get_alt_activates_menu},
        {4044, _ui_krn_get_palette_update},
        {4057, _ui_krn_get_button2_default},
    };
    for (const Case& c : cases) {
        // Trying 1 and then 0 checks a change to each value, whatever the flag was at first, and
        // leaves it off at the end.
        for (const int32_t value : {1, 0}) {
            ASSERT_EQ(krn_global_modify_one(c.attribute, value), 0) << c.attribute;
            EXPECT_EQ(c.get(), value) << c.attribute;
            int32_t read = -1;
            ASSERT_EQ(inquire_one(c.attribute, &read), 0) << c.attribute;
            EXPECT_EQ(read, value) << c.attribute;
        }
    }
    // The plus sign turns a lambda without captures into a plain function pointer, which can then
    // be cast and passed in a slot.
    auto* finder = +[](const char*) -> void* { return nullptr; };
    auto* current = +[]() -> void* { return &s_command; };
    ASSERT_EQ(run_global(6047, {slot_of(reinterpret_cast<void*>(finder))}), 0);
    EXPECT_EQ(_ui_krn_get_component_context_finder(), finder);
    ASSERT_EQ(run_global(6051, {slot_of(reinterpret_cast<void*>(current))}), 0);
    // This goes one step further than comparing pointers: the installed function is called, and
    // its answer is the address of `s_command`.
    EXPECT_EQ(_ui_krn_current_context(), &s_command);
    // Passing 0 removes both functions, so later tests do not call these lambdas.
    ASSERT_EQ(run_global(6047, {0}), 0);
    ASSERT_EQ(run_global(6051, {0}), 0);
    EXPECT_EQ(_ui_krn_get_current_context_function(), nullptr);
}
