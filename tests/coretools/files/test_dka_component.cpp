// Name components: the extension and type rules, path normalisation, the
// instance form, parents and comparison.
#include "coretools/files/dka_component.h"

#include "coretools/files/dka_loc.h"
#include "coretools/files/dka_name.h"
#include "tests/coretools/files/dka_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Returns the component as text up to its terminating zero. The buffer's DKA_NAME_MAX characters
// include that zero.
std::u16string component(const dka* object, int32_t which)
{
    char16_t text[DKA_NAME_MAX];
    dka_get_component(object, which, text);
    return text;
}

// Owns the object made from the path and frees it at the end of the scope. It must not be copied,
// since both copies would free the same object. The constructor can only note a failed creation,
// because a fatal assertion cannot return from a constructor.
struct Named {
    dka* object;
    explicit Named(const char16_t* path) : object(dka_new_from_wpath(path)) { EXPECT_NE(object, nullptr); }
    ~Named() { dka_free_qor_file(&object); }
};

} // namespace

TEST(DkaComponents, TypesFollowTheExtension)
{
    struct Case {
        const char16_t* ext;
        int32_t type;
    };
    // Letter case does not matter, and an unknown extension and an empty one both lead outside the
    // table.
    const Case cases[] = {{u"PRT", 2}, {u"prt", 2}, {u"Prt", 2}, {u"qqqqq", DKA_TYPE_OUTSIDE}, {u"", DKA_TYPE_OUTSIDE}};
    Named f(u"/w/box.asm");
    EXPECT_EQ(dka_get_obj_type(f.object), 1);
    for (const Case& c : cases) {
        // Setting the extension derives the type again at once, without a separate call.
        ASSERT_EQ(dka_put_ext(f.object, c.ext), DKA_OK);
        EXPECT_EQ(dka_get_obj_type(f.object), c.type) << std::string(c.ext, c.ext + 5);
    }

    // A six-letter extension on a three-letter type is refused; on -6 it is read.
    char16_t ext[DKA_NAME_MAX];
    ASSERT_EQ(dka_put_ext(f.object, u"prtabc"), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(f.object), DKA_TYPE_OUTSIDE);
    EXPECT_EQ(dka_get_ext(f.object, ext), DKA_OK);
    EXPECT_EQ(std::u16string(ext), u"prtabc");
    // Forces type 2 onto the object by hand while the extension stays "prtabc". The same read that
    // succeeded a moment ago is now refused.
    f.object->obj_type = 2;
    EXPECT_EQ(dka_get_ext(f.object, ext), DKA_INVALID);

    // Keeping the extension across types with different extensions is refused.
    Named part(u"/w/gear.prt");
    // Type 1 belongs to "asm" and the file is a "prt", so the call fails, reports the mismatch on
    // the error channel and leaves type 2 in place.
    std::string errors = dka_test_errors([&] { EXPECT_EQ(dka_put_obj_type_keep_ext(part.object, 1), DKA_FAILED); });
    EXPECT_NE(errors.find("extension mismatch"), std::string::npos) << errors;
    EXPECT_EQ(dka_get_obj_type(part.object), 2);
    EXPECT_EQ(dka_put_obj_type_keep_ext(part.object, 10030), DKA_OK); // same extension
    EXPECT_EQ(dka_get_obj_type(part.object), 10030);

    // Setting a type brings its extension; a directory type turns the name into a folder.
    ASSERT_EQ(dka_put_obj_type(part.object, 4), DKA_OK);
    EXPECT_EQ(component(part.object, DKA_EXT), u"drw");
    ASSERT_EQ(dka_put_obj_type(part.object, DKA_TYPE_DIR), DKA_OK);
    EXPECT_EQ(dka_is_dir(part.object), 1);
    // The whole file name, extension included, becomes the last folder: "/w/" and "gear.drw" give
    // "/w/gear.drw/", and the name is left empty.
    EXPECT_EQ(component(part.object, DKA_LOC3), u"/w/gear.drw/");
    EXPECT_EQ(component(part.object, DKA_NAME), u"");
}

