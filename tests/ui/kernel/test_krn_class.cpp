// The class database: registration limits, lookups and predicates of the
// built-in classes, lists of a class, the kernel's data keys, user-defined
// classes, trail-action maps and the superclass's class initialisation.
#include "ui/database/queries/krn_queries.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_device.h"
#include "ui/kernel/krn_instances.h"

#include "kernel_fixture.h"
#include "ui/database/db_value.h"
#include "ui/database/db_value_access.h"
#include "ui/database/ids/krn_ids.h"
#include "ui/database/ui_genclass.h"
#include "ui/kernel/krn_builtin_classes.h"
#include "ui/kernel/krn_class_parts.h"
#include "ui/kernel/krn_superclass.h"
#include "ui/kernel/krn_trail_actions.h"
#include "ui/kernel/svc_viewers.h"
#include "ui/kernel/ui_init.h"
#include "zarevud/rtlcore/xar.h"

#include <string>
#include <vector>

namespace {

// Counts the keys below the class root, which gives a tally separate from _ui_krn_get_num_classes;
// the limit test compares both with the same maximum.
int32_t class_count_in_db()
{
    return db_subkey_count(_ui_krn_class_root());
}

// Returns what the registration printed and hands its return code back through result. The class
// is added without a kind, so only the checks on id and count matter here.
std::string captured_add_class(db_handle parent, const char* name, int32_t id, int* result)
{
    testing::internal::CaptureStderr();
    *result = _ui_krn_add_class(parent, name, id, nullptr);
    return testing::internal::GetCapturedStderr();
}

// The return code is dropped. If the inquiry writes nothing, the caller gets -12345, a number that
// no test here expects.
int32_t int_value(db_handle key, int32_t name)
{
    int32_t value = -12345;
    db_inquire_value_by_name(key, name, &value, 0);
    return value;
}

// A kind whose class has HelpText, so that the class initialisation adds
// what follows from it.
int help_text_kind(db_handle class_key, ui_krn_class_methods*, ui_krn_setup_methods*, ui_krn_inst_methods*)
{
    // Defaults are id and value pairs closed by UI_ATTR_END. The value slot is an integer, so the
    // empty string travels as its address.
    const ui_attr_default defaults[] = {{UI_ATTR_HELP_TEXT, reinterpret_cast<intptr_t>(u"")}, {UI_ATTR_END, 0}};
    return _ui_create_genclass_appl_class(class_key, defaults, 1);
}

// A component of class_id with every trail output bit set.
db_handle make_component(db_handle parent, int32_t class_id)
{
    // Only the class id and the trail bits are stored, and no instance setup is run. The value -1
    // sets all 32 bits, so a test sees exactly which bit a later call clears.
    const db_handle key = db_add_subkey(parent, "component", DB_KEYCLASS_PLAIN);
    (void)db_add_value(key, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(class_id), 0);
    (void)db_add_value(key, UI_ATTR_TRAIL_ACTION_LIST, DB_TYPE_INT32, db_int_data(-1), 0);
    return key;
}

// What describe reports about children and parents. It holds only pointers, so the arrays must
// stay alive until the registration that reads them has returned.
struct DescribedClass {
    int32_t child_count;
    const int32_t* children;
    int32_t parent_count;
    const int32_t* parents;
};
// The describing callback has no argument for user data, so a test passes its description through
// this global and must set it before each registration.
DescribedClass g_described;

// Plays the part of a user class's own description. It fills in the actions, parents and children
// and leaves the unnamed outputs as the caller set them.
void describe(const char*, int32_t*, const void**, int32_t*, const int32_t**, int32_t* action_count,
              const ui_krn_user_action** actions, KrnUserClassFn**, int32_t* parent_count, const int32_t** parents,
              int32_t* child_count, const int32_t** children)
{
    // Static, because the caller reads these arrays through pointers after describe has returned.
    // Activate carries one attribute and Select none, a difference that the registration test
    // looks for in the call log.
    static const int32_t attributes[] = {UI_ATTR_LABEL};
    static const ui_krn_user_action described_actions[] = {{UI_ACTION_ACTIVATE, 1, attributes},
                                                           {UI_ACTION_SELECT, 0, nullptr}};
    *action_count = 2;
    *actions = described_actions;
    *parent_count = g_described.parent_count;
    *parents = g_described.parents;
    *child_count = g_described.child_count;
    *children = g_described.children;
}

} // namespace

TEST_F(KernelTest, RegistrationChecksTheIdAndTheLimit)
{
    EXPECT_EQ(_ui_krn_get_num_classes(), KRN_BUILTIN_CLASS_COUNT);
    int result = 0;
    // The next free id is 39, so 40 would leave a gap. An id has to equal the class's index in the
    // database, or the registration is refused.
    std::string printed = captured_add_class(_ui_krn_class_root(), "Wrong", 40, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("_ui_krn_add_class: kernel class id does not match index into class database"),
              std::string::npos)
        << printed;
    // The names outlive the test body, and the reserved room keeps the vector from moving its
    // strings, so each c_str() that was handed over stays valid while more names are added.
    // Clearing first allows the test to be repeated in one process.
    static std::vector<std::string> names;
    names.clear();
    names.reserve(KRN_MAX_CLASSES + 1);
    for (int32_t id = KRN_BUILTIN_CLASS_COUNT; id < KRN_MAX_CLASSES; ++id) {
        names.push_back("Extra" + std::to_string(id));
        ASSERT_EQ(_ui_krn_add_class(_ui_krn_class_root(), names.back().c_str(), id, nullptr), 0);
    }
    names.push_back("OneTooMany");
    // KRN_MAX_CLASSES is the correct next index at this point, so the refusal can only come from
    // the limit and not from the id check tested above.
    printed = captured_add_class(_ui_krn_class_root(), names.back().c_str(), KRN_MAX_CLASSES, &result);
    EXPECT_EQ(result, -1);
    EXPECT_NE(printed.find("_ui_krn_add_class: Max number of component classes exceeded"), std::string::npos);
    // The refused class must leave no trace, neither in the kernel's count nor as a key below the
    // class root.
    EXPECT_EQ(_ui_krn_get_num_classes(), KRN_MAX_CLASSES);
    EXPECT_EQ(class_count_in_db(), KRN_MAX_CLASSES);
}

