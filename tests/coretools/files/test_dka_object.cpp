// The file-object record: fresh state, free refusals, dead records, copies
// with data slots, disposal through the kind's close and the debug print.
#include "coretools/files/dka.h"
#include "coretools/files/dka_hints.h"
#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_marks.h"
#include "tests/coretools/files/dka_test_support.h"

#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Fills the record by hand, without going through path parsing. The parts are laid end to end with
// no separator, and each range is half-open. For u"/home/u/", u"f" and u"txt" the buffer holds
// "/home/u/ftxt", with ranges 0-8, 8-9 and 9-12. Nothing checks the total against the buffer size,
// so callers must keep the parts short.
void put_name(dka* object, const char16_t* path, const char16_t* name, const char16_t* ext)
{
    auto length = [](const char16_t* text) {
        int16_t n = 0;
        while (text[n] != 0)
            ++n;
        return n;
    };
    int16_t at = 0;
    // The empty strings keep the unused components in their places, so that they get an empty
    // range instead of one left from earlier use.
    const char16_t* parts[DKA_COMPONENTS] = {u"", u"", path, name, ext, u""};
    for (int32_t i = 0; i < DKA_COMPONENTS; ++i) {
        int16_t n = length(parts[i]);
        // The count is in char16_t units and memcpy wants bytes, hence the sizeof. The part's
        // terminator is left out, since the next part starts exactly there.
        std::memcpy(object->name + at, parts[i], sizeof(char16_t) * n);
        object->ranges[i] = {at, static_cast<int16_t>(at + n)};
        at = static_cast<int16_t>(at + n);
    }
    // One terminator closes the whole run. Where the name ends and the extension starts can be
    // told from the ranges alone.
    object->name[at] = 0;
}

} // namespace

// A new object must be valid and closed, with its type and encoding undecided, before anything is
// set on it. The calls take the address of the caller's pointer, which lets the free set that
// pointer to null.
TEST(DkaRecord, FreshObjectHasTheUndecidedDefaults)
{
    dka* object = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(dka_is_valid(object), 1);
    EXPECT_EQ(dka_get_obj_type(object), DKA_TYPE_UNKNOWN);
    EXPECT_EQ(dka_get_version(object), 0);
    EXPECT_EQ(dka_get_encode(object), ENC_T_UNKNOWN);
    EXPECT_EQ(dka_is_loc_type(object, DKA_LOC_STD_FS), 1);
    EXPECT_EQ(object->flags, 0u);
    EXPECT_EQ(object->name[0], 0);
    EXPECT_EQ(dka_is_open(object), 0);
    // A missing place for the result is reported as an error instead of being written through.
    EXPECT_EQ(dka_alloc_qor_file(nullptr), DKA_INVALID);
    EXPECT_EQ(dka_free_qor_file(&object), DKA_OK);
    EXPECT_EQ(object, nullptr);
}

// Two kinds of live object cannot be freed: one that is open and one registered as the current
// directory. A refusal must leave the record valid and the caller's pointer usable, so that the
// state can be put right and the free tried again.
TEST(DkaRecord, FreeRefusesOpenAndCurrentDirectoryObjects)
{
    dka* object = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    // The flag alone makes the object count as open; no stream is attached to it.
    object->flags |= DKA_F_OPEN;
    std::string errors = dka_test_errors([&] { EXPECT_EQ(dka_free_qor_file(&object), DKA_IN_USE); });
    EXPECT_NE(errors.find("Attempting to free open file"), std::string::npos) << errors;
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(dka_is_valid(object), 1);
    EXPECT_EQ(dka_is_open(object), 1);
    // Disposal closes first (no stream: nothing for the kind to do), then frees.
    EXPECT_EQ(dka_dispose(&object), DKA_OK);
    EXPECT_EQ(object, nullptr);

    dka* cur_dir = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&cur_dir), DKA_OK);
    dka_set_cur_dir_object(cur_dir);
    errors = dka_test_errors([&] { EXPECT_EQ(dka_free_qor_file(&cur_dir), DKA_BAD_ARGUMENT); });
    EXPECT_NE(errors.find("Attempting to free Cur_Dir structure"), std::string::npos) << errors;
    EXPECT_EQ(dka_is_valid(cur_dir), 1);
    // The registration has to go first: the same free was refused while the object was still
    // registered.
    dka_set_cur_dir_object(nullptr);
    EXPECT_EQ(dka_free_qor_file(&cur_dir), DKA_OK);
}

