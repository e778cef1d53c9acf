// Location kinds and dispatch: registration checks, lookups of missing
// methods, substitute streams and claiming, against a recording kind.
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_dm_path.h"
#include "coretools/files/dka_name.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The recording kind takes the slot of DKA_LOC_SANDBOX, so the messages checked below print it as
// DkaSandbox, and one of them as DkaSandbox (16).
constexpr int32_t RECORDING = DKA_LOC_SANDBOX;

// The recording functions leave their arguments here so that a test can see which object and
// stream the dispatcher really passed. A test that expects no call sets s_last_object to null
// first and checks that it is still null afterwards.
dka* s_last_object = nullptr;
dka_stream* s_last_stream = nullptr;

// The parameter list has to match the calling sequence PLM_CALL_FL under which this function is
// registered, because it is stored through a cast and the compiler checks nothing.
int recording_fgetc(dka* object, dka_stream* stream)
{
    s_last_object = object;
    s_last_stream = stream;
    return 'r';
}

// Packing both arguments into one number shows their order: mode 2 with case flag 1 gives 21,
// while swapped arguments would give 12.
int recording_access(dka* object, int mode, int case_flag)
{
    s_last_object = object;
    return mode * 10 + case_flag;
}

// Takes names that start with "rec:" and counts the four characters.
int recording_claim(dka*, void* name, void* colon, void* consumed)
{
    // The letters are tested from the left and the test stops at the first mismatch, so a shorter
    // name ends the comparison at its terminator. The colon is compared by address, not by value,
    // so it must point into the same buffer, at its fourth character. A refusal leaves the
    // consumed count untouched.
    const auto* text = static_cast<const char16_t*>(name);
    if (!(text[0] == u'r' && text[1] == u'e' && text[2] == u'c' && colon == text + 3))
        return DKA_NOT_FOUND;
    *static_cast<int32_t*>(consumed) = 4;
    return DKA_OK;
}

template <typename Fn>
PlmFn* as_method(Fn* function)
{
    // The language allows a function pointer to be stored as another function type, but it may be
    // called only after a cast back to its own type. The PLM_CALL code given at registration has
    // to name that type correctly.
    return reinterpret_cast<PlmFn*>(function);
}

// Makes sure the built-in kinds are in, then registers the recording kind.
void register_recording_kind()
{
    // A fatal assertion leaves only this helper, not the test that called it, so a failure here is
    // reported and the test still goes on.
    dka* warm = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&warm), DKA_OK);
    ASSERT_EQ(dka_free_qor_file(&warm), DKA_OK);
    // Registration lasts as long as the process, and a second setup of the same kind is refused
    // with 0. Returning early lets every case call this helper, whatever order the cases run in.
    if (dka_loc_is_registered(RECORDING))
        return; // an earlier case of the same process did it
    // Setup opens the registry for one kind, the method calls that follow fill in that kind, and
    // setup with DKA_LOC_NONE closes it. Methods offered for a kind that is not the open one are
    // refused.
    ASSERT_EQ(dka_loc_register_setup(RECORDING), 1);
    ASSERT_EQ(dka_loc_method_register(RECORDING, DkaFgetc, PLM_CALL_FL, as_method(recording_fgetc)), 1);
    ASSERT_EQ(dka_loc_method_register(RECORDING, DkaAccess, PLM_CALL_FII, as_method(recording_access)), 1);
    ASSERT_EQ(dka_loc_method_register(RECORDING, DkaClaimLocation, PLM_CALL_FPPP, as_method(recording_claim)), 1);
    // Only this one method is taken over from the file system. It is why a DkaPathIdx call on a
    // recording object answers DKA_LOC3 later on, while DkaMakeDir stays missing.
    ASSERT_EQ(dka_loc_type_inherit_method(RECORDING, DKA_LOC_STD_FS, DkaPathIdx), 1);
    ASSERT_EQ(dka_loc_register_setup(DKA_LOC_NONE), 1);
}

} // namespace

