/*
 * Checks two kinds of data that travel with a file object: content hints, which name a model and
 * carry a category and properties, and instantiator records, which are offered to a registry.
 * Hints are copied with the object and lost when its name changes, while an instantiator record
 * stays with its object until it is moved. The file objects are made from paths without opening a
 * file. A hook that is looked up once per process is tested in a forked child, and the registry is
 * a small fake whose callbacks sort names by their first character.
 */
#include "coretools/files/dka_hints.h"

#include "coretools/services/ct_diag.h"
#include "coretools/files/dka_component.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "coretools/services/qor_registry.h"
#include "tests/coretools/files/dka_test_support.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The file that receives hints and the model they refer to, freed together even when a fatal check
// ends the test early.
struct Objects {
    dka* file = dka_new_file_from_path("/tmp/x/part1.prt");
    dka* model = dka_new_file_from_path("/models/Gear.PRT");
    ~Objects()
    {
        dka_free_qor_file(&file);
        dka_free_qor_file(&model);
    }
};

// Named arrays give the copy check an address to compare against.
char text_a[] = "alpha";
char text_b[] = "beta";

} // namespace

TEST(DkaHints, SetGetOverwriteAndCopy)
{
    Objects o;
    const DkaHintProperty properties[] = {{7, text_a}, {9, text_b}};
    ASSERT_EQ(dka_set_content_hints_dka(o.file, o.model, 2, 0x10, u"PARTS", 2, properties), DKA_OK);
    const DkaContentHints* hints = nullptr;
    int32_t dependency = 0;
    int32_t flags = 0;
    const char16_t* category = nullptr;
    int32_t count = 0;
    const DkaHintProperty* got = nullptr;
    ASSERT_EQ(dka_get_content_hints(o.file, &hints, &dependency, &flags, &category, &count, &got), DKA_OK);
    ASSERT_NE(hints, nullptr);
    // The record holds the model's bare name in lower case, so /models/Gear.PRT becomes gear.prt.
    EXPECT_EQ(std::u16string(hints->model), u"gear.prt");
    EXPECT_EQ(std::u16string(category), u"PARTS");
    EXPECT_EQ(dependency, 2);
    EXPECT_EQ(flags, 0x10);
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(got[1].text, "beta");
    EXPECT_NE(got[1].text, text_b) << "texts are copied";

    // A copy carries its own hints.
    dka* copy = dka_clone(o.file);
    // The outputs for the record and the category may be null; the one for the dependency may not,
    // as the argument test shows.
    ASSERT_EQ(dka_get_content_hints(copy, nullptr, &dependency, &flags, nullptr, &count, &got), DKA_OK);
    EXPECT_EQ(count, 2);
    EXPECT_STREQ(got[0].text, "alpha");
    // Setting again reuses the record.
    set_run_mode(1);
    // The new values replace the whole record and are not merged: the two properties and the
    // category copied from the original are gone afterwards.
    std::string out = dka_test_output(
        [&] { EXPECT_EQ(dka_set_content_hints_dka(copy, o.model, 3, 0, nullptr, 0, nullptr), DKA_OK); });
    set_run_mode(0);
    EXPECT_NE(out.find("overwriting existing data"), std::string::npos) << out;
    ASSERT_EQ(dka_get_content_hints(copy, nullptr, &dependency, &flags, &category, &count, nullptr), DKA_OK);
    EXPECT_EQ(dependency, 3);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(category, nullptr);

    // Changing the name drops them.
    ASSERT_EQ(dka_put_name(copy, u"other"), DKA_OK);
    // A failed lookup also clears the record pointer, which still held the earlier address.
    EXPECT_EQ(dka_get_content_hints(copy, &hints, &dependency, &flags, nullptr, nullptr, nullptr), DKA_NOT_FOUND);
    EXPECT_EQ(hints, nullptr);
    // Starts at 1, so a 0 afterwards must have been written by the call.
    int32_t has = 1;
    EXPECT_EQ(dka_has_content_hints(copy, &has), DKA_OK);
    EXPECT_EQ(has, 0);
    dka_free_qor_file(&copy);
}