TEST_F(KernelTest, BuiltInClassesAreFoundByIdAndName)
{
    // The argument holds either a small id or the address of a name: 3 comes back as 3, "Tab" is
    // looked up and gives 30, and a name without a class gives -1.
    EXPECT_EQ(_ui_krn_class_id(3), 3);
    EXPECT_EQ(_ui_krn_class_id(reinterpret_cast<intptr_t>("Tab")), 30);
    EXPECT_EQ(_ui_krn_class_id(reinterpret_cast<intptr_t>("NoSuchClass")), -1);
    EXPECT_EQ(_ui_krn_class_id_from_name("UI Desktop"), 0);
    EXPECT_STREQ(_ui_krn_class_name(31), "Table");
    // A string is handed back as the very same pointer, even when no class has that name, so the
    // result does not prove that the class exists.
    const char* other = "not an id";
    EXPECT_EQ(_ui_krn_class_name(reinterpret_cast<intptr_t>(other)), other);
    EXPECT_EQ(_ui_krn_class_name_of_id(39), nullptr);
    // Goes round every link between id, key and name for each built-in class. If one direction
    // were filled differently from the others, the loop would name the id at fault.
    for (int32_t id = 0; id < KRN_BUILTIN_CLASS_COUNT; ++id) {
        const db_handle class_key = krn_get_class_key_by_id(id);
        ASSERT_NE(class_key, DB_HANDLE_ERROR) << id;
        EXPECT_EQ(krn_get_class_id(class_key), id);
        EXPECT_STREQ(krn_get_type_name(class_key), _ui_krn_class_name_of_id(id));
        EXPECT_EQ(_ui_krn_get_class_key_by_name(_ui_krn_class_name_of_id(id)), class_key);
        EXPECT_NE(krn_get_res_keyclass(class_key), KRN_NO_KEYCLASS) << id;
        // Only the desktop, made at start, has fixed its class's instance keyclass.
        if (id == KRN_CLASS_DESKTOP)
            EXPECT_NE(krn_get_inst_keyclass(class_key), KRN_NO_KEYCLASS);
        else
            EXPECT_EQ(krn_get_inst_keyclass(class_key), KRN_NO_KEYCLASS) << id;
    }
    const char* name = nullptr;
    // The walk goes on from the key returned last, so the first key is needed to reach the second
    // class. Each step also writes the name of the class it arrives at.
    const db_handle first = _ui_krn_first_class(&name);
    EXPECT_STREQ(name, "UI Desktop");
    (void)_ui_krn_next_class(first, &name);
    EXPECT_STREQ(name, "BrowserWindow");
}