TEST(DkaLocRegistry, RegistrationChecksRefuseAndStoreNothing)
{
    register_recording_kind();
    EXPECT_EQ(dka_loc_is_registered(RECORDING), 1);
    // The zip kind must still be free here, because the case opens it itself further down to have
    // a kind without methods.
    EXPECT_EQ(dka_loc_is_registered(DKA_LOC_ZIP), 0);
    std::string errors = dka_test_errors([] {
        EXPECT_EQ(dka_loc_register_setup(RECORDING), 0);
        EXPECT_EQ(dka_loc_register_setup(DKA_LOC_KINDS), 0);
        EXPECT_EQ(dka_loc_register_setup(-1), 0);
        EXPECT_EQ(dka_loc_register_setup(DKA_LOC_NONE), 0);
    });
    // The neighbouring literals join into one string that is compared whole, so the number, order
    // and wording of the messages all count. Index 18 is DKA_LOC_KINDS, refused as too large, and
    // the last message comes from closing while no kind is open.
    EXPECT_EQ(errors, "\n*** E-LEVEL ERROR in dka_loc_register_setup : ***\n\ttype DkaSandbox (16) already registered\n"
                      "\n*** E-LEVEL ERROR in dka_loc_register_setup : ***\n\tinvalid type index 18\n"
                      "\n*** E-LEVEL ERROR in dka_loc_register_setup : ***\n\tinvalid type index -1\n"
                      "\n*** E-LEVEL ERROR in dka_loc_register_setup : ***\n\tclosing unopened registry\n");

    // The registry stays open for the zip kind through all the refusals below. That is what makes
    // the recording kind the wrong one in the last row of the table and in the second inherit
    // call.
    ASSERT_EQ(dka_loc_register_setup(DKA_LOC_ZIP), 1);
    struct Case {
        int32_t kind, method, shape;
        const char* message;
    };
    // Each row breaks one rule: a known method with the wrong calling sequence, a calling sequence
    // code that does not exist, a method index out of range, and a correct method for a kind that
    // is not open.
    const Case cases[] = {
        {DKA_LOC_ZIP, DkaFgetc, PLM_CALL_F, "DkaFgetc should be PLM_CALL_FL, not PLM_CALL_F"},
        {DKA_LOC_ZIP, DkaFgetc, 38, "unknown calling sequence code 38"},
        {DKA_LOC_ZIP, DKA_METHODS, PLM_CALL_F, "invalid input"},
        {RECORDING, DkaFgetc, PLM_CALL_FL, "registry open for type DkaZip, not type DkaSandbox"},
    };
    for (const Case& c : cases) {
        errors = dka_test_errors([&] {
            EXPECT_EQ(dka_loc_method_register(c.kind, c.method, c.shape, as_method(recording_fgetc)), 0);
        });
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
    // The three calls fail for different reasons: the source kind is not registered, the target
    // kind is not the one being registered, and the source index 40 is out of range.
    errors = dka_test_errors([] {
        EXPECT_EQ(dka_loc_type_inherit_methods(DKA_LOC_ZIP, DKA_LOC_IDEAS), 0);
        EXPECT_EQ(dka_loc_type_inherit_methods(RECORDING, DKA_LOC_STD_FS), 0);
        EXPECT_EQ(dka_loc_type_inherit_method(DKA_LOC_ZIP, 40, DkaFgetc), 0);
    });
    EXPECT_NE(errors.find("can't inherit methods from as-yet-unregistered DkaIdeas"), std::string::npos);
    EXPECT_NE(errors.find("not currently registering DkaSandbox"), std::string::npos);
    EXPECT_NE(errors.find("args out of range"), std::string::npos);
    ASSERT_EQ(dka_loc_register_setup(DKA_LOC_NONE), 1);

    // Nothing of the refused registrations is callable.
    PlmFn* found = nullptr;
    // The refused rows offered recording_fgetc for this very method, so a pointer here would mean
    // that a failed check had stored it anyway.
    EXPECT_EQ(dkaloc_get_func_low(DKA_LOC_ZIP, DkaFgetc, PLM_CALL_FL, &found), 0);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(dkaloc_get_func_low(RECORDING, DkaFgetc, PLM_CALL_FL, &found), 1);
    EXPECT_EQ(found, as_method(recording_fgetc));
    // Finding the method is not enough: the lookup also compares the calling sequence and refuses
    // a mismatch, even though the same method was found just above with PLM_CALL_FL.
    errors = dka_test_errors(
        [&] { EXPECT_EQ(dkaloc_get_func_low(RECORDING, DkaFgetc, PLM_CALL_F, &found), 0); });
    EXPECT_NE(errors.find("tried to call DkaFgetc with attrs 0"), std::string::npos) << errors;
}

TEST(DkaLocRegistry, MissingMethodsAnswerMinusOneAndAreNamedInTheTraceMode)
{
    register_recording_kind();
    dka* object = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    // Setting the kind by hand skips the claiming of a name; dispatch goes by this field alone.
    object->loc_type = RECORDING;
    EXPECT_EQ(dkaloc_call_F(object, DkaMakeDir), DKA_NO_METHOD);
    EXPECT_EQ(dkaloc_call_FII(object, DkaAccess, 2, 1), 21);
    EXPECT_EQ(s_last_object, object);
    EXPECT_EQ(dkaloc_call_F(object, DkaPathIdx), DKA_LOC3); // inherited from the file system
    EXPECT_EQ(dkaloc_supports_method(object, DkaAccess), 1);
    EXPECT_EQ(dkaloc_supports_method(object, DkaMakeDir), 0);

    // In this run mode the dispatcher names a missing method in its output. The inner capture
    // takes the error channel and its text is dropped; only the outer text is checked. The mode
    // goes back to 0 before the check so that it does not reach later cases.
    set_run_mode(9998);
    std::string text = dka_test_output([&] {
        dka_test_errors([&] { EXPECT_EQ(dkaloc_call_F(object, DkaMakeDir), DKA_NO_METHOD); });
    });
    set_run_mode(0);
    EXPECT_NE(text.find("calling undefined DkaMakeDir method for DkaSandbox"), std::string::npos) << text;

    // NoLocation finds nothing and says nothing.
    object->loc_type = DKA_LOC_NONE;
    // The run mode and the call are the same as before and only the kind differs, so the silence
    // comes from DKA_LOC_NONE.
    set_run_mode(9998);
    text = dka_test_output([&] {
        dka_test_errors([&] { EXPECT_EQ(dkaloc_call_F(object, DkaMakeDir), DKA_NO_METHOD); });
    });
    set_run_mode(0);
    EXPECT_EQ(text.find("calling undefined"), std::string::npos) << text;
    EXPECT_EQ(dka_free_qor_file(&object), DKA_OK);
}

TEST(DkaLocRegistry, StreamMethodsOnASubstituteRunOnTheSubstitute)
{
    register_recording_kind();
    dka* front = nullptr;
    dka* behind = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&front), DKA_OK);
    ASSERT_EQ(dka_alloc_qor_file(&behind), DKA_OK);
    behind->loc_type = RECORDING;
    // Both streams are locals attached by hand. The chain is front, front_stream, behind,
    // behind_stream, and only the last object has the recording kind.
    dka_stream behind_stream{};
    behind->stream = &behind_stream;
    dka_stream front_stream{};
    front_stream.file = behind;
    front->stream = &front_stream;
    front->flags |= DKA_F_SUBSTITUTE;

    // The call enters with front, but the flag sends it through front_stream.file to behind. Both
    // the kind that is asked and the arguments passed on belong to behind.
    EXPECT_EQ(dkaloc_call_FL(front, DkaFgetc), 'r');
    EXPECT_EQ(s_last_object, behind);
    EXPECT_EQ(s_last_stream, &behind_stream);
    // A method that needs no stream stays with the object's own kind.
    EXPECT_EQ(dkaloc_call_F(front, DkaLocIsLogicalOffline), DKA_NO_METHOD);

    // The substitute without a stream: 21, nothing called.
    behind->stream = nullptr;
    s_last_object = nullptr;
    std::string errors = dka_test_errors([&] { EXPECT_EQ(dkaloc_call_FL(behind, DkaFgetc), DKA_NO_STREAM); });
    EXPECT_NE(errors.find("dka_stream missing"), std::string::npos);
    EXPECT_EQ(s_last_object, nullptr);
    // This breaks the other link: front still has its stream, but no object stands behind it. The
    // answer is the same as for an object without a stream.
    front_stream.file = nullptr;
    errors = dka_test_errors([&] { EXPECT_EQ(dkaloc_call_FL(front, DkaFgetc), DKA_NO_STREAM); });
    EXPECT_NE(errors.find("dka_stream missing"), std::string::npos);
    EXPECT_EQ(s_last_object, nullptr);

    // The pointer to the local stream and the substitute flag are taken off before the objects are
    // freed, so that freeing meets neither. The stream of behind was already cleared above.
    front->stream = nullptr;
    front->flags = 0;
    EXPECT_EQ(dka_free_qor_file(&front), DKA_OK);
    EXPECT_EQ(dka_free_qor_file(&behind), DKA_OK);
}