TEST(DkaComponents, NamesWithForbiddenCharactersLeaveTheTable)
{
    dka* object = nullptr;
    // One object serves the whole test; each parse replaces the path it held before.
    ASSERT_EQ(dka_alloc_qor_file(&object), DKA_OK);
    // Setting a name the type forbids puts the object outside the table; a
    // type that keeps names whole takes any.
    ASSERT_EQ(dka_w_parse_to_qor_file(object, u"/w/box.prt"), DKA_OK);
    // The space is what the type forbids. The call still succeeds and stores the name; only the
    // type changes.
    ASSERT_EQ(dka_put_name(object, u"big box"), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(object), DKA_TYPE_OUTSIDE);
    ASSERT_EQ(dka_w_parse_to_qor_file(object, u"/w/box.csv"), DKA_OK);
    ASSERT_EQ(dka_put_name(object, u"big box"), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(object), 757);

    // Re-deriving an undetermined type: a leading '.' or a forbidden
    // character keeps it outside the table, unless the type keeps names whole.
    struct Case {
        const char16_t* path;
        int32_t type;
    };
    const Case cases[] = {{u"/w/box.prt", 2},
                          {u"/w/big box.prt", DKA_TYPE_OUTSIDE},
                          {u"/w/.box.prt", DKA_TYPE_OUTSIDE},
                          {u"/w/.box.csv", 757}};
    for (const Case& c : cases) {
        ASSERT_EQ(dka_w_parse_to_qor_file(object, c.path), DKA_OK);
        // Parsing has already given the object a type, so it is cleared by hand to make the next
        // call derive one. The last argument, DKA_TYPE_UNKNOWN, forces no particular type.
        object->obj_type = DKA_TYPE_UNKNOWN;
        ASSERT_EQ(dka_redrive_obj_type(object, 0, DKA_TYPE_UNKNOWN), DKA_OK);
        EXPECT_EQ(dka_get_obj_type(object), c.type);
    }
    dka_free_qor_file(&object);
}

TEST(DkaComponents, SettersNormaliseAndDropAttachedRecords)
{
    Named f(u"/w/box.prt");
    *dka_get_data_slot(f.object, dka_shared_slot_type(), 1) = f.object;
    // Together with the slot filled above, this gives the object two things that the path setter
    // must clear.
    dka_set_keep_case(f.object, 1);
    // Backslashes turn into slashes, the doubled one shrinks to one, the "." element goes and a
    // closing slash is added, which makes "/a/b/c/".
    ASSERT_EQ(dka_put_path(f.object, u"\\a\\\\b\\.\\c"), DKA_OK);
    EXPECT_EQ(component(f.object, DKA_LOC3), u"/a/b/c/");
    EXPECT_EQ(f.object->slots, nullptr);
    EXPECT_EQ(dka_is_keep_case(f.object), 0);
    EXPECT_EQ(component(f.object, DKA_NAME), u"box");
    ASSERT_EQ(dka_put_path(f.object, u"./"), DKA_OK);
    EXPECT_EQ(component(f.object, DKA_LOC3), u""); // "./" is the current directory, never the root
    EXPECT_EQ(dka_put_path(f.object, nullptr), DKA_BAD_ARGUMENT);
    // A path of DKA_NAME_MAX characters leaves no room for the terminating zero.
    EXPECT_EQ(dka_put_path(f.object, std::u16string(DKA_NAME_MAX, u'a').c_str()), DKA_BAD_ARGUMENT);

    char16_t dir[DKA_NAME_MAX];
    // The "." is dropped and ".." takes "y" with it, leaving "/x/z/". dka_get_dir returns the
    // folder with backslashes, whereas the component read above has forward slashes.
    ASSERT_EQ(dka_put_path(f.object, u"/x/./y/../z/"), DKA_OK);
    ASSERT_EQ(dka_get_dir(f.object, dir), DKA_OK);
    EXPECT_EQ(std::u16string(dir), u"\\x\\z\\");

    // 255 characters are too many for a name, and the refused call must leave the old name as it
    // was.
    EXPECT_EQ(dka_put_component(f.object, DKA_NAME, std::u16string(255, u'n').c_str(), 255), DKA_BAD_ARGUMENT);
    EXPECT_EQ(component(f.object, DKA_NAME), u"box");
    ASSERT_EQ(dka_put_version_str(f.object, u"B.2"), DKA_OK);
    char16_t iteration[DKA_NAME_MAX];
    EXPECT_EQ(dka_get_string_wversion(f.object, iteration), DKA_OK);
    EXPECT_EQ(std::u16string(iteration), u"B.2");
    // Null removes the version altogether, so reading it afterwards finds nothing instead of an
    // empty text.
    ASSERT_EQ(dka_put_version_str(f.object, nullptr), DKA_OK);
    EXPECT_EQ(dka_get_string_wversion(f.object, iteration), DKA_NOT_FOUND);
    EXPECT_EQ(dka_compare_component_nocase(f.object, DKA_NAME, u"BOX", -1), 0);
    // The sign tells how the object's component stands to the given text: "b" comes after "B" in
    // character order, and "box" comes before the longer "boxes".
    EXPECT_GT(dka_compare_component(f.object, DKA_NAME, u"BOX", -1), 0);
    EXPECT_LT(dka_compare_component(f.object, DKA_NAME, u"boxes", -1), 0);
}

