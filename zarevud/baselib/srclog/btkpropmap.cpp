// Property maps: typed fields in a sorted map, their text conversions, the
// tagged text form, deep copies, pattern selection and files.
#include "zarevud/baselib/srclog/btkpropmap.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <new>

#include "zarevud/baselib/streamsrc/btkfilestream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"
#include "zarevud/rtlcore/btk_errors.h"
#include "zarevud/rtlcore/srcwrappers/btk_printf.h"
#include "zarevud/rtlcore/srcwrappers/btk_scanf.h"

namespace {

// Holds named, typed values, converts them to and from text, and writes or reads whole maps as
// nested tagged text. The field map at the base owns its fields and uses each field's own name
// text as the key; making a field under a taken name replaces the old one. Writing walks the
// fields and recurses into nested maps, while reading cuts out one complete element at a time,
// makes its field and recurses on the value. The calls that find or make fields share an in-out
// error cell, which must be 0 on entry or they return without doing anything.
struct TypeRow {
    int32_t type;
    // Case matters: S is a short and s a string, B a byte and b a bool.
    char letter;
    // What ParseValue returns when the text does not convert. Strings and maps do not get that
    // far: a string returns from its own case and a map is refused at the start.
    int32_t parse_error;
};

const TypeRow s_types[] = {
    { BTK_PROP_BYTE, 'B', E_PARSE_BYTE },       { BTK_PROP_SHORT, 'S', E_PARSE_SHORT },
    { BTK_PROP_INT, 'i', E_PARSE_INT },         { BTK_PROP_LONG, 'l', E_PARSE_LONG },
    { BTK_PROP_DOUBLE, 'f', E_PARSE_DOUBLE },   { BTK_PROP_BOOL, 'b', E_PARSE_BOOL },
    { BTK_PROP_POINTER, 'p', E_PARSE_POINTER }, { BTK_PROP_UINT64, 'u', E_PARSE_POINTER },
    { BTK_PROP_CHAR, 'c', E_PARSE_CHAR },       { BTK_PROP_STRING, 's', E_OK },
    { BTK_PROP_MAP, 'g', E_OK },
};

const TypeRow* type_row(int32_t type)
{
    for (const TypeRow& row : s_types)
        if (row.type == type)
            return &row;
    return nullptr;
}

bool is_blank_or_break(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Upper-cased comparison of an ASCII word.
bool equals_upper(const char* text, const char* word)
{
    // Only text is folded, so word has to be given in capitals: "yes" matches "YES".
    for (; *text && *word; text++, word++) {
        char c = *text;
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != *word)
            return false;
    }
    // Both must end together, so neither "YE" nor "YESS" matches "YES".
    return *text == 0 && *word == 0;
}

btkPropertyMap::MapPropField* new_field(const char* name, int32_t type)
{
    auto* field = new (std::nothrow) btkPropertyMap::MapPropField;
    if (!field)
        return nullptr;
    field->name = name;
    field->type = type;
    return field;
}

void destroy_field(btkPropertyMap::MapPropField* field)
{
    // The value goes first, while the field still has the type that tells FreeValue what is owned.
    btkPropertyMap::FreeValue(*field);
    delete field;
}

}  // namespace

// ---- the field map -----------------------------------------------------------

btkPropertyMap::PropMap::~PropMap()
{
    RemoveAll();
}

void btkPropertyMap::PropMap::RemoveAll()
{
    // The entries hold bare pointers, so the fields are destroyed here. Their names are the keys,
    // so from this loop until Clear the map must not be searched.
    for (int32_t i = 0; i < Count(); i++)
        destroy_field(ValueAt(i));
    Clear();
}

bool btkPropertyMap::PropMap::RemoveField(const char* name)
{
    int32_t index;
    if (!Search(&name, &index))
        return false;
    // Taken out of the entry before the entry goes. The field is destroyed last because the
    // entry's key points into its name.
    MapPropField* field = ValueAt(index);
    RemoveAt(index, 1);
    destroy_field(field);
    return true;
}

