// Property maps: sorted maps from names to typed values (integers of several
// widths, doubles, bools, characters, strings, pointers, nested maps) that
// convert values to and from text, write a whole map as tagged text and read
// it back, select nested maps by pattern, copy deeply and save to files.
// Names compare byte-wise. A map owns its fields and holds one reference on
// each nested map. No locks: one map belongs to one thread at a time.
#pragma once

#include <cstdint>

#include "zarevud/baselib/btkcontainer.h"
#include "zarevud/baselib/btkobject.h"
#include "zarevud/baselib/btkstring.h"

// Property types and their letters in the tagged text form.
enum : int32_t {
    BTK_PROP_BYTE = 0,      // 'B'
    BTK_PROP_SHORT = 2,     // 'S'
    BTK_PROP_INT = 14,      // 'i'
    BTK_PROP_LONG = 16,     // 'l', 64-bit
    BTK_PROP_DOUBLE = 19,   // 'f'
    BTK_PROP_BOOL = 21,     // 'b'
    BTK_PROP_POINTER = 22,  // 'p'
    BTK_PROP_UINT64 = 23,   // 'u'
    BTK_PROP_CHAR = 26,     // 'c'
    BTK_PROP_STRING = 31,   // 's'
    BTK_PROP_MAP = -2,      // 'g'
};

// The open and close characters of saved files.
constexpr char BTK_PROP_FILE_OPEN = 0x05;
constexpr char BTK_PROP_FILE_CLOSE = 0x06;
// Nesting deeper than this is refused by FromText.
constexpr int32_t BTK_PROP_MAX_DEPTH = 64;

class btkPropertyMap;

// The typed-property interface.
class btkProperties : public btkObject {
public:
    // Answers a deep copy, like btkObject::Clone.
    virtual btkProperties* CopyProperties() const = 0;

    // One named, typed value. Strings and nested maps belong to the field.
    struct PropField {
        btkString name;
        int32_t type = BTK_PROP_STRING;
        int32_t flags = 0;
        union Value {
            int64_t number;          // byte, short, int, long, unsigned 64-bit
            double real;
            bool boolean;
            char character;
            void* pointer;
            btkString* text;         // owned; null while unset
            btkProperties* map;      // one reference held; null while unset
        } value{ 0 };
    };
};

// Walks a map's fields in name order.
class btkPropIter {
public:
    virtual void Reset() = 0;
    virtual bool AtEnd() const = 0;
    virtual void Next() = 0;
    virtual btkProperties::PropField* Field() const = 0;
    virtual const char* Name() const = 0;
    virtual void RemoveCurrent() = 0;
    virtual ~btkPropIter() = default;
};

class btkPropertyMap : public btkProperties {
public:
    struct MapPropField : PropField {
        btkPropertyMap* map = nullptr;  // the nested value as a property map, or null
    };

    // The fields by name (the key is the field's own name text).
    class PropMap : public btkMap<const char*, MapPropField*> {
    public:
        PropMap() : btkMap<const char*, MapPropField*>(btkKeyCompare_Text) {}
        ~PropMap() override;
        PropMap(const PropMap&) = delete;
        PropMap& operator=(const PropMap&) = delete;
        // Destroys every field.
        void RemoveAll();
        // Destroys the field stored under name; false when none.
        bool RemoveField(const char* name);
        // Stores field, destroying any field of the same name.
        bool Put(MapPropField* field);
    };

    class Iter : public btkPropIter {
    public:
        explicit Iter(btkPropertyMap& map) : m_map(&map.m_fields) {}
        void Reset() override
        {
            m_index = 0;
            m_removed = false;
        }
        bool AtEnd() const override { return m_index >= m_map->Count(); }
        void Next() override
        {
            if (!m_removed)
                m_index++;
            m_removed = false;
        }
        PropField* Field() const override { return AtEnd() ? nullptr : m_map->ValueAt(m_index); }
        const char* Name() const override { return AtEnd() ? nullptr : m_map->KeyAt(m_index); }
        // Next then stays on the field that moved into the removed place.
        void RemoveCurrent() override;

    private:
        PropMap* m_map;
        int32_t m_index = 0;
        bool m_removed = false;  // the current field went; Next stays
    };

    btkPropertyMap() = default;
    ~btkPropertyMap() override = default;
    btkPropertyMap(const btkPropertyMap&) = delete;
    btkPropertyMap& operator=(const btkPropertyMap&) = delete;

    btkProperties* CopyProperties() const override { return Clone(); }

