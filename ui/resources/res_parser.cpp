// The reader of resource texts: the character state machine over objects,
// arguments, quoted strings, comments and include lines, the table of
// top-level definitions, and the reading of included files.
#include "ui/resources/res_parser.h"

#include <cstdarg>
#include <cstring>

#include "coretools/services/ct_strdup.h"
#include "ui/database/ui_msg.h"
#include "ui/resources/internal/res_parse.h"
#include "ui/resources/res_read.h"
#include "zarevud/rtlcore/memmgr.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Room for UI_MAX_WORD characters and the terminator.
constexpr int32_t WORD_BUFFER = UI_MAX_WORD + 1;
// The number of bytes by which a quoted string's buffer grows each time it fills up.
constexpr int32_t STRING_STEP = 256;

// Shared by all contexts: clear_context empties it, so initializing or releasing one context also
// drops the names gathered for another.
char** s_scrolled_names = nullptr; // xar of owned names

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The characters of one text being read, with the context's line count.
struct reader {
    // at and left move together, and the end is found from left alone, so the text needs no
    // terminator. peek and take don't test for the end; callers check done() first.
    const char* at;
    int32_t left;
    ui_parser_context* context;

    [[nodiscard]] bool done() const { return left <= 0; }
    [[nodiscard]] char peek() const { return *at; }
    char take()
    {
        const char c = *at++;
        --left;
        // Counting here keeps the line number right for comments, quoted strings and blanks alike,
        // as long as characters are consumed through take.
        if (c == '\n')
            ++context->line;
        return c;
    }
    // Skips a comment from "!" to the end of its line (line feed included).
    void skip_comment()
    {
        while (!done() && take() != '\n') {
        }
    }
    // Skips whitespace and comments.
    void skip_blank()
    {
        while (!done()) {
            if (peek() == '!')
                skip_comment();
            else if (is_space(peek()))
                take();
            else
                break;
        }
    }
};

// Reads one parenthesized object by recursion. Nested readers share the same input and status but
// get a cluster of their own and a depth one higher; depth 0 is a top-level definition.
struct object_reader {
    reader& in;
    int32_t cluster;
    int32_t depth;
    int32_t* status;
    bool ignoring; // inside an object whose head word means nothing: syntax only

    ui_parse_node* fail_object(const char* format, ...);
    // Collects an unquoted word into buffer (WORD_BUFFER bytes): 0, 1 when it
    // ended at ")", -1 too long, -2 at the end of the text.
    int read_word(char* buffer, int32_t* length);
    ui_parse_node* read_object();
};

// The single way out on failure: reports the message if there is one, deletes the cluster and sets
// *status to -1. A null format means that nothing further is reported, as when a nested object has
// already failed.
ui_parse_node* object_reader::fail_object(const char* format, ...)
{
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        uimsg_verror(UIMSG_USER, format, args);
        va_end(args);
    }
    // Layouts recorded since kept may point into the cluster deleted next, so they are dropped
    // from the table first.
    in.context->count = in.context->kept;
    if (cluster >= 0 && in.context->clusters[cluster].entries != nullptr)
        (void)DeleteCluster(in.context, cluster);
    *status = -1;
    return nullptr;
}

// The closing blank or ")" is consumed but not stored. *length must start at 0, and the buffer is
// terminated just for results 0 and 1.
int object_reader::read_word(char* buffer, int32_t* length)
{
    while (!in.done()) {
        const char c = in.peek();
        if (c == '!') {
            // A comment doesn't end the word: "ab!x", a line feed and "cd" read as "abcd", because
            // skip_comment also takes the line feed.
            in.skip_comment();
            continue;
        }
        if (is_space(c)) {
            in.take();
            buffer[*length] = 0;
            return 0;
        }
        if (c == ')') {
            in.take();
            buffer[*length] = 0;
            return 1;
        }
        // The last byte stays free for the terminator. A word of exactly UI_MAX_WORD characters
        // still passes if a blank or ")" follows.
        if (*length >= UI_MAX_WORD)
            return -1;
        buffer[(*length)++] = in.take();
    }
    return -2;
}

} // namespace

// ---- Reading one object ---------------------------------------------------------------