// Takes over field when it answers true; on false the caller still owns it. Replacing a field
// destroys the old one, so a pointer obtained earlier for that name is dead afterwards.
bool btkPropertyMap::PropMap::Put(MapPropField* field)
{
    const char* key = field->name.Text();
    int32_t index;
    if (Search(&key, &index)) {
        MapPropField* old = ValueAt(index);
        btkMapEntry<const char*, MapPropField*> entry{ key, field };
        // The whole entry is exchanged, key included, before the old field is destroyed. Keeping
        // the old key would leave the map pointing at freed name text.
        SetAt(index, &entry);
        destroy_field(old);
        return true;
    }
    btkMapEntry<const char*, MapPropField*> entry{ key, field };
    // A failed Search leaves in index the place where the key belongs, which keeps the entries
    // sorted.
    return InsertAt(index, &entry, 1);
}

void btkPropertyMap::Iter::RemoveCurrent()
{
    if (AtEnd())
        return;
    MapPropField* field = m_map->ValueAt(m_index);
    m_map->RemoveAt(m_index, 1);
    destroy_field(field);
    // m_index is not moved: the entry that followed now stands there. The flag records this, since
    // stepping on as usual would skip that entry.
    m_removed = true;
}

// ---- static helpers ----------------------------------------------------------

char btkPropertyMap::TypeLetter(int32_t type)
{
    const TypeRow* row = type_row(type);
    return row ? row->letter : 0;
}

int32_t btkPropertyMap::LetterType(char letter)
{
    for (const TypeRow& row : s_types)
        if (row.letter == letter)
            return row.type;
    // No type in the table has this value, so it can mean that the letter is unknown.
    return INT32_MIN;
}

// Ownership by type: a string field owns its btkString, a map field owns one reference to its
// nested object, and the other types own nothing. The type must still be the one the value was
// stored under.
void btkPropertyMap::FreeValue(PropField& field)
{
    if (field.type == BTK_PROP_STRING)
        delete field.value.text;
    else if (field.type == BTK_PROP_MAP && field.value.map)
        field.value.map->Release();
    // Zeroed so that a second call finds no text or map to free.
    field.value.number = 0;
    // map is a second, typed pointer to the object behind value.map and holds no reference of its
    // own, so it is cleared and not released.
    if (field.type == BTK_PROP_MAP)
        static_cast<MapPropField&>(field).map = nullptr;
}

// On failure text is left as it was. A map has no text of its own and ends in E_WRONG_TYPE; ToText
// handles maps itself.
int32_t btkPropertyMap::ValueToText(const PropField& field, btkString& text)
{
    char buffer[64];
    int written = 0;
    switch (field.type) {
    case BTK_PROP_BYTE:
        written = btk_snprintf(buffer, sizeof buffer, "%hhi", (signed char)field.value.number);
        break;
    case BTK_PROP_SHORT:
        written = btk_snprintf(buffer, sizeof buffer, "%hi", (short)field.value.number);
        break;
    case BTK_PROP_INT:
        written = btk_snprintf(buffer, sizeof buffer, "%d", (int)field.value.number);
        break;
    case BTK_PROP_LONG:
    case BTK_PROP_UINT64:
        // The same signed form that ParseValue reads, so an unsigned value of all one bits prints
        // as -1 and reads back to the same bits.
        written = btk_snprintf(buffer, sizeof buffer, "%lld", (long long)field.value.number);
        break;
    case BTK_PROP_DOUBLE:
        // One digit before the point and 17 after it, 18 in all; 17 significant digits are enough
        // to bring a finite double back exactly.
        written = btk_snprintf(buffer, sizeof buffer, "%.17e", field.value.real);
        break;
    case BTK_PROP_BOOL:
        text = field.value.boolean ? "t" : "f";
        return E_OK;
    case BTK_PROP_POINTER:
        written = btk_snprintf(buffer, sizeof buffer, "%p", field.value.pointer);
        break;
    case BTK_PROP_CHAR:
        buffer[0] = field.value.character;
        buffer[1] = 0;
        text = buffer;
        return E_OK;
    case BTK_PROP_STRING:
        text = field.value.text ? field.value.text->Text() : "";
        // An assignment of no characters may leave text null; callers are given an empty string in
        // its place.
        if (text.IsNull())
            text = btkString::MakeEmpty();
        return E_OK;
    default:
        return E_WRONG_TYPE;
    }
    // A result of 64 or more means that the buffer cut the text short, and a shortened number must
    // not pass for the value.
    if (written < 0 || written >= int(sizeof buffer))
        return E_IO_FAILURE;
    text = buffer;
    return E_OK;
}