TEST_F(KernelTest, ChildClassesFollowTheBuiltInTable)
{
    // A child of -1 asks whether the parent takes children at all; any other value asks about that
    // particular class.
    struct Case {
        int32_t parent;
        int32_t child;
        int allowed;
    };
    // Permission belongs to the pair and not to the child alone: a dialog is allowed in a dock but
    // not in a menu pane, a tool bar or another dialog. Id 39 is not registered yet and allows
    // nothing.
    const Case cases[] = {
        {KRN_CLASS_TAB, -1, 1},
        {KRN_CLASS_LABEL, -1, 0},
        {KRN_CLASS_MENU_PANE, KRN_CLASS_DIALOG, 0},
        {KRN_CLASS_DOCK, KRN_CLASS_DIALOG, 1},
        {KRN_CLASS_DIALOG, KRN_CLASS_STD_BUTTON, 1},
        {KRN_CLASS_DIALOG, KRN_CLASS_DIALOG, 0},
        {KRN_CLASS_LAYOUT, KRN_CLASS_STD_BUTTON, 0},
        {KRN_CLASS_SCROLLED_LAYOUT, KRN_CLASS_MENU_BAR, 0},
        {KRN_CLASS_LIST, KRN_CLASS_SASH, 0},
        {KRN_CLASS_LAYOUT, KRN_CLASS_SASH, 1},
        {KRN_CLASS_DESKTOP, KRN_CLASS_PUSH_BUTTON, 1},
        {KRN_CLASS_TOOL_BAR, KRN_CLASS_TOOL_BAR, 1},
        {KRN_CLASS_TOOL_BAR, KRN_CLASS_DIALOG, 0},
        {39, -1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_ui_krn_child_allowed(c.parent, c.child), c.allowed) << c.parent << " " << c.child;

    struct KindCase {
        const char* name;
        int container;
        int private_class;
    };
    // UI Desktop is no container class here although the table above lets it hold a push button,
    // so the container predicate cannot replace the question about a given child.
    const KindCase kinds[] = {{"Dialog", 1, 0}, {"Label", 0, 0}, {"UI Desktop", 0, 1}, {"SubGrid", 0, 1}};
    for (const KindCase& k : kinds) {
        const db_handle class_key = _ui_krn_get_class_key_by_name(k.name);
        EXPECT_EQ(_ui_krn_is_container_class(class_key), k.container) << k.name;
        EXPECT_EQ(_ui_krn_is_private_class(class_key), k.private_class) << k.name;
    }
    testing::internal::CaptureStderr();
    // The predicate has a third answer: -1 with a message when the key is not a class. A caller
    // that tests only for non-zero would take this for a yes.
    EXPECT_EQ(_ui_krn_is_container_class(root), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("_ui_krn_is_container_class - failed to get class id"),
              std::string::npos);
    EXPECT_EQ(_ui_krn_is_dialog_name("Dialog"), 1);
    EXPECT_EQ(_ui_krn_is_dialog_name(nullptr), 0);

    int32_t* actions = nullptr;
    // The caller owns the returned list and frees it with xar_free, also after a count of 0. For
    // an unknown class the result is -1 with a null list, so there is nothing to free.
    ASSERT_EQ(_ui_krn_get_class_actions(KRN_CLASS_DESKTOP, &actions), 7);
    EXPECT_EQ(actions[0], UI_ACTION_MOVE);
    EXPECT_EQ(actions[6], UI_ACTION_DROP);
    xar_free(&actions);
    EXPECT_EQ(_ui_krn_get_class_actions(KRN_CLASS_EXTERNAL_FILE, &actions), 0);
    xar_free(&actions);
    EXPECT_EQ(_ui_krn_get_class_actions(39, &actions), -1);
    EXPECT_EQ(actions, nullptr);
}

TEST_F(KernelTest, ClassesWithoutMethodsHoldOnlyTheirClassId)
{
    for (const char* name : {"ExternalFile", "SubGrid"}) {
        const db_handle class_key = _ui_krn_get_class_key_by_name(name);
        // These classes have no kind that could add attributes, so the class id written at
        // registration is the only one.
        EXPECT_EQ(krn_num_attrs(class_key), 1) << name;
        EXPECT_EQ(krn_has_attr(class_key, UI_ATTR_CLASS_ID), 1) << name;
        const int32_t* operations = nullptr;
        EXPECT_EQ(_ui_krn_get_class_ops(class_key, &operations), 0) << name;
        // The method table exists even though its slots are empty. Callers therefore have to test
        // the slot, such as modify, and not just the table pointer.
        const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(class_key);
        ASSERT_NE(methods, nullptr);
        EXPECT_EQ(methods->modify, nullptr);
        EXPECT_EQ(_ui_krn_valid_trail_action(krn_get_class_id(class_key), UI_ACTION_TIMER), 0);
    }
}

TEST_F(KernelTest, ApplicationAttributesAndDependencies)
{
    const db_handle label_class = _ui_krn_get_class_key_by_name("Label");
    // added is the attribute given to the class, or 0 to add nothing; asked is the one whose
    // validity is checked before and after.
    struct Case {
        int32_t added;
        int32_t asked;
        int valid;
    };
    // Adding a text attribute must also make its message id partner valid, for instance LABEL
    // brings LABEL_MSG_ID. The last row adds nothing and shows that an unrelated id stays invalid.
    const Case cases[] = {
        {UI_ATTR_LABEL, UI_ATTR_LABEL_MSG_ID, 1},
        {UI_ATTR_HELP_TEXT, UI_ATTR_HELP_TEXT_MSG_ID, 1},
        {UI_ATTR_LABELS, UI_ATTR_LABELS_MSG_IDS, 1},
        {UI_ATTR_ITEM_HELP_TEXT, UI_ATTR_ITEM_HELP_TEXT_MSG_IDS, 1},
        {0, 13, 0},
    };
    for (const Case& c : cases) {
        // Each asked id must be invalid first, otherwise the later answer could come from the
        // class's own attributes and not from the addition.
        EXPECT_EQ(krn_appl_attr_is_valid(label_class, c.asked), 0) << c.asked;
        if (c.added != 0) {
            ASSERT_EQ(krn_add_appl_attrs(label_class, &c.added, 1), 0);
        }
        EXPECT_EQ(krn_appl_attr_is_valid(label_class, c.asked), c.valid) << c.asked;
    }
    // Unsorted and with 7 given twice. The comparison below is strict, so the stored list must be
    // in ascending order and hold each id once.
    const int32_t twice[] = {7, 5, 7};
    ASSERT_EQ(krn_add_appl_attrs(label_class, twice, 3), 0);
    const int32_t* attributes = nullptr;
    const int32_t count = _ui_krn_get_appl_attrs(label_class, &attributes);
    for (int32_t i = 1; i < count; ++i)
        EXPECT_LT(attributes[i - 1], attributes[i]);

    const int32_t master = 67; // Names
    // One dependency on LABELS also records LABELS_MSG_IDS, with flag 0. The second call repeats
    // the pair with flag 0 and must neither add an entry nor clear the flag: the count stays 2 and
    // LABELS keeps 1.
    ASSERT_EQ(_ui_krn_add_attr_dependency(label_class, master, UI_ATTR_LABELS, 1), 0);
    ASSERT_EQ(_ui_krn_add_attr_dependency(label_class, master, UI_ATTR_LABELS, 0), 0);
    const int32_t* dependents = nullptr;
    ASSERT_EQ(_ui_krn_get_attr_dependents(label_class, master, &dependents), 2);
    EXPECT_EQ(dependents[0], UI_ATTR_LABELS);
    EXPECT_EQ(dependents[1], UI_ATTR_LABELS_MSG_IDS);
    EXPECT_EQ(_ui_krn_get_attr_dependent_flag(label_class, master, UI_ATTR_LABELS), 1);
    EXPECT_EQ(_ui_krn_get_attr_dependent_flag(label_class, master, UI_ATTR_LABELS_MSG_IDS), 0);
    // A master without dependents is an ordinary case with count 0, not an error.
    EXPECT_EQ(_ui_krn_get_attr_dependents(label_class, 999, &dependents), 0);

    const int32_t item_attrs[] = {3, 1, 2};
    // Both rows share one unsorted array but use different lengths: operation 2300 accepts 3, 1
    // and 2, while 2100 sees only the first entry, 3. The operations are given in descending
    // order, and 2200, lying between them, must not be found.
    const ui_krn_op_item_attrs rows[] = {{2300, item_attrs, 3}, {2100, item_attrs, 1}};
    ASSERT_EQ(_ui_krn_add_op_item_attrs(label_class, rows, 2), 0);
    EXPECT_EQ(_ui_krn_op_accepts_attr(label_class, 2300, 2), 1);
    EXPECT_EQ(_ui_krn_op_accepts_attr(label_class, 2100, 2), 0);
    EXPECT_EQ(_ui_krn_op_accepts_attr(label_class, 2100, 3), 1);
    EXPECT_EQ(_ui_krn_op_accepts_attr(label_class, 2200, 3), 0);

    testing::internal::CaptureStderr();
    EXPECT_EQ(krn_add_appl_attrs(root, twice, 1), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_add_appl_attrs: Failed to get class id for class 'UI'"),
              std::string::npos);
}

TEST_F(KernelTest, KernelDataKeysAreMade)
{
    const db_handle colors = db_key_by_name("/UI/UI_KERNEL/UI_COLOR/UI_COLOR_CURRENT_COLORS");
    ASSERT_NE(colors, DB_HANDLE_ERROR);
    EXPECT_EQ(int_value(colors, 2), 0);
    int32_t kind = 0;
    int32_t size = 0;
    int32_t count = 0;
    const struct {
        int32_t name;
        int32_t count;
    } arrays[] = {{3, 16}, {4, 256}, {5, 256}, {6, 256}};
    // Besides the element count, the last element is read, at index 15 or 255, to show that the -1
    // fill reaches the end of each array.
    for (const auto& array : arrays) {
        const db_handle value = db_value_by_name_and_get_tsc(colors, array.name, &kind, &size, &count);
        ASSERT_NE(value, DB_HANDLE_ERROR);
        EXPECT_EQ(count, array.count);
        int32_t last = 0;
        db_inquire_value(value, &last, array.count - 1);
        EXPECT_EQ(last, -1);
    }
    EXPECT_NE(db_key_by_name("/UI/UI_KERNEL/UI_COLOR/UI_COLOR_SCHEMES"), DB_HANDLE_ERROR);
    const db_handle fonts = db_key_by_name("/UI/UI_KERNEL/UI_FONT");
    EXPECT_EQ(int_value(fonts, 1), 11);
    EXPECT_EQ(int_value(fonts, 7), 17);
    EXPECT_EQ(db_value_by_name(fonts, 101), DB_HANDLE_ERROR);
    EXPECT_NE(db_key_by_name("/UI/UI_KERNEL/UI_FONT/UI_FONT_FONTS"), DB_HANDLE_ERROR);
    EXPECT_NE(db_value_by_name(db_key_by_name("/UI/UI_KERNEL/UI_IMAGE"), 0), DB_HANDLE_ERROR);
    EXPECT_NE(db_key_by_name("/UI/UI_COMPONENT_DB"), DB_HANDLE_ERROR);
    // The fills log the calls they receive; this entry shows that the start reached the manager's
    // initialisation.
    const auto& calls = ui_fill_log().calls;
    EXPECT_NE(std::find(calls.begin(), calls.end(), "mgr_init"), calls.end());
    // The global device hash on the instance root the manager made.
    EXPECT_NE(db_value_by_name(_ui_krn_mgr_instance_db(), 779), DB_HANDLE_ERROR);
    // The desktop: its own device under the instance root.
    const db_handle desktop = _ui_krn_get_desktop();
    // The desktop must be reachable in every way the kernel uses: as a child of the instance root,
    // as its own device, by a search that starts at itself, and through the global device hash.
    EXPECT_EQ(db_parent_key(desktop), _ui_krn_mgr_instance_db());
    EXPECT_STREQ(db_key_name(desktop), "UI Desktop");
    EXPECT_EQ(_ui_krn_get_device(desktop), desktop);
    EXPECT_EQ(_ui_krn_find_component(desktop, "UI Desktop"), desktop);
    EXPECT_EQ(_ui_krn_global_device_hash_find("UI Desktop"), desktop);
}

// A plain TEST without the KernelTest fixture, because here the start has to fail. The test
// therefore installs the fills, opens the database, makes the UI key and closes everything itself.
TEST(KernelStart, AFailingKindFailsTheStart)
{
    ui_fill_install_all();
    ui_fill_log().kind_result = -1;
    ASSERT_EQ(db_init(29), 1);
    const db_handle root = db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN);
    EXPECT_EQ(_ui_krn_initialize(root), -1);
    // A failed start must not leave some classes registered: the count is back at 0.
    EXPECT_EQ(_ui_krn_get_num_classes(), 0);
    db_close();
    ui_fill_remove_all();
    // Without the fills nothing invents a working kind.
    ASSERT_EQ(db_init(29), 1);
    EXPECT_EQ(_ui_krn_initialize(db_add_subkey(0, "UI", DB_KEYCLASS_PLAIN)), -1);
    db_close();
}