TEST(DkaLocRegistry, NamesNobodyElseClaimsFallToTheFileSystem)
{
    register_recording_kind();
    dka* object = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    int32_t consumed = -1;
    // With -1 no single kind is asked for, while a kind in that place, as further down, asks that
    // one alone. The last argument can name a kind to leave out.
    EXPECT_EQ(dka_claim_location(object, u"rec:thing", &consumed, -1, 0), DKA_OK);
    EXPECT_EQ(object->loc_type, RECORDING);
    EXPECT_EQ(consumed, 4);

    EXPECT_EQ(dka_claim_location(object, u"/home/u/f.txt", &consumed, -1, 0), DKA_OK);
    EXPECT_EQ(object->loc_type, DKA_LOC_STD_FS);
    // The claim covers the location only: "/home/u/" is 8 characters, and "f.txt" is left for the
    // name parser. Each range holds a start and an end offset into the name buffer, with the end
    // not included.
    EXPECT_EQ(consumed, 8);
    EXPECT_EQ(std::u16string(object->name + object->ranges[DKA_LOC3].start,
                             object->ranges[DKA_LOC3].end - object->ranges[DKA_LOC3].start),
              u"/home/u/");
    EXPECT_EQ(object->ranges[DKA_LOC1].end, 0);

    // The recording kind alone refuses; the object's kind stays as it was.
    EXPECT_EQ(dka_claim_location(object, u"/x", &consumed, RECORDING, 0), DKA_NOT_FOUND);
    EXPECT_EQ(object->loc_type, DKA_LOC_STD_FS);
    // Excluding the file system leaves a refusal (the last kind's answer).
    EXPECT_NE(dka_claim_location(object, u"/x", &consumed, -1, DKA_LOC_STD_FS), DKA_OK);
    EXPECT_EQ(object->loc_type, DKA_LOC_STD_FS);
    EXPECT_EQ(dka_claim_location(object, u"/x", &consumed, DKA_LOC_IDEAS, 0), DKA_NOT_FOUND); // never registered
    EXPECT_EQ(dka_free_qor_file(&object), DKA_OK);
}