namespace {

const char* const EOF_MESSAGE = "Unexpected end of file found";

// Merges a nested object's cluster into the object's, keeping the cluster
// numbers its nodes carry right.
int adopt(ui_parser_context* context, ui_parse_node* node, int32_t from, int32_t into)
{
    if (ClusterMerge(context, from, into) != 0)
        return -1;
    node->cluster = static_cast<uint32_t>(into);
    // The nodes a list holds are freed one by one later: they carry the
    // cluster they now lie in.
    if (node->kind == UI_NODE_COMPONENT_LIST || node->kind == UI_NODE_SETTINGS_LIST) {
        // Without this, res_free_node would later look for the members in the cluster they were
        // first allocated in.
        for (auto* member = static_cast<ui_parse_node*>(node->payload); member != nullptr; member = member->next)
            member->cluster = static_cast<uint32_t>(into);
    }
    return 0;
}

} // namespace

// Expects the "(" to be consumed already. Gathers the head word and its arguments into a list
// behind the head node, then hands that list to the keyword's handler, whose node is the result.
// Null means failure with *status at -1; an object to be ignored gives a setting node of type -1
// instead.
ui_parse_node* object_reader::read_object()
{
    ui_parser_context* context = in.context;
    // After "(": the head word.
    in.skip_blank();
    if (in.done())
        return fail_object(EOF_MESSAGE);
    if (in.peek() == '(')
        return fail_object("Line %d: Function name missing", context->line);
    if (in.peek() == ')')
        return fail_object("Line %d: Unexpected ')' (Function name missing).", context->line);

    auto* head = static_cast<ui_parse_node*>(ClusterAlloc(context, cluster, sizeof(ui_parse_node)));
    char* word = static_cast<char*>(ClusterAlloc(context, cluster, WORD_BUFFER));
    if (head == nullptr || word == nullptr)
        return fail_object("%s: No memory", "_ui_parse_object");
    *head = ui_parse_node{};
    head->kind = UI_NODE_HEAD;
    head->text = word;
    head->cluster = static_cast<uint32_t>(cluster);
    int32_t length = 0;
    const int ended = read_word(word, &length);
    if (ended == -1)
        return fail_object("Line %d: Function name too long", context->line);
    if (ended == -2)
        return fail_object(EOF_MESSAGE);

    // Ignoring passes down to nested objects: their brackets and quotes are still checked, but no
    // keyword is looked up and no handler runs.
    bool ignored = ignoring;
    const void* found = nullptr;
    if (!ignoring) {
        int32_t head_type = 0;
        found = _ui_parser_lookup_function(context, word, cluster, &head_type);
        if (found == nullptr) {
            // In strict mode an unknown keyword is an error; otherwise the object is read to its
            // end and discarded, so the text after it can still be parsed.
            if (_ui_strict_resource_check())
                return fail_object("Line %d: Unknown keyword '%s'", context->line, word);
            ignored = true;
        } else {
            head->type = head_type;
            head->payload = const_cast<void*>(found);
            if (depth == 0) {
                // strncpy leaves no terminator when it fills the space, hence the explicit one on
                // the next line.
                std::strncpy(context->top_keyword, word, UI_PARSER_KEYWORD_SIZE - 1);
                context->top_keyword[UI_PARSER_KEYWORD_SIZE - 1] = 0;
            }
        }
    }

    ui_parse_node* last = nullptr;
    // For "(Foo)" the head word already consumed the ")", so the argument loop must not run and
    // look for another one.
    bool complete = ended == 1;
    while (!complete) {
        in.skip_blank();
        if (in.done())
            return fail_object(EOF_MESSAGE);
        const char c = in.peek();
        if (c == ')') {
            in.take();
            break;
        }
        if (c == '(') {
            in.take();
            // A cluster of its own lets an ignored nested object be thrown away whole without
            // touching what the outer object has gathered.
            const int32_t nested_cluster = CreateCluster(context);
            if (nested_cluster < 0)
                return fail_object("%s: Internal memory cluster error.", "_ui_parse_object");
            object_reader nested{in, nested_cluster, depth + 1, status, ignored};
            ui_parse_node* result = nested.read_object();
            // The nested reader has reported the error and deleted its own cluster; this level
            // just deletes its own and passes the failure up.
            if (*status == -1)
                return fail_object(nullptr);
            if (result == nullptr || (result->kind == UI_NODE_SETTING && result->type == -1)) {
                (void)DeleteCluster(context, nested_cluster);
                continue;
            }
            // The node joins the list after its memory has moved to this cluster, so that a later
            // failure here releases everything together.
            if (adopt(context, result, nested_cluster, cluster) != 0)
                return fail_object("%s: Internal memory cluster error.", "_ui_parse_object");
            (last != nullptr ? last->next : head->next) = result;
            last = result;
            result->next = nullptr;
            ++head->count;
            continue;
        }
        auto* argument = static_cast<ui_parse_node*>(ClusterAlloc(context, cluster, sizeof(ui_parse_node)));
        char* text = static_cast<char*>(ClusterAlloc(context, cluster, WORD_BUFFER));
        if (argument == nullptr || text == nullptr)
            return fail_object("%s: No memory", "_ui_parse_object");
        *argument = ui_parse_node{};
        argument->kind = UI_NODE_ARGUMENT;
        argument->cluster = static_cast<uint32_t>(cluster);
        argument->text = text;
        if (c == '"') {
            in.take();
            argument->type = UI_ARG_STRING;
            int32_t room = WORD_BUFFER;
            int32_t used = 0;
            // Starting with the opening quote means that the first character can't be mistaken for
            // an escaped one.
            char previous = '"';
            bool closed = false;
            while (!in.done()) {
                const char d = in.take();
                if (d == '"' && previous == '\\') {
                    // The backslash was stored one step earlier and is now overwritten by the
                    // quote: for a\"b the buffer holds a and the backslash, then a", then a"b,
                    // with used at 3 in the end.
                    argument->text[used - 1] = '"';
                    previous = d;
                    continue;
                }
                previous = d;
                if (d == '"') {
                    closed = true;
                    break;
                }
                // Dropping carriage returns makes strings from texts with CR LF line ends equal to
                // those with plain LF.
                if (d == '\r')
                    continue;
                // One byte is held back for the terminator, so the buffer grows once used reaches
                // room - 1. From here on the string must be reached through argument->text, as
                // text may point to the released buffer.
                if (used + 1 >= room) {
                    char* grown = static_cast<char*>(ClusterAlloc(context, cluster, static_cast<size_t>(room) + STRING_STEP));
                    if (grown == nullptr)
                        return fail_object("%s: No memory", "_ui_parse_object");
                    std::memcpy(grown, argument->text, static_cast<size_t>(used));
                    (void)ClusterFree(context, cluster, argument->text);
                    argument->text = grown;
                    room += STRING_STEP;
                }
                argument->text[used++] = d;
            }
            if (!closed)
                return fail_object(EOF_MESSAGE);
            argument->text[used] = 0;
        } else {
            argument->type = UI_ARG_WORD;
            int32_t used = 0;
            const int word_end = read_word(text, &used);
            if (word_end == -1)
                return fail_object("Line %d: Argument name too long", context->line);
            if (word_end == -2)
                return fail_object(EOF_MESSAGE);
            // A word that ran into ")" also closes the object: in "(Foo bar)" the argument bar
            // ends the loop.
            complete = word_end == 1;
            // A Layout naming a component recorded in the scrolled names is switched to the
            // ScrLayout keyword and its handler. This works when that component was read earlier.
            // The new word no longer equals "Layout", so the switch happens at most once per
            // object.
            if (!ignored && head->type == 1 && std::strcmp(word, "Layout") == 0 && res_scrolled_names_has(text)) {
                std::strcpy(word, "ScrLayout");
                int32_t head_type = 0;
                found = _ui_parser_lookup_function(context, word, cluster, &head_type);
                head->payload = const_cast<void*>(found);
                if (depth == 0)
                    std::strcpy(context->top_keyword, "ScrLayout");
            }
        }
        (last != nullptr ? last->next : head->next) = argument;
        last = argument;
        ++head->count;
    }

    ui_parse_node* result = nullptr;
    // Type -1 marks a node without meaning; the outer object and read_objects both recognize it
    // and leave it out.
    if (ignored) {
        result = static_cast<ui_parse_node*>(ClusterAlloc(context, cluster, sizeof(ui_parse_node)));
        if (result == nullptr)
            return fail_object("%s: No memory", "_ui_parse_object");
        *result = ui_parse_node{};
        result->kind = UI_NODE_SETTING;
        result->type = -1;
        result->cluster = static_cast<uint32_t>(cluster);
        return result;
    }
    // The handler gets the head with its linked arguments, count telling how many there are.
    // Having no handler and getting null from one are both failures, with no message added here.
    ParserHandlerFn* handler = static_cast<const ui_parser_keyword*>(head->payload)->func;
    result = handler != nullptr ? handler(context, head, head->count) : nullptr;
    if (result == nullptr)
        return fail_object(nullptr);
    // Records the name for later Layout objects, which consult the list while their arguments are
    // read.
    if (result->kind == UI_NODE_COMPONENT && result->type == -16 && result->text != nullptr &&
        res_scrolled_names_add(result->text) != 0)
        return fail_object("%s: No memory", "_ui_parse_object");
    // The payload of a type 2 head lies in the cluster and is released with it; other types leave
    // theirs alone. It has to go before the head, through which it is reached.
    if (head->type == 2)
        (void)ClusterFree(context, cluster, head->payload);
    (void)ClusterFree(context, cluster, head->text);
    (void)ClusterFree(context, cluster, head);
    return result;
}