// The viewer kinds are not in this program: their classes are registered,
// but no instance of them can be made.
struct KernelWithoutViewersTest : KernelTest {
    // Replaces the fixture's own step and leaves the viewer services null. Other kinds are not
    // affected, as the label made at the end of the test below shows.
    void install_kinds() override { _ui_krn_set_viewers_services(nullptr); }
};

TEST_F(KernelWithoutViewersTest, AKindNotInTheProgramIsAClassWithoutInstances)
{
    EXPECT_NE(krn_get_class_key_by_id(KRN_CLASS_BROWSER_WINDOW), DB_HANDLE_ERROR);
    const db_handle desktop = _ui_krn_get_desktop();
    // Making the instance key works, since it needs only the registered class. The missing kind is
    // noticed later, when _ui_krn_setup_instance runs, which fails with -1 and a message naming
    // the kind.
    const db_handle viewer =
        _ui_krn_create_instance_key(desktop, "viewer", KRN_CLASS_BROWSER_WINDOW, DB_HANDLE_ERROR);
    ASSERT_NE(viewer, DB_HANDLE_ERROR);
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_setup_instance(viewer, DB_HANDLE_ERROR, desktop), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("component kind 'BrowserWindow' is not available"), std::string::npos) << printed;
    // A kind that is in the program makes its instances as before.
    const db_handle label = _ui_krn_create_instance_key(desktop, "label", KRN_CLASS_LABEL, DB_HANDLE_ERROR);
    ASSERT_NE(label, DB_HANDLE_ERROR);
    EXPECT_EQ(_ui_krn_setup_instance(label, DB_HANDLE_ERROR, desktop), 0);
}