namespace {

// A file-system name lies on this host unless its host component names
// another machine.
TEST(DkaLocQueries, TheLocalHostTest)
{
    EXPECT_EQ(dka_is_local_host(nullptr), -1);
    dka* object = dka_new_file_from_path("/tmp/host_test.prt");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(dka_is_local_host(object), 1) << "no host component";
    // The zeroed buffer and the size reduced by one guarantee a terminator, since gethostname need
    // not write one when it cuts a long name short.
    char own[256] = {};
    ASSERT_EQ(gethostname(own, sizeof own - 1), 0);
    std::u16string own_wide(own, own + std::strlen(own));
    struct Case {
        std::u16string host;
        int32_t local;
    };
    const Case cases[] = {{u"localhost", 1}, {own_wide, 1}, {u"no-such-machine-here", 0}};
    for (const Case& c : cases) {
        // The same object is used for every row, so each host replaces the one before it.
        ASSERT_EQ(dka_put_component(object, DKA_LOC1, c.host.c_str(), -1), 0);
        EXPECT_EQ(dka_is_local_host(object), c.local) << std::string(c.host.begin(), c.host.end());
    }
    (void)dka_free_qor_file(&object);
}

} // namespace

namespace {

// A location string that begins with a data-management scheme makes a
// data-management path; the test asks the kind, not the name.
TEST(DkaLocQueries, DataManagementPaths)
{
    EXPECT_EQ(dka_is_dm_path(nullptr), 0);
    dka* plain = dka_new_file_from_path("/jqw:/a.prt");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(dka_is_dm_path(plain), 0) << "a file-system name is never one";
    (void)dka_free_qor_file(&plain);

    // The child process keeps the changed location kind and the test string away from the other
    // cases. Expectations that fail in a child would not reach the parent's result, so the child
    // counts its mismatches and returns them as its exit code.
    const ForkResult child = run_in_child([]() -> int {
        struct Case {
            const char16_t* location;
            int32_t dm;
        };
        // The scheme must stand at the very beginning, be spelled in lower case and match whole:
        // "jqws:" and "zq:" are refused although they resemble accepted ones.
        const Case cases[] = {
            {u"jqw:ws/", 1}, {u"vdws:ws/", 1}, {u"vdcs:", 1},       {u"zqws://host/", 1}, {u"zqpub:p/", 1},
            {u"jqws:ws/", 0}, {u"/home/jqw:", 0}, {u"zq:ws/", 0}, {u"JQW:ws/", 0},      {u"", 0},
        };
        dka* object = dka_new_file_from_path("/d/a.prt");
        // 100 lies above the ten rows of the table, so a failed setup cannot be mistaken for a
        // number of mismatches.
        if (!give_test_location_kind(object))
            return 100;
        int failures = 0;
        for (const Case& c : cases) {
            // Only the string behind the test kind changes. The object keeps the name "/d/a.prt"
            // throughout, which shows that the answer comes from the kind's location string.
            s_test_location_string = c.location;
            if (dka_is_dm_path(object) != c.dm) {
                const std::u16string location = c.location;
                std::printf("%s: %d\n", std::string(location.begin(), location.end()).c_str(), dka_is_dm_path(object));
                failures++;
            }
        }
        (void)dka_free_qor_file(&object);
        return failures;
    });
    EXPECT_EQ(child.exit_code, 0) << child.out << child.err;
}

} // namespace