// Writes into value without freeing what it held, so the caller passes one that owns nothing. For
// a string the caller owns the new btkString afterwards.
int32_t btkPropertyMap::ParseValue(int32_t type, const char* text, PropField::Value& value)
{
    const TypeRow* row = type_row(type);
    if (!row || type == BTK_PROP_MAP)
        return E_WRONG_TYPE;
    if (!text)
        text = "";
    int converted = 0;
    switch (type) {
    case BTK_PROP_BYTE: {
        signed char v = 0;
        converted = btk_sscanf(text, "%hhi", &v);
        value.number = v;
        break;
    }
    case BTK_PROP_SHORT: {
        short v = 0;
        converted = btk_sscanf(text, "%hi", &v);
        value.number = v;
        break;
    }
    case BTK_PROP_INT: {
        int v = 0;
        converted = btk_sscanf(text, "%d", &v);
        value.number = v;
        break;
    }
    case BTK_PROP_LONG:
    case BTK_PROP_UINT64: {
        long long v = 0;
        converted = btk_sscanf(text, "%lld", &v);
        value.number = v;
        break;
    }
    case BTK_PROP_DOUBLE: {
        double v = 0;
        converted = btk_sscanf(text, "%lf", &v);
        // A number beyond the range of a double reads as infinite, which the
        // text form has no way to give back: it is refused like any text
        // that is no number.
        if (converted == 1 && !std::isfinite(v))
            converted = 0;
        value.real = v;
        break;
    }
    case BTK_PROP_BOOL:
        // Eight words are accepted, in capitals or small letters. With another text converted
        // stays 0, value is left alone and the result is E_PARSE_BOOL.
        if (equals_upper(text, "Y") || equals_upper(text, "YES") || equals_upper(text, "T") ||
            equals_upper(text, "TRUE")) {
            value.boolean = true;
            converted = 1;
        } else if (equals_upper(text, "N") || equals_upper(text, "NO") || equals_upper(text, "F") ||
                   equals_upper(text, "FALSE")) {
            value.boolean = false;
            converted = 1;
        }
        break;
    case BTK_PROP_POINTER: {
        void* v = nullptr;
        converted = btk_sscanf(text, "%p", &v);
        value.pointer = v;
        break;
    }
    case BTK_PROP_CHAR: {
        char v = 0;
        // Unlike the number formats, this one skips no leading blanks, so a single space is a
        // proper value.
        converted = btk_sscanf(text, "%c", &v);
        value.character = v;
        break;
    }
    case BTK_PROP_STRING:
        value.text = new (std::nothrow) btkString(text);
        return value.text ? E_OK : E_NO_MEMORY;
    }
    return converted == 1 ? E_OK : row->parse_error;
}

// ---- operations --------------------------------------------------------------

bool btkPropertyMap::check_name(const char* name, int32_t* error)
{
    if (!name || !*name) {
        *error = E_INVALID_ARG;
        return false;
    }
    if (!IsValidName(name)) {
        *error = E_UNSUPPORTED;
        return false;
    }
    return true;
}

// The map returned is borrowed: the field holds the reference. An existing map comes back with
// E_ALREADY_EXISTS in the cell, so a result that is not null does not mean the cell is 0, and the
// cell has to be reset before it is passed on to another call.
btkPropertyMap* btkPropertyMap::GetOrCreateMap(const char* name, int32_t* error)
{
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell)
        return nullptr;
    PropField* field = GetOrCreate(name, BTK_PROP_MAP, cell);
    if (!field)
        return nullptr;
    auto* map_field = static_cast<MapPropField*>(field);
    if (*cell == E_ALREADY_EXISTS) {
        if (map_field->map)
            return map_field->map;
        *cell = E_TYPE_MISMATCH;
        return nullptr;
    }
    int32_t made = 0;
    btkPropertyMap* nested = CreateMap(name, &made);
    if (!nested) {
        // The field was made a moment ago and would otherwise stay behind as a map field without a
        // map.
        Remove(name);
        *cell = made ? made : E_NO_MEMORY;
        return nullptr;
    }
    // This reference belongs to the field, and FreeValue gives it back.
    nested->AddRef();
    map_field->value.map = nested;
    map_field->map = nested;
    return nested;
}