// Calls given a record without its marker must neither act on it nor answer from its fields.
// Queries give 0, getters give -1, and calls that return a status give DKA_INVALID.
TEST(DkaRecord, DeadRecordsAreRefusedEverywhere)
{
    // A record without the marker: a block reused as something else.
    auto* stale = static_cast<dka*>(getmem(sizeof(dka)));
    // On a live record these two values would make dka_is_open and dka_is_dir answer 1. The zeros
    // expected below therefore show that the marker decides before the fields are used.
    stale->flags = DKA_F_OPEN;
    stale->obj_type = DKA_TYPE_DIR;
    std::string errors = dka_test_errors([&] {
        // The calls could set the pointer they are given to null. The alias takes that risk, so
        // the block can still be inspected and returned through the original pointer.
        dka* alias = stale;
        EXPECT_EQ(dka_free_qor_file(&alias), DKA_INVALID);
        EXPECT_EQ(alias, stale);
        EXPECT_EQ(dka_dispose(&alias), DKA_INVALID);
    });
    EXPECT_NE(errors.find("Not freeing invalid dka at:"), std::string::npos) << errors;
    EXPECT_EQ(dka_is_valid(stale), 0);
    EXPECT_EQ(dka_is_open(stale), 0);
    EXPECT_EQ(dka_is_dir(stale), 0);
    // The answer -1 differs from what a fresh object gives, which is version 0 and type -4, so a
    // caller can tell a dead record from an undecided one.
    EXPECT_EQ(dka_get_obj_type(stale), -1);
    EXPECT_EQ(dka_get_version(stale), -1);
    EXPECT_EQ(dka_get_encode(stale), -1);
    EXPECT_EQ(dka_set_instance(stale, 1), 0);
    // The setter's 0 could also mean that the flag was clear before. The unchanged flags are what
    // prove that nothing was written.
    EXPECT_EQ(stale->flags, DKA_F_OPEN);
    EXPECT_EQ(dka_reset(stale), DKA_INVALID);
    EXPECT_EQ(dka_get_data_slot(stale, dka_shared_slot_type(), 1), nullptr);
    // The block came from getmem and the record's own free has refused it, so it goes back through
    // freemem.
    freemem(stale);

    dka* null_object = nullptr;
    // Free and dispose differ on null: free reports an error, while dispose treats it as nothing
    // to do and succeeds. That holds both for a null object and for a null address.
    EXPECT_EQ(dka_free_qor_file(&null_object), DKA_INVALID);
    EXPECT_EQ(dka_free_qor_file(nullptr), DKA_INVALID);
    EXPECT_EQ(dka_dispose(&null_object), DKA_OK);
    EXPECT_EQ(dka_dispose(nullptr), DKA_OK);
}