TEST_F(KernelTest, UserClassesTakeTheNextIdAndTheirDescription)
{
    const int32_t children[] = {KRN_CLASS_LABEL, KRN_CLASS_PUSH_BUTTON};
    const int32_t parents[] = {KRN_CLASS_LABEL};
    // Two allowed children make the class a container. Naming Label as parent also lets Label hold
    // a Gauge, although the built-in table gives Label no children.
    g_described = {2, children, 1, parents};
    char name[] = "Gauge";
    const int32_t gauge = _ui_krn_register_component_class(name, describe);
    // User classes continue after the built-in ids 0 to 38, so the first one becomes 39.
    ASSERT_EQ(gauge, 39);
    name[0] = 'X'; // the class keeps its own copy
    EXPECT_STREQ(_ui_krn_class_name_of_id(gauge), "Gauge");
    EXPECT_EQ(_ui_krn_is_container_class(krn_get_class_key_by_id(gauge)), 1);
    EXPECT_EQ(_ui_krn_child_allowed(gauge, KRN_CLASS_PUSH_BUTTON), 1);
    EXPECT_EQ(_ui_krn_child_allowed(KRN_CLASS_LABEL, gauge), 1);
    EXPECT_EQ(_ui_krn_valid_trail_action(gauge, UI_ACTION_ACTIVATE), 1);
    EXPECT_EQ(_ui_krn_valid_trail_action(gauge, UI_ACTION_SELECT), 1);
    const auto& calls = ui_fill_log().calls;
    // The entry reads class, action and number of attributes: class 39 and Activate with one
    // attribute. Select has no attributes and must not be logged, yet it still counts as a valid
    // trail action above.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "register_class_action:39/4/1"), calls.end());
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "register_class_action:39/3/0"), calls.end());

    // With neither children nor parents described, the class is no container and has no resource
    // keyclass, unlike the built-in classes, which all have one.
    g_described = {0, nullptr, 0, nullptr};
    const int32_t plain = _ui_krn_register_component_class("Dial", describe);
    EXPECT_EQ(plain, 40);
    EXPECT_EQ(_ui_krn_is_container_class(krn_get_class_key_by_id(plain)), 0);
    EXPECT_EQ(krn_get_res_keyclass(krn_get_class_key_by_id(plain)), KRN_NO_KEYCLASS);
    // Without a describing function nothing is registered and the result is 0, which is also the
    // id of UI Desktop and so must not be taken for a new class. The count of 41 is the 39
    // built-in classes plus Gauge and Dial.
    EXPECT_EQ(_ui_krn_register_component_class("Nothing", nullptr), 0);
    EXPECT_EQ(_ui_krn_get_num_classes(), 41);
}