TEST(DkaHints, BadArgumentsAndPropertyLimits)
{
    Objects o;
    int32_t dependency = 0;
    int32_t flags = 0;
    // Dependency 2 without a model is refused and stores nothing, which the lookup below confirms.
    // Dependency 1 is accepted without one.
    EXPECT_EQ(dka_set_content_hints_dka(o.file, nullptr, 2, 0, nullptr, 0, nullptr), DKA_BAD_ARGUMENT);
    EXPECT_EQ(dka_get_content_hints(o.file, nullptr, &dependency, &flags, nullptr, nullptr, nullptr), DKA_NOT_FOUND);
    EXPECT_EQ(dka_get_content_hints(o.file, nullptr, nullptr, &flags, nullptr, nullptr, nullptr), DKA_BAD_ARGUMENT);
    // Ten properties are over the limit. The call still succeeds and stores the hints, but with an
    // error message and no properties, not with a shortened list.
    DkaHintProperty ten[10];
    for (int i = 0; i < 10; ++i)
        ten[i] = {i, text_a};
    std::string errors =
        dka_test_errors([&] { EXPECT_EQ(dka_set_content_hints_dka(o.file, nullptr, 1, 0, nullptr, 10, ten), 0); });
    EXPECT_NE(errors.find("unexpected number of properties"), std::string::npos) << errors;
    int32_t count = -1;
    ASSERT_EQ(dka_get_content_hints(o.file, nullptr, &dependency, &flags, nullptr, &count, nullptr), DKA_OK);
    EXPECT_EQ(count, 0);
    errors = dka_test_errors([&] { dka_set_content_hints_dka(o.file, nullptr, 1, 0, nullptr, 3, nullptr); });
    EXPECT_NE(errors.find("NULL properties"), std::string::npos) << errors;
    // This form takes the model as a path and reduces it to the same lower-case bare name.
    EXPECT_EQ(dka_set_content_hints(o.file, u"/m/Shaft.prt", 4, 0, nullptr, 0, nullptr), DKA_OK);
    const DkaContentHints* hints = nullptr;
    ASSERT_EQ(dka_get_content_hints(o.file, &hints, &dependency, &flags, nullptr, nullptr, nullptr), DKA_OK);
    EXPECT_EQ(std::u16string(hints->model), u"shaft.prt");
    std::string printed = dka_test_output([&] { dka_print(o.file, nullptr); });
    EXPECT_NE(printed.find(" modelname: shaft.prt\n"), std::string::npos) << printed;
}

namespace {

// Written and read inside the child process, so the parent's copy stays null.
dka* s_asked_for;

// The internal-name hook as the program binds it: the real object is made
// into the result pointer.
int32_t make_real_object(dka* object, dka** result)
{
    s_asked_for = object;
    *result = dka_new_file_from_path("/real/Shaft.PRT");
    return 0;
}

} // namespace

// The model's name comes from the object behind its internal name; the
// binding lives in a child, since the hook is looked up once per process.
TEST(DkaHints, AnInternalNameModelIsNamedByItsRealObject)
{
    // The child's exit code tells which step failed, from 1 to 4; 0 means that the name came from
    // the hook's object.
    const ForkResult child = run_in_child([] {
        // Bound before the first hint is set, because a lookup made earlier in this process would
        // stick.
        qor_bind("dkainame_get_real_dka", reinterpret_cast<qor_func>(reinterpret_cast<void (*)()>(make_real_object)));
        Objects o;
        // Set by hand to send the model down the internal-name path; its own name would have given
        // gear.prt.
        o.model->loc_type = DKA_LOC_INTERNAL_NAME;
        if (dka_set_content_hints_dka(o.file, o.model, 2, 0, nullptr, 0, nullptr) != DKA_OK)
            return 1;
        const DkaContentHints* hints = nullptr;
        int32_t dependency = 0;
        int32_t flags = 0;
        if (dka_get_content_hints(o.file, &hints, &dependency, &flags, nullptr, nullptr, nullptr) != DKA_OK)
            return 2;
        if (s_asked_for != o.model)
            return 3;
        return std::u16string(hints->model) == u"shaft.prt" ? 0 : 4;
    });
    EXPECT_EQ(child.exit_code, 0) << "signal " << child.signal << "\n" << child.err;
}