// A copy takes over the name, type, version, encoding, location and slot contents, but nothing
// tied to the source being open. The target's allocation mark describes the target itself and has
// to survive the copy.
TEST(DkaRecord, CopyOfAnOpenObjectIsClosedAndStreamlessButOtherwiseEqual)
{
    dka* source = nullptr;
    dka* target = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&source), DKA_OK);
    ASSERT_EQ(dka_alloc_marked(&target), DKA_OK);
    put_name(source, u"/home/u/", u"f", u"txt");
    source->obj_type = 7;
    source->version = 3;
    source->encoding = ENC_T_UTF8;
    source->loc_type = DKA_LOC_STDIO;
    // The open flag and the two listing flags must stay behind, while the keep-case and instance
    // flags must travel. Setting all five at once lets one exact comparison cover both groups.
    source->flags = DKA_F_OPEN | DKA_F_BORROWED_LISTING | DKA_F_LENT_LISTING | DKA_F_KEEP_CASE | DKA_F_INSTANCE;
    dka_stream stream{};
    source->stream = &stream;
    int shared_value = 42;
    *dka_get_data_slot(source, dka_shared_slot_type(), 1) = &shared_value;

    ASSERT_EQ(dka_copy(source, target), DKA_OK);
    EXPECT_EQ(dka_is_open(target), 0);
    EXPECT_EQ(target->stream, nullptr);
    // Of the source's five flags two arrive, and the target adds its own allocation mark, which
    // the source never had.
    EXPECT_EQ(target->flags, DKA_F_KEEP_CASE | DKA_F_INSTANCE | DKA_F_ALLOC_MARK);
    EXPECT_EQ(std::memcmp(target->name, source->name, sizeof source->name), 0);
    EXPECT_EQ(std::memcmp(target->ranges, source->ranges, sizeof source->ranges), 0);
    EXPECT_EQ(target->obj_type, 7);
    EXPECT_EQ(target->version, 3);
    EXPECT_EQ(target->encoding, ENC_T_UTF8);
    EXPECT_EQ(target->loc_type, DKA_LOC_STDIO);
    // The slot table is the target's own, but the entry in it holds the same address as the
    // source's entry.
    ASSERT_NE(target->slots, source->slots);
    EXPECT_EQ(*dka_get_data_slot(target, dka_shared_slot_type(), 0), &shared_value);

    dka* clone = dka_clone(target);
    ASSERT_NE(clone, nullptr);
    // The mark is not cloned, although the object being cloned carries it.
    EXPECT_EQ(dka_is_alloc_marked(clone), 0);
    EXPECT_EQ(clone->ranges[DKA_EXT].end, target->ranges[DKA_EXT].end);
    EXPECT_EQ(dka_clone(nullptr), nullptr);

    // The stream is a local of this test and the open flag would make the free refuse, so both are
    // taken back before the source is freed.
    source->stream = nullptr;
    source->flags &= ~DKA_F_OPEN;
    EXPECT_EQ(dka_free_qor_file(&source), DKA_OK);
    EXPECT_EQ(dka_free_qor_file(&target), DKA_OK);
    EXPECT_EQ(dka_free_qor_file(&clone), DKA_OK);
}

// Recycling a null pointer allocates an object, while recycling an existing one resets it in
// place. The caller can therefore use one call for both cases and keep its pointer.
TEST(DkaRecord, RecycleKeepsTheAllocationMarkAndFlagSettersReturnThePreviousValue)
{
    dka* object = nullptr;
    ASSERT_EQ(dka_recycle_qor_file(&object), DKA_OK);
    ASSERT_NE(object, nullptr);
    object->flags |= DKA_F_ALLOC_MARK;
    // Setting the mark twice shows that the result is the value before the call: first 0, then 1.
    EXPECT_EQ(dka_set_hidden_mark(object, 1), 0);
    EXPECT_EQ(dka_set_hidden_mark(object, 1), 1);
    EXPECT_EQ(dka_set_instance(object, 1), 0);
    dka_set_remote_mounted(object, 1);
    // One call raises both bits. The mask leaves out the allocation, hidden and instance flags set
    // above.
    EXPECT_EQ(object->flags & (DKA_F_REMOTE | DKA_F_REMOTE_KNOWN), DKA_F_REMOTE | DKA_F_REMOTE_KNOWN);
    object->obj_type = 3;
    dka* kept = object;
    ASSERT_EQ(dka_recycle_qor_file(&object), DKA_OK);
    EXPECT_EQ(object, kept);
    // The comparison is exact: the hidden, instance and remote bits are gone, and only the
    // allocation mark outlives the reset.
    EXPECT_EQ(object->flags, DKA_F_ALLOC_MARK);
    EXPECT_EQ(dka_get_obj_type(object), DKA_TYPE_UNKNOWN);
    EXPECT_EQ(dka_recycle_qor_file(nullptr), DKA_INVALID);

    // An array of objects is freed whole.
    dka** array = static_cast<dka**>(xar_alloc(0, sizeof(dka*), 4));
    // From here the array is responsible for the object, so the test does not free it separately.
    xar_append(&array, 1, &object);
    dka* null_entry = nullptr;
    // A null entry must be passed over, even though freeing a null object directly is an error.
    xar_append(&array, 1, &null_entry);
    dka_free_array(&array);
    EXPECT_EQ(array, nullptr);
}