TEST_F(KernelTest, TrailActionsOfAClassAreLimitedToThirtyTwo)
{
    const db_handle class_key = _ui_krn_get_class_key_by_name("SubGrid"); // no trail actions yet
    const int32_t id = krn_get_class_id(class_key);
    std::vector<int32_t> thirty;
    // Fills the indexes 0 to 29, which leaves room for exactly two more of the 32 bits.
    for (int32_t action = 1; action <= 30; ++action)
        thirty.push_back(action);
    ASSERT_EQ(_ui_krn_set_trail_actions(class_key, thirty.data(), 30), 0);
    // Action 5 is already in the map, but the limit counts the entries offered: 30 + 3 = 33 is
    // refused, even though only two of them are new.
    const int32_t three[] = {UI_ACTION_TRAIL, UI_ACTION_TIMER, 5};
    testing::internal::CaptureStderr();
    EXPECT_EQ(_ui_krn_add_trail_actions(class_key, three, 3), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_add_trail_actions: Too many actions for class 'SubGrid'"),
              std::string::npos);
    // A refused request is dropped as a whole; Trail, the first entry of the three, was not added
    // either. The retry with two entries makes exactly 32 and succeeds.
    EXPECT_EQ(_ui_krn_valid_trail_action(id, UI_ACTION_TRAIL), 0);
    ASSERT_EQ(_ui_krn_add_trail_actions(class_key, three, 2), 0);

    const db_handle component = make_component(root, id);
    // Timer took index 31: its bit is the top bit.
    ASSERT_EQ(_ui_krn_set_trail_output(component, UI_ACTION_TIMER, 0), 0);
    // Clearing bit 31 of -1 leaves 0x7FFFFFFF. Trail sits at index 30, and its bit must remain
    // set.
    EXPECT_EQ(int_value(component, UI_ATTR_TRAIL_ACTION_LIST), 0x7FFFFFFF);
    EXPECT_EQ(_ui_krn_get_trail_output(component, UI_ACTION_TRAIL), 1);

    testing::internal::CaptureStderr();
    // The same action 33 times: here too the length of the list is checked and not the number of
    // different actions.
    std::vector<int32_t> too_many(33, 1);
    EXPECT_EQ(_ui_krn_set_trail_actions(class_key, too_many.data(), 33), -1);
    EXPECT_EQ(_ui_krn_set_trail_actions(root, thirty.data(), 1), -1);
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("_ui_krn_set_trail_actions: Too many actions for class 'SubGrid'"), std::string::npos);
    EXPECT_NE(printed.find("_ui_krn_set_trail_actions: Failed to get class id for class 'UI'"), std::string::npos);
}