btkPropertyMap* btkPropertyMap::GetMap(const char* name, int32_t* error)
{
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell)
        return nullptr;
    PropField* field = Find(name, BTK_PROP_MAP, cell);
    if (!field)
        return nullptr;
    auto* map_field = static_cast<MapPropField*>(field);
    // A map field may hold a properties object stored by SetProperties, which does not fill map.
    // Such a field has the right type but no property map to hand out.
    if (!map_field->map)
        *cell = E_TYPE_MISMATCH;
    return map_field->map;
}

int32_t btkPropertyMap::SetProperties(const char* name, btkProperties* properties)
{
    int32_t error = 0;
    PropField* field = NewField(name, BTK_PROP_MAP, &error);
    if (!field)
        return error;
    if (properties)
        properties->AddRef();
    // Only the general pointer is filled. GetMap, ToText and Matches look at map, so they do not
    // see into an object stored this way.
    field->value.map = properties;
    return E_OK;
}

int32_t btkPropertyMap::SetMap(const char* name, btkPropertyMap* map)
{
    int32_t error = 0;
    PropField* field = NewField(name, BTK_PROP_MAP, &error);
    if (!field)
        return error;
    if (map)
        map->AddRef();
    field->value.map = map;
    // Both pointers name the same object, with the single reference taken above. The typed one
    // lets the other methods use it as a property map without a cast.
    static_cast<MapPropField*>(field)->map = map;
    return E_OK;
}

int32_t btkPropertyMap::QueryReserved(int32_t* error)
{
    if (error)
        *error = 0;
    return 0;
}

btkPropertyMap::Iter* btkPropertyMap::NewIterator()
{
    return new (std::nothrow) Iter(*this);
}

bool btkPropertyMap::IsValidName(const char*)
{
    return true;
}

int32_t btkPropertyMap::GetType(const char* name, int32_t* type)
{
    if (!name || !*name || !type)
        return E_INVALID_ARG;
    if (!IsValidName(name))
        return E_UNSUPPORTED;
    MapPropField** field = m_fields.Find(name);
    if (!field)
        return E_NOT_FOUND;
    *type = (*field)->type;
    return E_OK;
}

int32_t btkPropertyMap::Count()
{
    return m_fields.Count();
}

int32_t btkPropertyMap::GetText(const char* name, btkString& text)
{
    if (!name || !*name)
        return E_INVALID_ARG;
    if (!IsValidName(name))
        return E_UNSUPPORTED;
    MapPropField** field = m_fields.Find(name);
    if (!field)
        return E_NOT_FOUND;
    return ValueToText(**field, text);
}

// An existing field keeps its type and the text must suit it; a missing one is made with the
// default text type. An int field holding 5 that is given "x" answers E_PARSE_INT and still holds
// 5.
int32_t btkPropertyMap::SetFromText(const char* name, const char* text)
{
    int32_t error = 0;
    if (!check_name(name, &error))
        return error;
    PropField* field = Lookup(name, &error);
    bool made = false;
    if (!field) {
        const int32_t type = DefaultTextType();
        // Tested before the field is made, so this refusal leaves nothing to undo.
        if (type == BTK_PROP_MAP)
            return E_WRONG_TYPE;
        // Lookup has left E_NOT_FOUND here, and NewField does nothing while the cell is not 0.
        error = 0;
        field = NewField(name, type, &error);
        if (!field)
            return error;
        made = true;
    }
    if (field->type == BTK_PROP_MAP)
        return E_WRONG_TYPE;
    // Parsed into a value apart from the field, so that a text that does not convert cannot damage
    // the old value.
    PropField::Value value{ 0 };
    const int32_t parsed = ParseValue(field->type, text, value);
    if (parsed != E_OK) {
        // A field made for this call goes again; one that was there before stays untouched.
        if (made)
            Remove(name);
        return parsed;
    }
    // Releases the old string, if there is one, now that the new value is certain.
    FreeValue(*field);
    field->value = value;
    return E_OK;
}