    // Error cells are int32 the caller sets to 0; while one is non-zero the
    // operations taking it do nothing and answer null.
    // The nested map under name, made when missing (E_ALREADY_EXISTS when it
    // was there). Borrowed: the map keeps its reference.
    virtual btkPropertyMap* GetOrCreateMap(const char* name, int32_t* error);
    // The nested property map under name, borrowed; null with E_NOT_FOUND or
    // E_TYPE_MISMATCH.
    virtual btkPropertyMap* GetMap(const char* name, int32_t* error);
    // A map field holding properties with a reference added; GetMap does not
    // see it.
    virtual int32_t SetProperties(const char* name, btkProperties* properties);
    // Reserved query: answers 0 and sets the cell to 0.
    virtual int32_t QueryReserved(int32_t* error);
    // A new iterator the caller deletes.
    virtual Iter* NewIterator();
    virtual bool IsValidName(const char* name);
    virtual int32_t GetType(const char* name, int32_t* type);
    virtual int32_t Count();
    // The value as text (E_WRONG_TYPE for a map).
    virtual int32_t GetText(const char* name, btkString& text);
    // Parses text into the field (made with DefaultTextType when missing); a
    // failed parse keeps an existing value and removes a new field.
    virtual int32_t SetFromText(const char* name, const char* text);
    // The tagged text form: open, name, ':', letter, close, value, open, '/',
    // name, close; fields in name order. A field whose text could not be
    // read back (an empty name, one beginning with '/' or holding a tag
    // mark, a value holding the open mark, a character that is a mark) is
    // refused with the code the reader would give (E_PARSE_ERROR,
    // E_PARSE_CHAR); the text then holds the fields before it.
    virtual int32_t ToText(btkString& text, char open, char close);
    // Empties the map and reads the tagged text form; any failure leaves it
    // empty.
    virtual int32_t FromText(const char* text, char open, char close);
    virtual void Clear();
    virtual PropField* GetOrCreate(const char* name, int32_t type, int32_t* error);
    virtual PropField* Find(const char* name, int32_t type, int32_t* error);
    // A new empty nested map for name (here a btkPropertyMap), count 0.
    virtual btkPropertyMap* CreateMap(const char* name, int32_t* error);
    // A new field without a value, replacing any field of the name.
    virtual PropField* NewField(const char* name, int32_t type, int32_t* error);
    virtual PropField* Lookup(const char* name, int32_t* error);
    virtual int32_t Remove(const char* name);
    // A deep copy with count 0 (also btkObject's copy).
    btkPropertyMap* Clone() const override;
    virtual int32_t DefaultTextType() { return BTK_PROP_STRING; }
    // Like SetProperties; GetMap sees the map.
    virtual int32_t SetMap(const char* name, btkPropertyMap* map);
    // Deep copies of the nested maps that match pattern, under their names;
    // null when none matched or on an error (in the cell).
    virtual btkPropertyMap* Select(btkPropertyMap* pattern, int32_t* error);
    // The tagged text with 0x05 and 0x06 written to / read from a file: E_OK,
    // E_OPEN_FAILED, E_IO_FAILURE or the parse error (saving writes no file
    // for a map whose text could not be read back). A failed load leaves
    // the map empty.
    virtual int32_t SaveToFile(const char* path);
    virtual int32_t LoadFromFile(const char* path);

    // Whether every field of pattern is met by this map (nested maps
    // recursively, other values as wildcard patterns of the value text).
    bool Matches(btkPropertyMap& pattern);

    // Helpers shared with derived classes.
    // The letter of type, or 0 for an unknown type.
    static char TypeLetter(int32_t type);
    // The type of letter, or INT32_MIN.
    static int32_t LetterType(char letter);
    // The value of a non-map field as text: E_OK, E_WRONG_TYPE, E_IO_FAILURE.
    static int32_t ValueToText(const PropField& field, btkString& text);
    // Parses text as type into value (strings are made new): E_OK or the
    // type's parse code.
    static int32_t ParseValue(int32_t type, const char* text, PropField::Value& value);
    // Frees a field's owned value and resets it.
    static void FreeValue(PropField& field);

protected:
    PropMap m_fields;

private:
    bool check_name(const char* name, int32_t* error);
    int32_t read_elements(const char* text, int32_t length, char open, char close);
};

// RAII reference on a counted object (adds a reference when adopting).
template <class T>
class btkRef {
public:
    btkRef() = default;
    explicit btkRef(T* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    btkRef(const btkRef&) = delete;
    btkRef& operator=(const btkRef&) = delete;
    ~btkRef() { Reset(); }
    void Reset()
    {
        if (m_object)
            m_object->Release();
        m_object = nullptr;
    }
    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object = nullptr;
};