TEST(DkaComponents, InstanceFormIsMadeOnceAndSplitsBack)
{
    Named f(u"/w/bolt.prt");
    // The instance name goes in front and the generic name into the brackets: "m6" and "bolt" give
    // "m6<bolt>".
    ASSERT_EQ(dka_make_instance(f.object, u"m6"), DKA_OK);
    EXPECT_EQ(component(f.object, DKA_NAME), u"m6<bolt>");
    EXPECT_EQ(dka_is_instance(f.object), 1);
    // Repeating the same instance succeeds, while a different one is refused, so the form is never
    // nested.
    EXPECT_EQ(dka_make_instance(f.object, u"m6"), DKA_OK);
    EXPECT_EQ(dka_make_instance(f.object, u"m8"), DKA_INSTANCE_MISMATCH);
    char16_t generic[DKA_NAME_MAX];
    char16_t instance[DKA_NAME_MAX];
    // The generic name comes first in the arguments although it stands second in the text. The
    // object keeps its instance form.
    ASSERT_EQ(dka_split_instance(f.object, generic, instance), DKA_OK);
    EXPECT_EQ(std::u16string(generic), u"bolt");
    EXPECT_EQ(std::u16string(instance), u"m6");
    EXPECT_EQ(dka_split_instance(f.object, nullptr, instance), DKA_BAD_ARGUMENT);
    char removed[DKA_NAME_MAX];
    // Returns 1 when an instance part was taken off and 0 when there was none, as the repeated
    // call below shows.
    EXPECT_EQ(dka_remove_inst(f.object, removed, 1), 1);
    EXPECT_STREQ(removed, "m6");
    EXPECT_EQ(component(f.object, DKA_NAME), u"bolt");
    EXPECT_EQ(dka_is_instance(f.object), 0);
    EXPECT_EQ(dka_remove_inst(f.object, removed, 1), 0);
}

TEST(DkaComponents, ParentsAndComparison)
{
    Named file(u"/home/u/f.txt");
    // Returns a new object that the caller must free. A file's parent is the folder that holds it,
    // and a folder's parent is the one above, so "/home/u/" leads to "/home/".
    dka* parent = dka_new_parent_dir(file.object);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(dka_is_dir(parent), 1);
    EXPECT_EQ(component(parent, DKA_LOC3), u"/home/u/");
    dka* grandparent = dka_new_parent_dir(parent);
    ASSERT_NE(grandparent, nullptr);
    EXPECT_EQ(component(grandparent, DKA_LOC3), u"/home/");
    dka_free_qor_file(&grandparent);
    dka_free_qor_file(&parent);

    dka* root = dka_new_dir_from_path("/");
    ASSERT_NE(root, nullptr);
    dka* target = nullptr;
    ASSERT_EQ(dka_alloc_qor_file(&target), DKA_OK);
    // A root has nothing above it. This form writes into an object the caller has already
    // allocated, unlike dka_new_parent_dir.
    EXPECT_EQ(dka_get_parent_dir(root, target), DKA_IMPOSSIBLE_PATH);
    dka_free_qor_file(&root);

    dka* directory = dka_new_dir_from_path("c:/");
    EXPECT_EQ(dka_get_parent_dir(directory, target), DKA_IMPOSSIBLE_PATH); // a drive root
    dka_free_qor_file(&directory);

    // Different kinds order by kind number whatever the names.
    Named a(u"/z/z.txt");
    Named b(u"/a/a.txt");
    // The kind is changed by hand, so the paths stay the same. By path a would come after b, yet
    // it now sorts first; with equal kinds the paths decide again.
    b.object->loc_type = DKA_LOC_UNC;
    EXPECT_LT(dka_compare(a.object, b.object), 0);
    EXPECT_GT(dka_compare(b.object, a.object), 0);
    b.object->loc_type = DKA_LOC_STD_FS;
    EXPECT_GT(dka_compare(a.object, b.object), 0);
    Named upper(u"/Z/Z.txt");
    EXPECT_NE(dka_compare(a.object, upper.object), 0); // the host file system is case-sensitive
    EXPECT_EQ(dka_compare_nocase(a.object, upper.object), 0);
    EXPECT_EQ(dka_compare(nullptr, nullptr), 0);
    // Null sorts before an object, and two nulls are equal.
    EXPECT_EQ(dka_compare(nullptr, a.object), -1);
    EXPECT_EQ(dka_compare(a.object, nullptr), 1);
    Named sibling(u"/z/other.prt");
    // Only the folder is compared: both files lie in "/z/", whatever their names and extensions.
    EXPECT_EQ(dka_same_location(a.object, sibling.object), 1);
    EXPECT_EQ(dka_same_location(a.object, b.object), 0);
    dka_free_qor_file(&target);
}