namespace {

// Whether the tagged text of a field with this name can be read back: the
// name is not empty, does not look like a closing tag and holds neither
// tag mark. The reader's code for such a text otherwise.
int32_t readable_name(const char* name, char open, char close)
{
    if (name == nullptr || name[0] == 0 || name[0] == '/' || std::strchr(name, open) != nullptr ||
        std::strchr(name, close) != nullptr)
        return E_PARSE_ERROR;
    return E_OK;
}

// The same for a value's text: a value runs to the next open mark, and a
// character that is either mark is refused when read.
int32_t readable_value(int32_t type, const btkString& value, char open, char close)
{
    const char* text = value.Text() != nullptr ? value.Text() : "";
    // Tested first so that a character equal to the open mark gets the character's own code and
    // not the general one below.
    if (type == BTK_PROP_CHAR && (text[0] == open || text[0] == close))
        return E_PARSE_CHAR;
    // The close mark is allowed in other values, because the reader looks for nothing but the open
    // mark there.
    if (std::strchr(text, open) != nullptr)
        return E_PARSE_ERROR;
    return E_OK;
}

}  // namespace

// Appends to text, which is what lets nested maps write into the same string. With ( and ) as
// marks, an int field n of 5 becomes (n:i)5(/n). After an error text still holds what was written
// up to then.
int32_t btkPropertyMap::ToText(btkString& text, char open, char close)
{
    if (text.IsNull())
        text = btkString::MakeEmpty();
    for (int32_t i = 0; i < m_fields.Count(); i++) {
        MapPropField* field = m_fields.ValueAt(i);
        // Text that could not be read back is never written as if it could.
        const int32_t named = readable_name(field->name.Text(), open, close);
        if (named != E_OK)
            return named;
        const char letter = TypeLetter(field->type);
        text.AppendChar(open).AppendString(field->name).AppendChar(':').AppendChar(letter).AppendChar(close);
        if (field->type == BTK_PROP_MAP) {
            // A field without a property map writes its two tags with nothing between them.
            if (field->map) {
                const int32_t rc = field->map->ToText(text, open, close);
                if (rc != E_OK)
                    return rc;
            }
        } else {
            btkString value;
            int32_t rc = ValueToText(*field, value);
            if (rc == E_OK)
                rc = readable_value(field->type, value, open, close);
            if (rc != E_OK)
                return rc;
            text.AppendString(value);
        }
        text.AppendChar(open).AppendChar('/').AppendString(field->name).AppendChar(close);
    }
    return E_OK;
}

namespace {

// One complete element of the tagged text.
struct Element {
    // A copy of its own, whereas value points into the scanned text, is not terminated and must be
    // used with value_length while that text lives.
    btkString name;
    char letter;
    const char* value;
    int32_t value_length;
};

// Finds the next element from *pos: E_OK with *found, E_OK without it at the
// end of the text, or E_PARSE_ERROR.
int32_t next_element(const char* text, int32_t length, int32_t* pos, char open, char close, Element* out,
                     bool* found)
{
    *found = false;
    int32_t at = *pos;
    // Whatever stands before the next open mark is passed over, so elements may be separated by
    // line breaks.
    while (at < length && text[at] != open)
        at++;
    if (at >= length) {
        *pos = length;
        return E_OK;
    }
    struct Open {
        int32_t name_start;
        int32_t name_length;
        char letter;
        int32_t value_start;
    };
    // The tags still open, innermost last. The scan of an outer element passes through the tags
    // inside it, so this size also limits how deep read_elements can recurse.
    Open stack[BTK_PROP_MAX_DEPTH];
    int32_t depth = 0;
    for (;;) {
        // at is on an open character.
        const int32_t tag_start = at + 1;
        int32_t tag_end = tag_start;
        while (tag_end < length && text[tag_end] != close)
            tag_end++;
        if (tag_end >= length)
            return E_PARSE_ERROR;
        const int32_t tag_length = tag_end - tag_start;
        if (tag_length >= 1 && text[tag_start] == '/') {
            if (depth == 0)
                return E_PARSE_ERROR;
            // A closing tag must repeat the name of the innermost open tag. The reference stays
            // good after depth drops, because nothing is pushed before the element is handed out.
            const Open& top = stack[depth - 1];
            if (tag_length - 1 != top.name_length ||
                std::memcmp(text + tag_start + 1, text + top.name_start, size_t(top.name_length)) != 0)
                return E_PARSE_ERROR;
            depth--;
            if (depth == 0) {
                btkString name;
                name = btkString::MakeEmpty();
                name.SetLength(top.name_length);
                std::memcpy(const_cast<char*>(name.Text()), text + top.name_start, size_t(top.name_length));
                out->name = name;
                out->letter = top.letter;
                out->value = text + top.value_start;
                // at is on the open mark of the closing tag, just past the value. In (n:i)5(/n)
                // the value starts at 5 and at is 6, so the length is 1, and the next scan starts
                // at 10.
                out->value_length = at - top.value_start;
                at = tag_end + 1;
                while (at < length && is_blank_or_break(text[at]))
                    at++;
                *pos = at;
                *found = true;
                return E_OK;
            }
        } else {
            // The colon is expected at a fixed place, just before the type letter, so a name may
            // contain colons: the tag a:b:i is the name a:b with the letter i. An empty name
            // passes here and is refused by read_elements.
            if (tag_length < 2 || text[tag_end - 2] != ':' || depth >= BTK_PROP_MAX_DEPTH)
                return E_PARSE_ERROR;
            stack[depth++] = Open{ tag_start, tag_length - 2, text[tag_end - 1], tag_end + 1 };
        }
        at = tag_end + 1;
        while (at < length && text[at] != open)
            at++;
        // Text that ends while a tag is still open is malformed; ending is allowed only between
        // elements.
        if (at >= length)
            return E_PARSE_ERROR;
    }
}

}  // namespace