// Reads the next object, handling include lines on the way. A negative cluster asks for a new one.
// Null with *status unchanged means the end of the text; null with -1 means an error. *cursor and
// *remaining are moved on in either case, so the caller can call again for the following object.
ui_parse_node* _ui_parse_object(const char** cursor, int32_t* remaining, int32_t cluster, int32_t* status,
                                ui_parser_context* context, int32_t depth)
{
    reader in{*cursor, *remaining, context};
    ui_parse_node* result = nullptr;
    const bool own_cluster = cluster < 0;
    if (own_cluster && (cluster = CreateCluster(context)) < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Internal memory cluster error.", "_ui_parse_object");
        *status = -1;
        return nullptr;
    }
    object_reader object{in, cluster, depth, status, false};
    // Between objects: include lines and the next "(".
    for (;;) {
        in.skip_blank();
        if (in.done())
            break;
        const char c = in.take();
        if (c == '(') {
            result = object.read_object();
            break;
        }
        if (c != '#') {
            result = object.fail_object("Line %d: Expected '('", context->line);
            break;
        }
        // An include line: "#", blanks, "include", blanks, <name> or "name".
        in.skip_blank();
        const char* word = "include";
        bool matched = true;
        // No blank is needed after the word, so #include<name> is accepted too.
        for (const char* w = word; *w != 0; ++w) {
            if (in.done() || in.peek() != *w) {
                matched = false;
                break;
            }
            in.take();
        }
        if (!matched) {
            result = in.done() ? object.fail_object(EOF_MESSAGE)
                               : object.fail_object("Line %d: Expected `include`", context->line);
            break;
        }
        in.skip_blank();
        if (in.done()) {
            result = object.fail_object(EOF_MESSAGE);
            break;
        }
        const char open = in.take();
        if (open != '<' && open != '"') {
            result = object.fail_object("Line %d: Expected `<>`", context->line);
            break;
        }
        char name[WORD_BUFFER];
        int32_t length = 0;
        bool closed = false;
        bool too_long = false;
        while (!in.done()) {
            if (in.peek() == '!') {
                in.skip_comment();
                continue;
            }
            const char d = in.take();
            // Either closing mark ends the name, whichever one opened it.
            if (d == '>' || d == '"') {
                closed = true;
                break;
            }
            if (length >= UI_MAX_WORD) {
                too_long = true;
                break;
            }
            name[length++] = d;
        }
        if (too_long || !closed) {
            result = too_long ? object.fail_object("Line %d: include name too long", context->line)
                              : object.fail_object(EOF_MESSAGE);
            break;
        }
        name[length] = 0;
        // The extension is dropped in any letter case, so "a.RES" (length 5) becomes "a". A name
        // of just ".res" has length 4 and stays as it is.
        if (length > 4 && strcasecmp(name + length - 4, ".res") == 0)
            name[length - 4] = 0;
        // A failed include is reported but doesn't stop the parse; *status is left alone. A
        // repeated name gives 0 and isn't treated as a failure here.
        if (include_res_array_add(context, name) == -1 && !include_res_array_does_res_exist(context, name))
            uimsg_error(UIMSG_USER, "Line %d: Error adding include", context->line);
    }
    // After an error fail_object has already deleted the cluster, so it is deleted here just when
    // the text ended without an object.
    if (*status == -1)
        result = nullptr;
    else if (result == nullptr && own_cluster)
        (void)DeleteCluster(context, cluster);
    *cursor = in.at;
    *remaining = in.left;
    return result;
}