namespace {

// Counts acceptances over the whole test process.
int32_t s_taken;

// Picks out the names that start with + or -, at most four, and passes the name pointers
// themselves off as instantiators; instantiate casts them back.
int32_t collect(NdRegistry*, int32_t count, const char16_t* const* names, int32_t, NdInstantiator*** out)
{
    // Static, since the caller reads the list after this function has returned.
    static NdInstantiator* list[4];
    int32_t found = 0;
    for (int32_t i = 0; i < count && found < 4; ++i)
        if (names[i][0] == u'+' || names[i][0] == u'-')
            list[found++] = reinterpret_cast<NdInstantiator*>(const_cast<char16_t*>(names[i]));
    *out = list;
    return found;
}

// Answers 0 when the instantiator takes the instance and 1 when it fails, going by the sign it
// starts with.
int32_t instantiate(NdInstantiator* instantiator, const char16_t*, int32_t, void*)
{
    const bool takes = reinterpret_cast<const char16_t*>(instantiator)[0] == u'+';
    s_taken += takes ? 1 : 0;
    return takes ? 0 : 1;
}

} // namespace

TEST(DkaHints, InstantiatorsArePropagatedButNeverCopied)
{
    Objects o;
    EXPECT_EQ(dka_propagate_instances(o.file), 0);
    char16_t good[] = u"+one";
    char16_t bad[] = u"-two";
    char16_t name[] = u"inst";
    char16_t other[] = u"inst2";
    char16_t* instantiators[] = {good, bad};
    char16_t* extra[] = {name, other};
    const DkaInstantiatorRecord record{0, name, 2, instantiators, 2, extra};
    ASSERT_EQ(dka_set_instantiators(o.file, &record), DKA_OK);
    // Switches the notes on around the body alone, so the checks that follow run with the switch
    // off again.
    const auto notes_of = [](auto body) {
        return dka_test_output([&] {
            dbg_err_crash_enable(1); // order-debug notes print under this switch
            body();
            dbg_err_crash_enable(0);
        });
    };
    // Without a registry nothing is propagated, but the record is kept for the calls below.
    std::string notes = notes_of([&] { EXPECT_EQ(dka_propagate_instances(o.file), 0); });
    EXPECT_NE(notes.find("NOT REGISTERED"), std::string::npos) << notes;
    NdRegistry registry{sizeof(NdRegistry), collect, instantiate, nullptr, nullptr};
    qore_set_ndreg(&registry);
    // Two instance names meet two instantiators each: +one takes both names and -two fails both.
    // That makes two successes in total and one failure out of two for each name.
    notes = notes_of([&] { EXPECT_EQ(dka_propagate_instances(o.file), 2) << "inst and inst2, one each"; });
    EXPECT_NE(notes.find(": 1 out of 2 ND instantiators failed for inst"), std::string::npos) << notes;
    EXPECT_EQ(s_taken, 2);
    dka* copy = dka_clone(o.file);
    EXPECT_EQ(dka_propagate_instances(copy), 0) << "the record stays with its object";
    // The clone starts without a record, so the 2 that follows can only come from the move, which
    // empties the source.
    dka* kept = dka_clone(o.file);
    ASSERT_EQ(dka_move_instantiators(o.file, kept), DKA_OK);
    EXPECT_EQ(dka_propagate_instances(kept), 2);
    EXPECT_EQ(dka_propagate_instances(o.file), 0);
    // The registry is a local variable, so it has to be unhooked before the test ends.
    qore_set_ndreg(nullptr);
    dka_free_qor_file(&copy);
    dka_free_qor_file(&kept);
}
