// The table of built-in actions: names and the flag of actions that may
// carry global callbacks.
#include "ui/kernel/krn_actions.h"

#include "ui/kernel/internal/krn_class_db.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Answers three questions about action ids: what an action is called, whether it may carry global
// callbacks, and whether a component's class supports it. The first two index a constant table
// directly by id, so a row's position is its id and inserting or dropping a row would shift every
// later action. The third ignores the table and searches the action list of the class record found
// through the component's key. The only state written is the buffer for user-defined names.
struct action_row {
    int32_t global; // 1: the action may carry global callbacks
    const char* name;
};

// Indexed by action id; an empty name is an id without a name.
const action_row s_actions[UI_ACTION_TABLE_SIZE] = {
    {0, "None"},          {1, "Arm"},             {1, "Disarm"},          {0, "Select"},
    {0, "Activate"},      {0, "Close"},           {0, "Resize"},          {1, "Update"},
    {1, "Input"},         {0, "Delay"},           {0, "Block"},           {0, "Unblock"},
    {0, "Move"},          {0, "LButtonArm"},      {0, "LButtonDisarm"},   {0, "LButtonActivate"},
    {0, "LButtonDblClk"}, {0, "MButtonArm"},      {0, "MButtonDisarm"},   {0, "MButtonActivate"},
    {0, "MButtonDblClk"}, {0, "RButtonArm"},      {0, "RButtonDisarm"},   {0, "RButtonActivate"},
    {0, "RButtonDblClk"}, {0, "Minimize"},        {0, "Restore"},         {0, "Drag"},
    {0, "Drop"},          {0, "Expand"},          {0, "Collapse"},        {0, "FocusIn"},
    {0, "FocusOut"},      {0, "Link"},            {0, "Key"},             {0, "CellSelect"},
    {0, "CellActivate"},  {0, "CellInput"},       {0, "CellDelete"},      {0, "Enter"},
    {0, "Exit"},          {0, "Popup"},           {0, "Open"},            {0, "DestroyNotify"},
    {0, "Trigger"},       {1, "Help"},            {1, ""},                {1, "Trail"},
    {0, "KeyDown"},       {0, "KeyUp"},           {0, "DragOver"},        {0, ""},
    {1, "GrabRemoved"},   {0, "DropOverNothing"}, {0, "DragFinished"},    {1, ""},
    {1, ""},              {0, "DefaultButton"},   {0, "PopupOver"},       {0, "DragEnter"},
    {0, "DragLeave"},     {0, "DragOverNothing"}, {0, "ColumnSelect"},    {0, "PreManageNotify"},
    {0, "PostManageNotify"}, {1, ""},             {0, "Power"},           {1, ""},
    {0, "Timer"},         {0, "RowSelect"},       {0, "DragCancelled"},   {1, ""},
    {0, "Wheel"},         {0, "ChildResize"},     {1, ""},                {0, "InstantiateNotify"},
    {0, "CloseNotify"},   {0, "Focus"},           {0, "Docked"},          {0, "Undocked"},
    {0, "GroupActivate"}, {0, "HTMLEnter"},       {0, "HTMLExit"},        {0, "HTMLActivate"},
    {0, "HTMLRButtonArm"}, {1, ""},               {0, "BeginResize"},     {0, "EndResize"},
    {0, "BeginMove"},     {0, "EndMove"},         {0, "WindowActivate"},  {0, "WindowDeactivate"},
    {1, ""},              {1, "MenuOpen"},        {1, "MenuClose"},       {0, "CommandInitialize"},
};

} // namespace

const char* _ui_krn_action_name(int32_t action)
{
    // Holds at most "UserDefined8", 12 characters and the terminator. A caller that needs two
    // user-defined names at once must copy the first; table names are literals and stay valid.
    static char s_user_name[16];
    if (action >= 0 && action < UI_ACTION_TABLE_SIZE)
        return s_actions[action].name;
    if (action >= UI_ACTION_USER_FIRST && action <= UI_ACTION_USER_LAST) {
        // Numbering starts at 1: id 128 gives "UserDefined1" and 135 gives "UserDefined8".
        btk_snprintf(s_user_name, sizeof s_user_name, "UserDefined%d", action - UI_ACTION_USER_FIRST + 1);
        return s_user_name;
    }
    // Reached by negative ids, the gap 96 to 127 and ids above 135. A nameless table id such as 74
    // has already returned its empty string.
    return nullptr;
}

int _ui_krn_global_action_allowed(int32_t action)
{
    // The range tests must come before the table read, which they guard. Update (7) gives 1,
    // Select (3) gives 0, and user-defined ids give 0 because they lie past the table.
    return action >= 0 && action < UI_ACTION_TABLE_SIZE && s_actions[action].global != 0 ? 1 : 0;
}

int _ui_krn_action_supported(db_handle component, int32_t action)
{
    // A key without a class record supports no action, so callers cannot tell that case from an
    // action missing in the list.
    const krn_class_record* record = krn_class_of_key(component);
    if (record == nullptr)
        return 0;
    const int32_t count = xar_count(&record->actions);
    for (int32_t i = 0; i < count; ++i) {
        if (record->actions[i] == action)
            return 1;
    }
    return 0;
}