// ---- Reading a resource ----------------------------------------------------------------

namespace {

// Reads every object of a text into the layouts table: 0, or -1.
int read_objects(const char* text, int32_t length, int32_t cluster, ui_parser_context* context)
{
    const char* cursor = text;
    int32_t remaining = length;
    int32_t status = 0;
    while (remaining > 0 && status != -1) {
        ui_parse_node* node = _ui_parse_object(&cursor, &remaining, cluster, &status, context, 0);
        if (status == -1) {
            // The pending lists and grids lay in the deleted cluster.
            context->components_top = -1;
            context->grids_top = -1;
            return -1;
        }
        if (node == nullptr || (node->kind == UI_NODE_SETTING && node->type == -1))
            continue;
        // Checked before the entry is written, so count never exceeds UI_MAX_LAYOUTS through this
        // loop.
        if (context->count >= UI_MAX_LAYOUTS) {
            uimsg_error(UIMSG_USER, "Too many layouts in one resource file");
            if (context->kept > 0) {
                context->count = context->kept;
                (void)DeleteCluster(context, cluster);
            }
            return -1;
        }
        // The entry points at the node and its text without copying them, so it is valid as long
        // as the cluster lives.
        context->layouts[context->count++] = ui_layout_entry{node->type, node->text, node, 0};
    }
    return status;
}

// Reads the text and then each included file, in the parse's cluster.
int read_whole_resource(const char* text, int32_t length, int32_t cluster, ui_parser_context* context)
{
    if (read_objects(text, length, cluster, context) != 0)
        return -1;
    // The list grows while included files are read: their own includes are read too.
    for (int32_t i = 0; i < include_res_array_count(context); ++i) {
        const char* include = include_res_array_get(context, i);
        char* included = _ui_mgr_read_res_file_text(include, 0, nullptr, context);
        if (included == nullptr) {
            uimsg_error(UIMSG_USER, "Failed to load included resource file '%s'", include);
            // read_objects didn't run for this file, so the layouts and the cluster are given up
            // here.
            context->count = context->kept;
            (void)DeleteCluster(context, cluster);
            return -1;
        }
        const int status = read_objects(included, static_cast<int32_t>(std::strlen(included)), cluster, context);
        // The text can go at once because words and strings were copied into the cluster character
        // by character.
        freemem(included);
        if (status != 0)
            return -1;
    }
    return 0;
}

} // namespace

