// Logging configurations: the known keys, the file grammar, the text form of
// each key and the merged view with defaults.
#include "zarevud/baselib/srclog/btklogconfig.h"

#include <cstring>
#include <new>

#include "zarevud/baselib/srcsys/btkfsentry.h"
#include "zarevud/baselib/streamsrc/btkfilestream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"

namespace {

// Quotes are no part of a value: every one goes.
void remove_quotes(btkString& value)
{
    if (value.IsNull())
        return;
    value.Replace("\"", "", 1, -1);
    value.Replace("'", "", 1, -1);
}

// Byte order, searched by halving.
const btkLogKey s_keys[] = {
    { "columns", BTK_PROP_STRING },
    { "columns_sep", BTK_PROP_STRING },
    { "date_format", BTK_PROP_STRING },
    { "disable", BTK_PROP_MAP },
    { "enable", BTK_PROP_MAP },
    { "log_base_name", BTK_PROP_STRING },
    { "log_dir_path", BTK_PROP_STRING },
    { "report_areas", BTK_PROP_BOOL },
    { "suppress_mute_loggers", BTK_PROP_BOOL },
    { "tie", BTK_PROP_MAP },
    { "time_format", BTK_PROP_STRING },
    { "time_precision", BTK_PROP_INT },
    { "tm_comp_sep", BTK_PROP_CHAR },
    { "untie", BTK_PROP_MAP },
    { "use_local_time", BTK_PROP_BOOL },
    { "verbose_level", BTK_PROP_INT },
};

// The number stays text because the words are swapped inside a value before SetFromText parses it.
struct LevelWord {
    const char* word;
    const char* number;
};

// In the order the words are replaced.
const LevelWord s_level_words[] = {
    { "DISABLED", "-1" }, { "WARNING", "1" }, { "ERROR", "0" },
    { "INFO", "2" },      { "DEBUG", "3" },   { "TRACE", "4" },
};

// Line ends are not blanks here; read_lines has to cut them off before it splits a line.
bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

// An unknown name has no key and is no section, so only "disable", "enable", "tie" and "untie"
// pass.
bool is_section(const char* name)
{
    const btkLogKey* key = btk_log_known_key(name);
    return key && key->type == BTK_PROP_MAP;
}

// An empty or reversed range gives an empty string, not a null one. The bytes are copied as they
// are, so a NUL inside the range is kept and the length can exceed what strlen finds.
btkString text_of(const char* begin, const char* end)
{
    btkString out = btkString::MakeEmpty();
    if (end > begin) {
        out.SetLength(int(end - begin));
        std::memcpy(const_cast<char*>(out.Text()), begin, size_t(end - begin));
    }
    return out;
}

// The scalar keys the merged view takes from the configurations.
bool is_scalar(const btkLogKey& key)
{
    return key.type != BTK_PROP_MAP;
}

}  // namespace