TEST(DkaComponents, ElementsCharactersAppendsAndInstanceDetection)
{
    Named f(u"c:/proj/sub/Gear.prt");
    char narrow[DKA_NAME_MAX];
    // The device is returned without its colon, and the folder text does not include it.
    ASSERT_EQ(dka_get_device_str(f.object, narrow), DKA_OK);
    EXPECT_STREQ(narrow, "c");
    ASSERT_EQ(dka_get_dir_str(f.object, narrow), DKA_OK);
    EXPECT_STREQ(narrow, "\\proj\\sub\\");
    ASSERT_EQ(dka_get_name_str(f.object, narrow), DKA_OK);
    EXPECT_STREQ(narrow, "Gear");
    char16_t c = 0;
    EXPECT_EQ(dka_get_first_char(f.object, DKA_LOC3, &c), DKA_OK);
    EXPECT_EQ(c, u'/');
    EXPECT_EQ(dka_get_last_char(f.object, DKA_NAME, &c), DKA_OK);
    EXPECT_EQ(c, u'r');
    // The path carries no iteration, so there is no last character to return.
    EXPECT_EQ(dka_get_last_char(f.object, DKA_ITER, &c), DKA_NOT_FOUND);
    EXPECT_EQ(dka_component_contains(f.object, u"sub", DKA_LOC3), 1);
    EXPECT_EQ(dka_component_contains(f.object, u"bus", DKA_LOC3), 0);
    int32_t start = 0;
    int32_t end = 0;
    // The closing slash of "/proj/sub/" does not count as an empty last element. The positions are
    // offsets into the object's full name and the end is exclusive, so end - start is the length,
    // 3 for "sub".
    ASSERT_EQ(dka_find_last_element(f.object, DKA_LOC3, u'/', &start, &end), 1);
    EXPECT_EQ(std::u16string(f.object->name + start, end - start), u"sub");

    Named deeper(u"c:/proj/sub/deep/x.prt");
    // Asks whether the second object's folder begins with the first one's: "/proj/sub/" begins
    // "/proj/sub/deep/", but not the other way round.
    EXPECT_EQ(dka_component_starts_like(f.object, deeper.object, DKA_LOC3), 1);
    EXPECT_EQ(dka_component_starts_like(deeper.object, f.object, DKA_LOC3), 0);
    EXPECT_LT(dka_compare_components(f.object, deeper.object, DKA_LOC3), 0);
    ASSERT_EQ(dka_copy_component(deeper.object, f.object, DKA_LOC3), DKA_OK);
    EXPECT_EQ(dka_compare_components(f.object, deeper.object, DKA_LOC3), 0);

    ASSERT_EQ(dka_append_to_component(f.object, DKA_NAME, u"_v"), DKA_OK);
    ASSERT_EQ(dka_append_char_to_component(f.object, DKA_NAME, u'2'), DKA_OK);
    EXPECT_EQ(component(f.object, DKA_NAME), u"Gear_v2");
    // "Gear_v2" has 7 characters and 250 more make 257, beyond what a name can hold.
    EXPECT_EQ(dka_append_to_component(f.object, DKA_NAME, std::u16string(250, u'x').c_str()), DKA_FAILED);
    // The type must allow instance names before the detection below can succeed, hence the change
    // to "asm".
    ASSERT_EQ(dka_put_ext_str(f.object, "asm"), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(f.object), 1);
    ASSERT_EQ(dka_put_name_str(f.object, "M6<Bolt>"), DKA_OK);
    // Recognises the form in a name that was set as plain text, and turns its letters to lower
    // case.
    EXPECT_EQ(dka_detect_instance(f.object), 1);
    EXPECT_EQ(component(f.object, DKA_NAME), u"m6<bolt>");
    EXPECT_EQ(dka_is_instance(f.object), 1);
    ASSERT_EQ(dka_put_ext_str(f.object, "txt"), DKA_OK);
    EXPECT_EQ(dka_detect_instance(f.object), 0); // a text type has no instance names

    // An undetermined type is derived again; a forced type wins.
    f.object->obj_type = DKA_TYPE_UNKNOWN;
    ASSERT_EQ(dka_redrive_obj_type(f.object, 0, DKA_TYPE_UNKNOWN), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(f.object), 146);
    f.object->obj_type = DKA_TYPE_UNKNOWN;
    // Type 2 is given as the last argument and wins although the extension is still "txt", from
    // which 146 was derived just before.
    ASSERT_EQ(dka_redrive_obj_type(f.object, 0, 2), DKA_OK);
    EXPECT_EQ(dka_get_obj_type(f.object), 2);
}