// Starts a fresh include list, then reads text and everything it includes into one new cluster. A
// negative length means that text is terminated and gets measured; a null text with a negative
// length counts as empty and gives 0. The layouts stay in the context for the caller.
int _ui_parse_resource(const char*, const char* text, int32_t length, ui_parser_context* context)
{
    include_res_array_free(context);
    const int32_t cluster = CreateCluster(context);
    if (cluster < 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Internal memory cluster error.", "_ui_parse_resource");
        return -1;
    }
    if (text == nullptr)
        text = "";
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(text));
    const int status = read_whole_resource(text, length, cluster, context);
    // Nothing stays pending between parses.
    context->components_top = -1;
    context->grids_top = -1;
    return status;
}

// ---- Contexts --------------------------------------------------------------------------

namespace {

// Resets the counters and frees the strings the context owns. It doesn't delete clusters, which
// the release does beforehand.
void clear_context(ui_parser_context* context)
{
    context->count = 0;
    context->kept = 0;
    context->line = 1;
    freemem(context->pholder_file);
    freemem(context->pholder_resource);
    context->pholder_file = nullptr;
    context->pholder_resource = nullptr;
    context->components_top = -1;
    context->grids_top = -1;
    context->next_grid_number = 0;
    include_res_array_free(context);
    res_scrolled_names_free();
}

} // namespace

// For a new or released context: the memset wipes the pointers without freeing what they refer to.
// It must precede clear_context, which would otherwise free uninitialized pointers.
void _ui_parser_init_context(ui_parser_context* context)
{
    std::memset(context, 0, sizeof *context);
    (void)_ui_parser_get_tables();
    clear_context(context);
}

void _ui_parser_release_context(ui_parser_context* context)
{
    for (int32_t i = 0; i < UI_CLUSTER_SLOTS; ++i) {
        // A slot is in use when its entries pointer is set; the layouts that pointed into these
        // clusters are discarded by clear_context afterwards.
        if (context->clusters[i].entries != nullptr)
            (void)DeleteCluster(context, i);
    }
    clear_context(context);
}