// Codes that already name one encoding come back unchanged, while the legacy code may turn into
// another code that still counts as equivalent to it.
TEST(DkaRecord, EncodingsNormaliseToTheCodeInForce)
{
    EXPECT_EQ(dka_normalize_encoding(ENC_T_UTF16BE), ENC_T_UTF16BE);
    EXPECT_EQ(dka_normalize_encoding(ENC_T_RAW), ENC_T_RAW);
    EXPECT_EQ(dka_encodings_equivalent(ENC_T_UTF8, ENC_T_UTF8), 1);
    EXPECT_EQ(dka_encodings_equivalent(ENC_T_UTF16LE, ENC_T_UTF16BE), 0);
    EXPECT_EQ(dka_encodings_equivalent(ENC_T_LEGACY, dka_normalize_encoding(ENC_T_LEGACY)), 1);
    // The unknown code is reported, yet the call still returns a value: the same one that the
    // process code gives.
    std::string errors = dka_test_errors(
        [] { EXPECT_EQ(dka_normalize_encoding(ENC_T_UNKNOWN), dka_normalize_encoding(ENC_T_PROCESS)); });
    EXPECT_NE(errors.find("ENC_T_UNKNOWN not allowed"), std::string::npos) << errors;
}

TEST(DkaRecord, PrintShowsPresentComponentsAndTheCurrentDirectoryLine)
{
    dka* object = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    put_name(object, u"/tmp/", u"notes", u"txt");
    object->version = 2;
    // Passing the object as both arguments is what brings out the current directory line. The
    // three empty components are left out of the listing, while version and type are printed, the
    // type being -4 because nothing has decided it.
    std::string text = dka_test_output([&] { dka_print(object, object); });
    EXPECT_EQ(text, "This file represents the Current Directory\n"
                    "The used fields of this file are:\n"
                    "      loc3: /tmp/\n"
                    "      name: notes\n"
                    "       ext: txt\n"
                    "   version:  2\n"
                    "      type: -4\n"
                    "End of this file.\n\n");
    EXPECT_EQ(dka_free_qor_file(&object), DKA_OK);
}

namespace {

// The instantiator slot type is the content hints' own, registered once per
// process: the records are real ones, so that the slot's free function is
// the product's whichever test registered the type first.
const DkaInstantiatorRecord* instantiators_of(dka* object)
{
    // The last argument 0 only looks the slot up, so an object without one gives null here.
    void** slot = dka_get_data_slot(object, *dka_instantiator_slot_type(), 0);
    return slot != nullptr ? static_cast<const DkaInstantiatorRecord*>(*slot) : nullptr;
}

// The record and its name live on this function's stack. The name is still read back after the
// return, so the object must hold a copy of its own.
void set_instantiators(dka* object, const char16_t* name)
{
    // There is room for 15 characters and the terminator, which the + 1 below copies along.
    char16_t wide_name[16];
    std::memcpy(wide_name, name, (std::char_traits<char16_t>::length(name) + 1) * sizeof(char16_t));
    const DkaInstantiatorRecord record{0, wide_name, 0, nullptr, 0, nullptr};
    ASSERT_EQ(dka_set_instantiators(object, &record), DKA_OK);
}

} // namespace