// Adds fields as it goes and leaves them in place when it fails; FromText does the clearing. When
// a name occurs twice the later element replaces the earlier one.
int32_t btkPropertyMap::read_elements(const char* text, int32_t length, char open, char close)
{
    int32_t pos = 0;
    for (;;) {
        Element element;
        bool found = false;
        int32_t rc = next_element(text, length, &pos, open, close, &element, &found);
        if (rc != E_OK)
            return rc;
        if (!found)
            return E_OK;
        const int32_t type = LetterType(element.letter);
        if (type == INT32_MIN || element.name.Length() == 0)
            return E_PARSE_ERROR;
        int32_t error = 0;
        PropField* field = NewField(element.name.Text(), type, &error);
        if (!field)
            return error ? error : E_NO_MEMORY;
        if (type == BTK_PROP_MAP) {
            btkPropertyMap* nested = CreateMap(element.name.Text(), &error);
            if (!nested)
                return error ? error : E_NO_MEMORY;
            nested->AddRef();
            // The nested map is attached before its elements are read, so clearing the outer map
            // frees it too when the reading fails half way.
            field->value.map = nested;
            static_cast<MapPropField*>(field)->map = nested;
            rc = nested->read_elements(element.value, element.value_length, open, close);
            if (rc != E_OK)
                return rc;
        } else {
            btkString value;
            value = btkString::MakeEmpty();
            if (element.value_length > 0) {
                value.SetLength(element.value_length);
                std::memcpy(const_cast<char*>(value.Text()), element.value, size_t(element.value_length));
            }
            // Written straight into the field, which is allowed because a field just made owns no
            // value yet.
            rc = ParseValue(type, value.Text(), field->value);
            if (rc != E_OK)
                return rc;
            // A character that is one of the tag marks could never be
            // printed back between tags: the text is malformed.
            if (type == BTK_PROP_CHAR && (field->value.character == open || field->value.character == close))
                return E_PARSE_CHAR;
        }
    }
}

// Replaces the contents: on failure the map is empty, with neither the old fields nor some of the
// new ones. As the old fields go first, text must not point into one of them.
int32_t btkPropertyMap::FromText(const char* text, char open, char close)
{
    Clear();
    if (!text)
        return E_OK;
    const size_t length = std::strlen(text);
    // Positions in the text are kept as int32_t, so a longer text is refused before its length is
    // narrowed.
    if (length > size_t(INT32_MAX))
        return E_PARSE_ERROR;
    const int32_t rc = read_elements(text, int32_t(length), open, close);
    if (rc != E_OK)
        Clear();
    return rc;
}

void btkPropertyMap::Clear()
{
    // RemoveAll destroys the fields; the map's own Clear would merely forget the pointers to them.
    m_fields.RemoveAll();
}

// A field found with the wanted type comes back with E_ALREADY_EXISTS, a new one with the cell
// still 0. That is how callers tell the two apart.
btkProperties::PropField* btkPropertyMap::GetOrCreate(const char* name, int32_t type, int32_t* error)
{
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell)
        return nullptr;
    if (!check_name(name, cell))
        return nullptr;
    MapPropField** found = m_fields.Find(name);
    if (found) {
        *cell = (*found)->type == type ? E_ALREADY_EXISTS : E_TYPE_MISMATCH;
        return *found;
    }
    return NewField(name, type, cell);
}