TEST_F(KernelTest, TrailOutputBitsOfAComponent)
{
    const db_handle class_key = _ui_krn_get_class_key_by_name("ExternalFile");
    const int32_t id = krn_get_class_id(class_key);
    // The position in this list becomes the bit number: Select 0, Trail 1, Activate 2.
    const int32_t actions[] = {UI_ACTION_SELECT, UI_ACTION_TRAIL, UI_ACTION_ACTIVATE};
    ASSERT_EQ(_ui_krn_set_trail_actions(class_key, actions, 3), 0);
    // Trail is already mapped and must keep index 1. Were it given a new one, the bits stored in
    // existing components would come to mean another action.
    const int32_t timer_and_trail[] = {UI_ACTION_TIMER, UI_ACTION_TRAIL};
    ASSERT_EQ(_ui_krn_add_trail_actions(class_key, timer_and_trail, 2), 0);
    // Setting a new list writes only its own entries and does not erase earlier ones. Close gets
    // index 0, so it now shares bit 0 with Select.
    const int32_t shorter[] = {UI_ACTION_CLOSE};
    ASSERT_EQ(_ui_krn_set_trail_actions(class_key, shorter, 1), 0); // Select keeps index 0 as well

    const db_handle component = make_component(root, id);
    struct Case {
        int32_t action;
        int before;
    };
    // All bits of the component are set, so a 0 can only mean that the action has no index in this
    // class, as for Arm, 200 and -1.
    const Case cases[] = {{UI_ACTION_SELECT, 1}, {UI_ACTION_TRAIL, 1}, {UI_ACTION_ACTIVATE, 1},
                          {UI_ACTION_TIMER, 1},  {UI_ACTION_CLOSE, 1}, {UI_ACTION_ARM, 0},
                          {200, 0},              {-1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(_ui_krn_get_trail_output(component, c.action), c.before) << c.action;
    // An action without an index cannot be switched. The call fails and the stored word stays -1,
    // with no other action's bit touched.
    EXPECT_EQ(_ui_krn_set_trail_output(component, UI_ACTION_ARM, 0), -1);
    EXPECT_EQ(int_value(component, UI_ATTR_TRAIL_ACTION_LIST), -1);
    // Activate has index 2, so the word becomes ~(1 << 2), which is -5. The other actions still
    // answer 1, and switching Activate on again restores -1.
    ASSERT_EQ(_ui_krn_set_trail_output(component, UI_ACTION_ACTIVATE, 0), 0);
    EXPECT_EQ(_ui_krn_get_trail_output(component, UI_ACTION_ACTIVATE), 0);
    EXPECT_EQ(_ui_krn_get_trail_output(component, UI_ACTION_TRAIL), 1); // Trail kept index 1
    EXPECT_EQ(_ui_krn_get_trail_output(component, UI_ACTION_TIMER), 1);
    EXPECT_EQ(int_value(component, UI_ATTR_TRAIL_ACTION_LIST), ~(1 << 2));
    ASSERT_EQ(_ui_krn_set_trail_output(component, UI_ACTION_ACTIVATE, 1), 0);
    EXPECT_EQ(int_value(component, UI_ATTR_TRAIL_ACTION_LIST), -1);

    EXPECT_EQ(_ui_krn_write_trail_data(component, UI_ACTION_SELECT), 0); // no slot
    testing::internal::CaptureStderr();
    // A class whose write slot is empty counts as success with 0, but the UI root has no class and
    // hence no method table, which is an error with a message.
    EXPECT_EQ(_ui_krn_write_trail_data(root, UI_ACTION_SELECT), -1);
    EXPECT_EQ(_ui_krn_get_trail_output(root, UI_ACTION_SELECT), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "_ui_krn_write_trail_data - failed to get instance methods from component"),
              std::string::npos);
}

TEST_F(KernelTest, ClassInitialisationFollowsTheOptionalAttributes)
{
    // Every kind of the fills keeps the superclass defaults, so a built-in
    // class shows the superclass's own contribution alone.
    const db_handle label_class = _ui_krn_get_class_key_by_name("Label");
    const int32_t label = krn_get_class_id(label_class);
    EXPECT_EQ(krn_has_attr(label_class, UI_ATTR_TIMER_TRAIL_LIST), 1);
    EXPECT_EQ(krn_has_attr(label_class, UI_ATTR_TRAIL_NAME), 1);
    EXPECT_EQ(krn_has_attr(label_class, UI_ATTR_TRAIL_DATA), 1);
    // Nothing that follows from an optional attribute.
    for (int32_t absent : std::initializer_list<int32_t>{UI_ATTR_RICH_TEXT, 182, 183, UI_ATTR_SYMBOL_NAMES, 572, UI_ATTR_MAC_ACCELERATOR_CODE, 564,
                           156, 342})
        EXPECT_EQ(krn_has_attr(label_class, absent), 0) << absent;
    // The generic level's class defaults and application attributes come
    // with every class that has a kind.
    EXPECT_EQ(int_value(label_class, 789), -32768);
    EXPECT_EQ(krn_appl_attr_is_valid(label_class, 207), 1);
    EXPECT_EQ(krn_appl_attr_is_valid(label_class, 216), 1);
    EXPECT_EQ(_ui_krn_valid_trail_action(label, UI_ACTION_TIMER), 1);
    EXPECT_EQ(_ui_krn_valid_trail_action(label, UI_ACTION_TRAIL), 1);
    // Asks about every action in the map, so the total of 2 proves that Timer and Trail are the
    // only ones the superclass contributes.
    int32_t trail_actions = 0;
    for (int32_t action = 0; action < UI_ACTION_MAP_SIZE; ++action)
        trail_actions += _ui_krn_valid_trail_action(label, action);
    EXPECT_EQ(trail_actions, 2);
    const auto& calls = ui_fill_log().calls;
    // The numbers begin with the class, 10 for Label. In the next entry the last number is a
    // count: action 47 is registered with two attributes.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "register_class_action_attr:10/68/155"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "register_class_action:10/47/2"), calls.end());

    const int32_t* operations = nullptr;
    ASSERT_EQ(_ui_krn_get_class_ops(label_class, &operations), SUPERCLASS_OPERATION_COUNT);
    for (int32_t i = 0; i < SUPERCLASS_OPERATION_COUNT; ++i)
        EXPECT_EQ(_ui_krn_op_is_supported(label_class, superclass_operations()[i]), 1);
    // An operation outside the superclass's list must be refused, otherwise the loop above would
    // also pass with a check that accepts everything.
    EXPECT_EQ(_ui_krn_op_is_supported(label_class, 2376), 0);

    const int32_t id = _ui_krn_get_num_classes();
    // The id has to be the current class count, or the registration is refused. The kind adds only
    // the help text, so the attributes checked below, several of which were shown absent from
    // Label, follow from that one default.
    ASSERT_EQ(_ui_krn_add_class(_ui_krn_class_root(), "Helped", id, help_text_kind), 0);
    const db_handle helped = krn_get_class_key_by_id(id);
    EXPECT_EQ(int_value(helped, UI_ATTR_RICH_TEXT), 0);
    EXPECT_EQ(int_value(helped, 182), '<');
    EXPECT_EQ(int_value(helped, 183), '>');
    EXPECT_EQ(krn_has_attr(helped, UI_ATTR_SYMBOL_NAMES), 1);
    EXPECT_EQ(krn_appl_attr_is_valid(helped, UI_ATTR_SYMBOL_IMAGES), 1);
    const int32_t* dependents = nullptr;
    // The symbol images depend on the symbol names, and the flag of 1 is stored with the pair.
    ASSERT_EQ(_ui_krn_get_attr_dependents(helped, UI_ATTR_SYMBOL_NAMES, &dependents), 1);
    EXPECT_EQ(dependents[0], UI_ATTR_SYMBOL_IMAGES);
    EXPECT_EQ(_ui_krn_get_attr_dependent_flag(helped, UI_ATTR_SYMBOL_NAMES, UI_ATTR_SYMBOL_IMAGES), 1);
}

TEST_F(KernelTest, SuperclassViewSlotsFollowTheSystemDependentRow)
{
    const int32_t label = KRN_CLASS_LABEL;
    // Has a class id but no class parts, which is the state of a component that is not realised
    // yet.
    const db_handle bare = make_component(root, label);
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(bare);
    ASSERT_NE(methods, nullptr);
    const ui_rect rectangle = {1, 2, 30, 40};
    const ui_point position = {5, 6};
    // The four numbers are the return values expected from the slots for that row and that
    // component.
    struct Case {
        int32_t row;
        bool realised;
        int resize;
        int refresh;
        int focus;
        int reposition;
    };
    // Without parts the slots return 0 whatever the row. With parts, row 0 still returns 0, while
    // rows 1 to 3 give -1 for resize, colours and focus but 0 for reposition.
    const Case cases[] = {
        {0, false, 0, 0, 0, 0}, {2, false, 0, 0, 0, 0},  {0, true, 0, 0, 0, 0},
        {1, true, -1, -1, -1, 0}, {2, true, -1, -1, -1, 0}, {3, true, -1, -1, -1, 0},
    };
    const db_handle realised = db_add_subkey(root, "realised", DB_KEYCLASS_PLAIN);
    (void)db_add_value(realised, UI_ATTR_CLASS_ID, DB_TYPE_INT8, db_int_data(label), 0);
    ASSERT_EQ(superclass_placeholder_parts(realised), 0);
    for (const Case& c : cases) {
        // The row is global state read when a slot is called, so the method table fetched once
        // above serves every case.
        _ui_set_sysdep_row(c.row);
        const db_handle component = c.realised ? realised : bare;
        EXPECT_EQ(methods->resize(component, &rectangle), c.resize) << c.row;
        EXPECT_EQ(methods->refresh_colors(component), c.refresh) << c.row;
        EXPECT_EQ(methods->set_focus(component), c.focus) << c.row;
        EXPECT_EQ(methods->reposition(component, &position), c.reposition) << c.row;
    }
    // Starts as some non-null address, so the null expected below must have been written by the
    // call.
    void* nursery = &nursery;
    EXPECT_EQ(methods->get_nursery(bare, &nursery), 0);
    EXPECT_EQ(nursery, nullptr);
    EXPECT_EQ(methods->undo_callback, nullptr);
    EXPECT_EQ(methods->write_trail_data(bare, UI_ACTION_ACTIVATE), -1); // nothing to write
}

TEST_F(KernelTest, SuperclassNativeRowWorksOnTheMainView)
{
    // Static because the platform entries are plain function pointers: their lambdas cannot
    // capture a local variable.
    static std::vector<std::string> view_calls;
    view_calls.clear();
    ui_plat_queries platform{};
    platform.size = sizeof platform;
    // The view always reports this rectangle, whatever was set before. The resize and reposition
    // calls below are judged against it.
    platform.view_get_geometry = [](void*, ui_rect* geometry) {
        *geometry = {1, 2, 30, 40};
        return 0;
    };
    // The view always claims to be hidden. As the component is visible, each resize has to show it
    // again, which explains the two "hidden 0" entries.
    platform.view_is_hidden = [](void*) { return 1; };
    platform.view_set_geometry = [](void*, const ui_rect* r, int32_t) {
        view_calls.push_back("geometry " + std::to_string(r->width));
        return 0;
    };
    platform.view_set_hidden = [](void*, int32_t hidden) {
        view_calls.push_back("hidden " + std::to_string(hidden));
        return 0;
    };
    // The view's address is read as text, so the log tells which view was meant. A plus sign would
    // mark a partial area; the expected entry has none, so the whole view is invalidated.
    platform.view_invalidate = [](void* view, const ui_rect* area) {
        view_calls.push_back(std::string("invalidate ") + static_cast<const char*>(view) + (area ? "+" : ""));
        return 0;
    };
    platform.view_set_focus = [](void* view) {
        view_calls.push_back(std::string("focus ") + static_cast<const char*>(view));
        return 0;
    };
    platform.view_set_position = [](void*, const ui_point* p, int32_t) {
        view_calls.push_back("position " + std::to_string(p->x));
        return 0;
    };
    _ui_plat_set_queries(&platform);
    // Each view is simply a text buffer: its address serves as the native view and its content as
    // the name in the log.
    char main_view[] = "main";
    char focus_view[] = "focus";
    char nursery_view[] = "nursery";
    const ui_class_parts parts = {main_view, focus_view, nursery_view};
    // The component stores only the address of parts, so parts must live as long as the slots are
    // used. The value is passed as a pointer to that address.
    const void* address = &parts;
    const db_handle component = make_component(root, KRN_CLASS_LABEL);
    (void)db_add_value(component, UI_ATTR_CLASS_PARTS, DB_TYPE_VOID, &address, 0);
    (void)db_add_value(component, 3, DB_TYPE_INT1, db_int_data(1), 0); // Visible
    const ui_krn_inst_methods* methods = _ui_krn_get_inst_methods(component);
    _ui_set_sysdep_row(4);
    const ui_rect same = {1, 2, 30, 40};
    const ui_rect wider = {1, 2, 31, 40};
    const ui_point same_place = {1, 2};
    const ui_point moved = {9, 2};
    // The same rectangle sets no geometry and only shows the view, while the wider one logs
    // "geometry 31" and then shows it.
    EXPECT_EQ(methods->resize(component, &same), 0);
    EXPECT_EQ(methods->resize(component, &wider), 0);
    EXPECT_EQ(methods->refresh_colors(component), 0);
    EXPECT_EQ(methods->set_focus(component), 0);
    // The view is already at 1, 2, so nothing is logged; moving to x = 9 gives the single
    // "position 9".
    EXPECT_EQ(methods->reposition(component, &same_place), 0);
    EXPECT_EQ(methods->reposition(component, &moved), 0);
    // The order matters as well as the entries: geometry comes before showing, and the focus goes
    // to the focus view and not to the main one.
    const std::vector<std::string> expected = {"hidden 0",     "geometry 31",   "hidden 0",
                                               "invalidate main", "focus focus", "position 9"};
    EXPECT_EQ(view_calls, expected);
    void* nursery = nullptr;
    EXPECT_EQ(methods->get_nursery(component, &nursery), 0);
    EXPECT_EQ(nursery, nursery_view);
}