// The halving relies on s_keys being in strcmp order, so a new key must go in at its sorted place
// or lookups can miss it. "tie" is found in three probes: index 7 "report_areas" is below it, 11
// "time_precision" above it, 9 matches. Case counts, and a null name finds nothing.
const btkLogKey* btk_log_known_key(const char* name)
{
    if (!name)
        return nullptr;
    int lo = 0;
    int hi = int(sizeof s_keys / sizeof s_keys[0]) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int order = std::strcmp(s_keys[mid].name, name);
        if (order == 0)
            return &s_keys[mid];
        if (order < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return nullptr;
}

// The table is static, so the pointer stays valid and the caller must not free it. count is
// written without a check and must not be null.
const btkLogKey* btk_log_known_keys(int32_t* count)
{
    *count = int32_t(sizeof s_keys / sizeof s_keys[0]);
    return s_keys;
}

// Cuts the first word off and trims the blanks around what follows: "  enable  net   3 " gives
// "enable" and "net   3". Text without a word returns false and leaves both outputs as they were;
// a lone word returns true with an empty rest. The text must not lie in first's own buffer, since
// first is assigned while the text is still being read.
bool btk_log_split_fields(const char* text, btkString& first, btkString& rest)
{
    if (!text)
        return false;
    const char* p = text;
    while (is_blank(*p))
        p++;
    if (!*p)
        return false;
    const char* first_end = p;
    while (*first_end && !is_blank(*first_end))
        first_end++;
    first = text_of(p, first_end);
    const char* rest_begin = first_end;
    while (is_blank(*rest_begin))
        rest_begin++;
    const char* rest_end = rest_begin + std::strlen(rest_begin);
    while (rest_end > rest_begin && is_blank(rest_end[-1]))
        rest_end--;
    rest = text_of(rest_begin, rest_end);
    return true;
}

// A word is matched in capitals and anywhere in the text, also inside a longer word, so callers
// pass only the part that holds a level. The numbers put in contain no letters, so a later pass
// cannot match an earlier replacement.
void btk_log_replace_level_words(btkString& text)
{
    if (text.IsNull())
        return;
    for (const LevelWord& level : s_level_words)
        if (std::strstr(text.Text(), level.word))
            text.Replace(level.word, level.number, 1, -1);
}

// ---- shared key handling -------------------------------------------------------

bool btkLogConfig::IsValidName(const char* name)
{
    return btk_log_known_key(name) != nullptr;
}

// An empty name is a bad argument, an unknown one is unsupported; type is written only on success.
int32_t btkLogConfig::GetType(const char* name, int32_t* type)
{
    if (!name || !*name || !type)
        return E_INVALID_ARG;
    const btkLogKey* key = btk_log_known_key(name);
    if (!key)
        return E_UNSUPPORTED;
    *type = key->type;
    return E_OK;
}

// Prints a held key in the form the file grammar reads: one line per entry for a section, a single
// piece without a line end for a scalar. Every error return leaves text unchanged.
int32_t btkLogConfig::GetText(const char* name, btkString& text)
{
    if (!name || !*name)
        return E_INVALID_ARG;
    const btkLogKey* key = btk_log_known_key(name);
    if (!key)
        return E_UNSUPPORTED;
    // These two report unsupported even when they are set, so "use_local_time" is the one boolean
    // key that reaches the YES or NO form below.
    if (!std::strcmp(name, "report_areas") || !std::strcmp(name, "suppress_mute_loggers"))
        return E_UNSUPPORTED;
    int32_t error = 0;
    PropField* field = Find(name, key->type, &error);
    if (!field)
        return error;
    btkString value;
    switch (key->type) {
    case BTK_PROP_MAP: {
        auto* map = static_cast<MapPropField*>(field)->map;
        text = btkString::MakeEmpty();
        if (!map)
            return E_OK;
        Iter entries(*map);
        for (; !entries.AtEnd(); entries.Next()) {
            // An entry whose value has no text form is left out; the rest of the section is still
            // printed.
            if (ValueToText(*entries.Field(), value) != E_OK)
                continue;
            // In "enable", an entry "net" whose value prints as 3 becomes the line "enable net 3".
            text.AppendText(name).AppendChar(' ').AppendText(entries.Name()).AppendChar(' ');
            text.AppendString(value).AppendChar('\n');
        }
        return E_OK;
    }
    case BTK_PROP_STRING:
        // The quotes are for the reader of the text only; SetFromText strips them again. A null
        // string prints as an empty pair of quotes.
        text = btkString::TextConcat(name, " \"");
        text.AppendText(field->value.text ? field->value.text->Text() : "").AppendChar('"');
        return E_OK;
    case BTK_PROP_CHAR:
        text = btkString::TextConcat(name, " '");
        text.AppendChar(field->value.character).AppendChar('\'');
        return E_OK;
    case BTK_PROP_INT:
        text = btkString::TextConcat(name, " ");
        text.AppendString(btkString::FromInt(int(field->value.number)));
        return E_OK;
    case BTK_PROP_BOOL:
        text = btkString::TextConcat(name, field->value.boolean ? " YES" : " NO");
        return E_OK;
    }
    return E_UNSUPPORTED;
}

// Stores a value given as text. A section key takes an entry name and the rest of the text as that
// entry's value; a scalar key is parsed in full before its field is touched, so a value that does
// not parse leaves the old one in place.
int32_t btkLogConfig::SetFromText(const char* name, const char* text)
{
    if (!name || !*name)
        return E_INVALID_ARG;
    const btkLogKey* key = btk_log_known_key(name);
    if (!key)
        return E_UNSUPPORTED;
    // A null text is treated as an empty one and ends in E_EMPTY_STRING below.
    btkString value = text ? text : "";
    if (value.IsNull())
        value = btkString::MakeEmpty();
    remove_quotes(value);
    // Tested after the quotes are gone, so a value of nothing but quotes is refused as well.
    if (value.Length() == 0)
        return E_EMPTY_STRING;

    if (key->type == BTK_PROP_MAP) {
        btkString entry;
        btkString rest;
        // Text of blanks alone passes the length test but has no entry name.
        if (!btk_log_split_fields(value.Text(), entry, rest))
            return E_INVALID_ARG;
        // "disable" and "untie" first try to undo their counterpart. After "enable net 3",
        // "disable net" removes net from "enable" and records nothing under "disable"; only when
        // there was nothing to remove is the entry stored in its own section.
        const bool drops = !std::strcmp(name, "disable") || !std::strcmp(name, "untie");
        if (drops) {
            const char* section = !std::strcmp(name, "disable") ? "enable" : "tie";
            int32_t error = 0;
            btkPropertyMap* held = GetMap(section, &error);
            if (held && held->Remove(entry.Text()) == E_OK)
                return E_OK;
        }
        int32_t error = 0;
        btkPropertyMap* section = GetOrCreateMap(name, &error);
        if (!section)
            return error;
        return section->SetFromText(entry.Text(), rest.Text());
    }

    PropField::Value parsed{ 0 };
    if (key->type == BTK_PROP_CHAR) {
        // Only the first byte is kept: "T:" gives T.
        parsed.character = value.Text()[0];
    } else {
        const int32_t rc = ParseValue(key->type, value.Text(), parsed);
        if (rc != E_OK)
            return rc;
    }
    int32_t error = 0;
    PropField* field = GetOrCreate(name, key->type, &error);
    if (!field) {
        // The parsed value may own memory, and FreeValue works on a field, so a temporary field
        // carries it there when no real one could be had.
        PropField temporary;
        temporary.type = key->type;
        temporary.value = parsed;
        FreeValue(temporary);
        return error;
    }
    // The old value must be released before it is overwritten; from here on the field owns what
    // parsed held.
    FreeValue(*field);
    field->value = parsed;
    return E_OK;
}

// ---- file configuration ----------------------------------------------------------

btkPropertyMap* btkLogFileConfig::CreateMap(const char* name, int32_t* error)
{
    // Only the section keys get a map; a scalar or unknown name is refused. error may be null.
    if (!is_section(name)) {
        if (error)
            *error = E_UNSUPPORTED;
        return nullptr;
    }
    auto* map = new (std::nothrow) btkLogLevel2Config;
    if (!map && error)
        *error = E_NO_MEMORY;
    return map;
}

// Applies the lines one by one. A line that fails does not stop the reading, so the good lines
// around it still take effect, and the result is the code of the last failure. An entry that
// already exists is not counted as one.
int32_t btkLogFileConfig::read_lines(const char* text, int32_t length)
{
    int32_t result = E_OK;
    int32_t at = 0;
    while (at < length) {
        int32_t end = at;
        while (end < length && text[end] != '\n')
            end++;
        int32_t line_end = end;
        // The reader takes CR LF line ends as LF.
        if (line_end > at && end < length && text[line_end - 1] == '\r')
            line_end--;
        btkString line = text_of(text + at, text + line_end);
        // Stepping past the line feed here, before any continue below, is what keeps a skipped
        // line from being read again.
        at = end + 1;
        // The line's text ends at a NUL; a CR that then ends it (or ends the
        // file's last line) is part of the line end too, as it would be
        // before a LF, so that a value never ends with one.
        const size_t used = line.Text() ? std::strlen(line.Text()) : 0;
        if (used > 0 && line.Text()[used - 1] == '\r')
            line = line.Left(static_cast<int>(used) - 1);
        // The cut comes before the quotes are looked at, so a comment starts inside them too: a
        // value written "a//b" is kept as a.
        const int cut = line.Find("//");
        if (cut >= 0)
            line = line.Left(cut);
        btkString key;
        btkString value;
        if (!btk_log_split_fields(line.Text(), key, value))
            continue;
        // Level words count only where a level is expected: the values of
        // the number keys and the levels of "enable" entries. Names, paths
        // and formats keep their text.
        // The words are looked for in the text as it will be kept, without
        // its quotes.
        const btkLogKey* known = btk_log_known_key(key.Text());
        // For instance, verbose_level "DEBUG" becomes 3. The quotes go first so that they cannot
        // hide a word.
        if (known && known->type == BTK_PROP_INT) {
            remove_quotes(value);
            btk_log_replace_level_words(value);
        } else if (key.EqualsText("enable")) {
            btkString entry;
            btkString level;
            // Only the level part is translated, so a logger that is itself named INFO keeps its
            // name: net "DEBUG" becomes net 3.
            if (btk_log_split_fields(value.Text(), entry, level)) {
                remove_quotes(level);
                btk_log_replace_level_words(level);
                value = entry;
                value.AppendChar(' ').AppendString(level);
            }
        }
        // Quotes that stood between two slashes would leave a "//" in the
        // value kept, which reads as a comment once printed: the comment
        // starts there as well.
        btkString unquoted = value;
        // For instance, a/"/b turns into a//b without its quotes, and only a is kept. The test
        // runs on a copy; a value without such a pair goes on unchanged.
        remove_quotes(unquoted);
        const int comment = unquoted.IsNull() ? -1 : unquoted.Find("//");
        if (comment >= 0)
            value = unquoted.Left(comment);
        const int32_t rc = SetFromText(key.Text(), value.Text());
        if (rc != E_OK && rc != E_ALREADY_EXISTS)
            result = rc;
    }
    return result;
}

// Replaces the settings by those of the file. All checks and the opening come before Clear, so a
// missing or unreadable file leaves the old settings standing. An error from a line comes back
// after the clearing, with the good lines applied.
int32_t btkLogFileConfig::Read(const char* path)
{
    if (!path)
        return E_INVALID_ARG;
    btkFSEntryInfo entry(path);
    if (!entry.Exists())
        return E_NOT_FOUND;
    if (!entry.IsFile())
        return E_NOT_FILE;
    btkFileStream file;
    if (!file.OpenRead(btkFSHostName(entry.Text()).Text(), btkAsciiSerializer::Instance()))
        return E_NOT_ACCESSIBLE;
    Clear();
    btkString text = btkString::MakeEmpty();
    char chunk[4096];
    for (;;) {
        const int n = file.Read(chunk, int(sizeof chunk));
        if (n <= 0)
            break;
        const int old = text.Length();
        text.SetLength(old + n);
        // The text has grown by n bytes, and the new chunk goes behind the old ones.
        std::memcpy(const_cast<char*>(text.Text()) + old, chunk, size_t(n));
    }
    file.Close();
    const int32_t result = read_lines(text.Text(), text.Length());
    // Path and time are recorded even when a line failed, so HasChanged then waits for the next
    // change of the file.
    m_path = path;
    m_modified = btkFileModificationTime(path);
    return result;
}

// False until a file has been read. A file that is gone, is no plain file or cannot be read counts
// as changed, which leaves the decision to Reload.
bool btkLogFileConfig::HasChanged()
{
    if (m_path.IsNull())
        return false;
    btkFSEntry entry(m_path);
    if (!entry.Exists() || !entry.IsFile() || !entry.IsReadable())
        return true;
    // Compared for inequality, so a file replaced by an older one is noticed too.
    return btkFileModificationTime(m_path.Text()) != m_modified;
}

// E_NO_CHANGE tells the caller that the settings are as before; a line error from Read is passed
// on although the settings were replaced.
int32_t btkLogFileConfig::Reload()
{
    if (m_path.IsNull())
        return E_NO_CHANGE;
    btkFSEntry entry(m_path);
    if (!entry.Exists()) {
        // A vanished file empties the configuration. That is a change only if something was held,
        // so asking again gives E_NO_CHANGE.
        const bool held = Count() > 0;
        Clear();
        return held ? E_OK : E_NO_CHANGE;
    }
    // Read assigns m_path and still uses its argument afterwards, so it must get the text of a
    // separate string rather than m_path's own.
    const btkString path = m_path;
    const int32_t rc = Read(path.Text());
    // Read returns these two before it clears anything.
    if (rc == E_NOT_ACCESSIBLE || rc == E_NOT_FILE)
        return E_NO_CHANGE;
    return rc;
}

// ---- merged view -------------------------------------------------------------------

btkLogMemConfig::btkLogMemConfig(btkXArray<btkLogConfig*>& configs, const char* program)
{
    // Builds the view key by key from the scalar keys alone: a held value is copied, otherwise the
    // default is used. Sections are not merged.
    int32_t count = 0;
    const btkLogKey* keys = btk_log_known_keys(&count);
    for (int32_t k = 0; k < count; k++) {
        const btkLogKey& key = keys[k];
        if (!is_scalar(key))
            continue;
        PropField* source = nullptr;
        // Searched from the last configuration to the first, ending at the first hit: if
        // configurations 0 and 2 both set "verbose_level", the value of 2 wins.
        for (int32_t c = configs.Count() - 1; c >= 0 && !source; c--) {
            int32_t error = 0;
            source = configs[c]->Find(key.name, key.type, &error);
        }
        int32_t error = 0;
        if (source) {
            PropField* field = GetOrCreate(key.name, key.type, &error);
            if (!field)
                continue;
            if (key.type == BTK_PROP_STRING) {
                // The view needs a string of its own, because sharing the pointer would leave two
                // fields owning one object. When memory runs out the text is null, which GetText
                // prints as empty.
                field->value.text = new (std::nothrow)
                    btkString(source->value.text ? *source->value.text : btkString::MakeEmpty());
            } else {
                field->value = source->value;
            }
            continue;
        }
        // Has no default: the key stays unset unless a configuration sets it, so a lookup can tell
        // the two apart.
        if (key.type == BTK_PROP_BOOL && !std::strcmp(key.name, "report_areas"))
            continue;
        const char* fallback = nullptr;
        if (!std::strcmp(key.name, "log_dir_path"))
            fallback = ".";
        else if (!std::strcmp(key.name, "log_base_name"))
            fallback = program && *program ? program : "log";
        else if (!std::strcmp(key.name, "time_format"))
            fallback = "%T";
        else if (!std::strcmp(key.name, "date_format"))
            fallback = "%Y-%m-%d";
        else if (!std::strcmp(key.name, "columns"))
            fallback = "date time tz msgtype logid tid area message";
        else if (!std::strcmp(key.name, "columns_sep"))
            fallback = ": ";
        else if (!std::strcmp(key.name, "tm_comp_sep"))
            fallback = "T";
        else if (!std::strcmp(key.name, "verbose_level"))
            fallback = "0";
        else if (!std::strcmp(key.name, "time_precision"))
            fallback = "1000";
        else if (!std::strcmp(key.name, "use_local_time") || !std::strcmp(key.name, "suppress_mute_loggers"))
            fallback = "NO";
        // Defaults take the same parsing path as file values. A scalar key not named in the chain
        // above stays unset, so a new key needs its default added there.
        if (fallback)
            SetFromText(key.name, fallback);
    }
}

// The view holds scalar keys only, so a section is always refused.
btkPropertyMap* btkLogMemConfig::CreateMap(const char*, int32_t* error)
{
    if (error)
        *error = E_UNSUPPORTED;
    return nullptr;
}

// The values were copied at construction and there is no file to read again; later changes in the
// configurations show only in a newly built view.
int32_t btkLogMemConfig::Reload()
{
    return E_NOT_IMPLEMENTED;
}

// ---- sections ------------------------------------------------------------------------

btkPropertyMap* btkLogLevel2Config::CreateMap(const char*, int32_t* error)
{
    // The entries of a section are plain values; refusing a map here keeps sections from nesting.
    if (error)
        *error = E_UNSUPPORTED;
    return nullptr;
}