// Tells a missing field, E_NOT_FOUND, from one of another type, E_TYPE_MISMATCH. The result
// belongs to the map and lasts until the field is removed or replaced.
btkProperties::PropField* btkPropertyMap::Find(const char* name, int32_t type, int32_t* error)
{
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell)
        return nullptr;
    if (!check_name(name, cell))
        return nullptr;
    MapPropField** found = m_fields.Find(name);
    if (!found) {
        *cell = E_NOT_FOUND;
        return nullptr;
    }
    if ((*found)->type != type) {
        *cell = E_TYPE_MISMATCH;
        return nullptr;
    }
    return *found;
}

btkPropertyMap* btkPropertyMap::CreateMap(const char*, int32_t* error)
{
    auto* map = new (std::nothrow) btkPropertyMap;
    if (!map && error)
        *error = E_NO_MEMORY;
    return map;
}

// Replaces a field of the same name whatever its type. The result is owned by the map.
btkProperties::PropField* btkPropertyMap::NewField(const char* name, int32_t type, int32_t* error)
{
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell)
        return nullptr;
    MapPropField* field = new_field(name, type);
    if (!field || !m_fields.Put(field)) {
        // Put refused the field, so it still belongs here and has to be destroyed.
        if (field)
            destroy_field(field);
        *cell = E_NO_MEMORY;
        return nullptr;
    }
    return field;
}

// Finds a field of whatever type, which is what SetFromText needs to learn the type it must parse
// for.
btkProperties::PropField* btkPropertyMap::Lookup(const char* name, int32_t* error)
{
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell)
        return nullptr;
    MapPropField** found = name ? m_fields.Find(name) : nullptr;
    if (!found) {
        *cell = E_NOT_FOUND;
        return nullptr;
    }
    return *found;
}

int32_t btkPropertyMap::Remove(const char* name)
{
    return name && m_fields.RemoveField(name) ? E_OK : E_NOT_FOUND;
}

// Copies strings and nested maps, so the two maps can change apart from each other. The result is
// null when memory runs out for a map or a field.
btkPropertyMap* btkPropertyMap::Clone() const
{
    auto* copy = new (std::nothrow) btkPropertyMap;
    if (!copy)
        return nullptr;
    for (int32_t i = 0; i < m_fields.Count(); i++) {
        const MapPropField* field = m_fields.ValueAt(i);
        MapPropField* target = new_field(field->name.Text(), field->type);
        // Each field enters the copy before its value is filled in, so deleting the copy is enough
        // to free everything made so far.
        if (!target || !copy->m_fields.Put(target)) {
            if (target)
                destroy_field(target);
            delete copy;
            return nullptr;
        }
        target->flags = field->flags;
        if (field->type == BTK_PROP_STRING) {
            if (field->value.text)
                target->value.text = new (std::nothrow) btkString(*field->value.text);
            if (!target->value.text)
                target->type = BTK_PROP_POINTER;
        } else if (field->type == BTK_PROP_MAP) {
            btkProperties* nested = field->value.map ? field->value.map->CopyProperties() : nullptr;
            auto* nested_map = dynamic_cast<btkPropertyMap*>(nested);
            // What cannot be had as a property map turns into a pointer field holding null, so the
            // copy has no map field without a map.
            if (!nested_map) {
                if (nested)
                    nested->Release();
                target->type = BTK_PROP_POINTER;
                target->value.pointer = nullptr;
            } else {
                nested_map->AddRef();
                target->value.map = nested_map;
                target->map = nested_map;
            }
        } else {
            // Plain values, pointers included: a pointer field of the copy refers to the same
            // object as the original.
            target->value = field->value;
        }
    }
    return copy;
}