TEST(DkaRecord, InstantiatorSlotsAreKeptOrMoved)
{
    dka* source = nullptr;
    dka* target = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&source), DKA_OK);
    ASSERT_EQ(dka_alloc_qor_file(&target), DKA_OK);
    put_name(source, u"/s/", u"src", u"prt");
    set_instantiators(source, u"source");
    set_instantiators(target, u"target");
    // These addresses are kept to tell later whether a record stayed or moved. After the move the
    // target's old record is gone, so that pointer must not be followed any more.
    const DkaInstantiatorRecord* sources = instantiators_of(source);
    const DkaInstantiatorRecord* targets = instantiators_of(target);
    ASSERT_NE(sources, nullptr);
    ASSERT_NE(targets, nullptr);

    // The name and its ranges are copied over, but each object keeps the instantiator record it
    // had.
    ASSERT_EQ(dka_copy_keep_instantiators(source, target), DKA_OK);
    EXPECT_EQ(instantiators_of(target), targets);
    EXPECT_EQ(instantiators_of(source), sources);
    EXPECT_EQ(std::u16string(target->name), u"/s/srcprt");

    // The target's own record is freed (the leak check of the sanitizer
    // tree sees it otherwise), the source's moves over.
    ASSERT_EQ(dka_move_instantiators(source, target), DKA_OK);
    // The address is the same as before, so the record itself changed hands. The source's slot is
    // empty afterwards, which keeps the two frees below from releasing one record twice.
    ASSERT_EQ(instantiators_of(target), sources);
    EXPECT_EQ(std::u16string(instantiators_of(target)->name), u"source");
    EXPECT_EQ(dka_get_data_slot(source, *dka_instantiator_slot_type(), 0), nullptr);

    EXPECT_EQ(dka_free_qor_file(&source), DKA_OK);
    EXPECT_EQ(dka_free_qor_file(&target), DKA_OK);
}

// The version-zero mark: set, kept by copies, cleared; refused for dead records.
TEST(DkaRecord, TheVersionZeroMarkTravelsWithCopies)
{
    dka* object = dka_new_file_from_path("/d/source.prt");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(dka_has_version_zero_mark(object), 0);
    const uint32_t flags = object->flags;
    // The result tells whether the call worked, not what the mark was before, unlike
    // dka_set_hidden_mark. Clearing also gives 1, and 0 is left for a null object.
    EXPECT_EQ(dka_set_version_zero_mark(object, 1), 1);
    EXPECT_EQ(dka_has_version_zero_mark(object), 1);
    EXPECT_EQ(object->flags, flags) << "no flag bit is taken";
    dka* copy = dka_clone(object);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dka_has_version_zero_mark(copy), 1);
    EXPECT_EQ(dka_set_version_zero_mark(object, 0), 1);
    EXPECT_EQ(dka_has_version_zero_mark(object), 0);
    EXPECT_EQ(dka_has_version_zero_mark(copy), 1) << "the copy keeps its own";
    EXPECT_EQ(dka_set_version_zero_mark(object, 0), 1) << "clearing twice is fine";
    (void)dka_free_qor_file(&copy);
    (void)dka_free_qor_file(&object);
    EXPECT_EQ(dka_set_version_zero_mark(nullptr, 1), 0);
    EXPECT_EQ(dka_has_version_zero_mark(nullptr), 0);
}

// The "ZCF_STSDLL" mark is a mark of its own: setting or clearing one mark
// leaves the other as it was, and a copy keeps both.
TEST(DkaRecord, TheStsdllMarkIsApartFromTheVersionZeroMark)
{
    dka* object = dka_new_file_from_path("/d/source.prt");
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(dka_has_stsdll_mark(object), 0);
    EXPECT_EQ(dka_set_stsdll_mark(object, 1), 1);
    EXPECT_EQ(dka_has_stsdll_mark(object), 1);
    EXPECT_EQ(dka_has_version_zero_mark(object), 0);
    EXPECT_EQ(dka_set_version_zero_mark(object, 1), 1);
    // The clone is taken while both marks are set. Clearing one on the original afterwards tests
    // two things: that the other mark stays, and that the clone is unaffected.
    dka* copy = dka_clone(object);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(dka_set_stsdll_mark(object, 0), 1);
    EXPECT_EQ(dka_has_stsdll_mark(object), 0);
    EXPECT_EQ(dka_has_version_zero_mark(object), 1) << "cleared alone";
    EXPECT_EQ(dka_has_stsdll_mark(copy), 1);
    EXPECT_EQ(dka_has_version_zero_mark(copy), 1);
    (void)dka_free_qor_file(&copy);
    (void)dka_free_qor_file(&object);
    EXPECT_EQ(dka_set_stsdll_mark(nullptr, 1), 0);
    EXPECT_EQ(dka_has_stsdll_mark(nullptr), 0);
}