// A path that doesn't fit is cut to UI_PARSER_FILE_NAME_SIZE - 1 characters, and null is stored as
// an empty name.
void _ui_parser_set_file_name(const char* path, ui_parser_context* context)
{
    if (path == nullptr)
        path = "";
    std::strncpy(context->file_name, path, UI_PARSER_FILE_NAME_SIZE - 1);
    context->file_name[UI_PARSER_FILE_NAME_SIZE - 1] = 0;
}

// ---- Include list ----------------------------------------------------------------------

int include_res_array_add(ui_parser_context* context, const char* name)
{
    if (name == nullptr || name[0] == 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Invalid resource name.", "include_res_array_add");
        return -1;
    }
    if (include_res_array_does_res_exist(context, name)) {
        uimsg_error(UIMSG_UI_INTERNAL, "%s: resource name already exists \"%s\".", "include_res_array_add", name);
        // A duplicate is reported but returns 0, leaving the list as it was.
        return 0;
    }
    char* copy = cstr_dup(name);
    // On success the list owns the copy. If the append fails, nobody else holds it, so it is freed
    // here.
    if (copy == nullptr || xar_alloc_or_append(&context->includes, 1, sizeof(char*), 8, &copy) == nullptr) {
        freemem(copy);
        uimsg_error(UIMSG_UI_INTERNAL, "%s: Can't allocate memory.", "include_res_array_add");
        return -1;
    }
    return 0;
}

// Names are compared with case, so "Menu" and "menu" are two includes. A null name is never found.
int include_res_array_does_res_exist(const ui_parser_context* context, const char* name)
{
    const int32_t count = xar_count(&context->includes);
    for (int32_t i = 0; i < count && name != nullptr; ++i) {
        if (std::strcmp(context->includes[i], name) == 0)
            return 1;
    }
    return 0;
}

int32_t include_res_array_count(const ui_parser_context* context)
{
    return xar_count(&context->includes);
}

const char* include_res_array_get(const ui_parser_context* context, int32_t index)
{
    // The string belongs to the list and is gone after include_res_array_free; an index out of
    // range gives null.
    return index >= 0 && index < xar_count(&context->includes) ? context->includes[index] : nullptr;
}

void include_res_array_free(ui_parser_context* context)
{
    const int32_t count = xar_count(&context->includes);
    for (int32_t i = 0; i < count; ++i)
        freemem(context->includes[i]);
    xar_free(&context->includes);
}

// ---- ScrolledLayout names ----------------------------------------------------------------

int res_scrolled_names_add(const char* name)
{
    char* copy = cstr_dup(name);
    if (copy == nullptr || xar_alloc_or_append(&s_scrolled_names, 1, sizeof(char*), 8, &copy) == nullptr) {
        freemem(copy);
        return -1;
    }
    return 0;
}

int res_scrolled_names_has(const char* name)
{
    const int32_t count = xar_count(&s_scrolled_names);
    for (int32_t i = 0; i < count; ++i) {
        if (std::strcmp(s_scrolled_names[i], name) == 0)
            return 1;
    }
    return 0;
}

void res_scrolled_names_free()
{
    // The names are freed before the array that holds their pointers.
    const int32_t count = xar_count(&s_scrolled_names);
    for (int32_t i = 0; i < count; ++i)
        freemem(s_scrolled_names[i]);
    xar_free(&s_scrolled_names);
}

// ---- Shared helpers -----------------------------------------------------------------------

char* res_cluster_strdup(ui_parser_context* context, int32_t cluster, const char* text)
{
    const size_t length = std::strlen(text);
    // The extra byte carries the terminator, which memcpy copies along. The copy lives in the
    // cluster, and null is returned when the allocation fails.
    char* copy = static_cast<char*>(ClusterAlloc(context, cluster, length + 1));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

void res_free_node(ui_parser_context* context, ui_parse_node* node)
{
    if (node == nullptr)
        return;
    // The cluster number has to be read before the node is released, and it must name the cluster
    // the node lies in now. Payload and following nodes aren't touched.
    const auto cluster = static_cast<int32_t>(node->cluster);
    if (node->text != nullptr)
        (void)ClusterFree(context, cluster, node->text);
    (void)ClusterFree(context, cluster, node);
}

void res_free_arguments(ui_parser_context* context, ui_parse_node* head)
{
    for (ui_parse_node* node = head->next; node != nullptr;) {
        // The successor is fetched first, since the node holding the link is released in the next
        // step. The head itself stays, and its count keeps its old value.
        ui_parse_node* next = node->next;
        res_free_node(context, node);
        node = next;
    }
    head->next = nullptr;
}