// Only the pattern's fields are walked; further fields of this map do not matter. A nested map in
// the pattern must be present here and match in turn, while a plain field that this map lacks does
// not count against it.
bool btkPropertyMap::Matches(btkPropertyMap& pattern)
{
    for (int32_t i = 0; i < pattern.m_fields.Count(); i++) {
        MapPropField* want = pattern.m_fields.ValueAt(i);
        MapPropField** have = m_fields.Find(want->name.Text());
        if (want->type == BTK_PROP_MAP) {
            if (!have || (*have)->type != BTK_PROP_MAP || !(*have)->map || !want->map)
                return false;
            if (!(*have)->map->Matches(*want->map))
                return false;
            continue;
        }
        if (!have)
            continue;
        btkString have_text;
        btkString want_text;
        // Plain values are compared as text, so their types may differ: an int 5 and a string "5"
        // give the same text. A map standing against a plain pattern field has no text and fails
        // here.
        if (ValueToText(**have, have_text) != E_OK || ValueToText(*want, want_text) != E_OK)
            return false;
        if (!have_text.Matches(want_text.Text()))
            return false;
    }
    return true;
}

// Applies the pattern to each nested map, not to this map's own fields, and gathers copies of the
// matching ones under their names. Null with the cell still 0 means that nothing matched. With a
// and b holding n as 5 and 7, the pattern n of 5 selects a alone; a nested map without n would be
// selected too.
btkPropertyMap* btkPropertyMap::Select(btkPropertyMap* pattern, int32_t* error)
{
    int32_t local = 0;
    int32_t* cell = error ? error : &local;
    if (*cell)
        return nullptr;
    if (!pattern) {
        *cell = E_INVALID_ARG;
        return nullptr;
    }
    btkPropertyMap* result = nullptr;
    for (int32_t i = 0; i < m_fields.Count(); i++) {
        MapPropField* field = m_fields.ValueAt(i);
        if (field->type != BTK_PROP_MAP || !field->map || !field->map->Matches(*pattern))
            continue;
        // Made at the first match, so that no match costs no map.
        if (!result) {
            result = new (std::nothrow) btkPropertyMap;
            if (!result) {
                *cell = E_NO_MEMORY;
                return nullptr;
            }
        }
        btkPropertyMap* copy = field->map->Clone();
        const int32_t rc = copy ? result->SetMap(field->name.Text(), copy) : E_NO_MEMORY;
        if (rc != E_OK) {
            // SetMap fails before it takes a reference, so the copy still belongs to this call.
            if (copy)
                delete copy;
            delete result;
            *cell = rc;
            return nullptr;
        }
    }
    return result;
}

int32_t btkPropertyMap::SaveToFile(const char* path)
{
    if (!path)
        return E_INVALID_ARG;
    btkString text;
    // The text is complete before the file is opened, so a map that cannot be written does not
    // touch an existing file.
    int32_t rc = ToText(text, BTK_PROP_FILE_OPEN, BTK_PROP_FILE_CLOSE);
    if (rc != E_OK)
        return rc;
    btkFileStream file;
    if (!file.OpenWrite(path, btkAsciiSerializer::Instance()))
        return E_OPEN_FAILED;
    file.Write(text.Text(), text.Length());
    file.Flush();
    // The state is read before closing; a failed Close then counts as well, without hiding an
    // earlier error.
    rc = file.StateOf() == 0 ? E_OK : E_IO_FAILURE;
    if (!file.Close() && rc == E_OK)
        rc = E_IO_FAILURE;
    return rc;
}

int32_t btkPropertyMap::LoadFromFile(const char* path)
{
    // Comes before the checks, so the map is empty after a null path or a file that does not open.
    Clear();
    if (!path)
        return E_INVALID_ARG;
    btkFileStream file;
    if (!file.OpenRead(path, btkAsciiSerializer::Instance()))
        return E_OPEN_FAILED;
    btkString text = btkString::MakeEmpty();
    char chunk[4096];
    for (;;) {
        // Nothing read may mean the end or a failure; the stream's state, tested after the loop,
        // tells which.
        const int n = file.Read(chunk, int(sizeof chunk));
        if (n <= 0)
            break;
        // The old length is where this chunk goes; it has to be taken before SetLength makes room.
        const int old = text.Length();
        text.SetLength(old + n);
        std::memcpy(const_cast<char*>(text.Text()) + old, chunk, size_t(n));
    }
    // Only the bad bit counts here, where SaveToFile insists on a state of 0. A failed read stops
    // before parsing, so the part already read is not taken for the whole file.
    const bool failed = (file.StateOf() & BTK_STREAM_BAD) != 0;
    file.Close();
    if (failed)
        return E_IO_FAILURE;
    return FromText(text.Text(), BTK_PROP_FILE_OPEN, BTK_PROP_FILE_CLOSE);
}
