// The objects of a storage client library as this layer drives them. A
// library hands out objects whose first member points to a method table of
// its own; every table starts with its size and grows only by appending, and
// the layer calls a slot only when the table is long enough to hold it and
// the slot is filled (a missing slot answers like a refusing service). Texts
// are UTF-16. What a library returns stays the library's until it is handed
// back through the slot named for it; what the layer passes in stays the
// layer's and is only read during the call.
#pragma once

#include <cstddef>
#include <cstdint>

struct dka;

struct ZstManager;
struct ZstConnection;
struct ZstSession;
struct ZstServiceTxn;
struct ZstBundle;
struct ZstChapter;
struct ZstChapterWriter;
struct ZstContent;
struct ZstZcbReader;

// Options of a new transaction: key and value ("" when the option had no '.').
struct ZstOption {
    const char16_t* key;
    const char16_t* value;
};

// A service address of one file: the pair {file name, ""} and four texts.
struct ZstAddress {
    const char16_t* file_name;
    const char16_t* file_name_extra; // always ""
    const char16_t* name; // the full name without "storageservice:"
    const char16_t* blank; // always ""
    const char16_t* scheme; // "file", "http", "ftp", "mailto", "bnfs", "zqws" or "zqpub"
    const char16_t* extra; // a workspace path, else ""
};

// One row of a subscription table.
struct ZstSubscription {
    const ZstAddress* address;
    int32_t mode;
};

// Names and values in the order the service keeps them.
struct ZstPropertyMap {
    int32_t count;
    const char16_t* const* names;
    const char16_t* const* values;
};

// A list of texts: chapter names, or the entries of a commit or rollback.
struct ZstTextList {
    int32_t count;
    const char16_t* const* texts;
};

struct ZstManagerMethods {
    int32_t size;
    ZstConnection* (*connect)(ZstManager* manager, const char16_t* application, const char16_t* client_id);
};
struct ZstManager {
    const ZstManagerMethods* methods;
};

struct ZstConnectionMethods {
    int32_t size;
    ZstSession* (*open_session)(ZstConnection* connection, const char16_t* name);
    // Closes the session; the session object stays until destroyed.
    int32_t (*close_session)(ZstConnection* connection, ZstSession* session);
};
struct ZstConnection {
    const ZstConnectionMethods* methods;
};

struct ZstSessionMethods {
    int32_t size;
    ZstServiceTxn* (*create_transaction)(ZstSession* session, int32_t kind, const ZstOption* options,
                                         int32_t option_count);
    // A result list (null when the service gives none), destroyed with free_texts.
    ZstTextList* (*subscribe)(ZstSession* session, const ZstSubscription* table, int32_t count);
    // The service's success flag.
    int32_t (*unsubscribe)(ZstSession* session, const ZstAddress* const* addresses, int32_t count);
    void (*free_texts)(ZstSession* session, ZstTextList* list);
    void (*destroy)(ZstSession* session);
};
struct ZstSession {
    const ZstSessionMethods* methods;
};

struct ZstServiceTxnMethods {
    int32_t size;
    // Ends the service transaction (a top-level one still open is rolled back).
    void (*destroy)(ZstServiceTxn* txn);
    int32_t (*register_names)(ZstServiceTxn* txn, const char16_t* const* names, int32_t count);
    // Fills out with at most capacity bundles and answers how many the
    // service found (-1 on failure).
    int32_t (*get_bundles)(ZstServiceTxn* txn, const ZstAddress* const* addresses, int32_t count, ZstBundle** out,
                           int32_t capacity);
    ZstServiceTxn* (*open_nested)(ZstServiceTxn* txn, int32_t kind, const ZstOption* options, int32_t option_count);
    // The answer for key, kept by the transaction until its next call; null when none.
    const char16_t* (*test)(ZstServiceTxn* txn, const char16_t* key);
    // Result lists (null when none), destroyed with free_texts.
    ZstTextList* (*commit)(ZstServiceTxn* txn);
    ZstTextList* (*rollback)(ZstServiceTxn* txn);
    void (*free_texts)(ZstServiceTxn* txn, ZstTextList* list);
};
struct ZstServiceTxn {
    const ZstServiceTxnMethods* methods;
};

struct ZstBundleMethods {
    int32_t size;
    void (*release)(ZstBundle* bundle);
    int32_t (*add_group)(ZstBundle* bundle, ZstServiceTxn* txn, const char16_t* group, const ZstPropertyMap* properties);
    uint8_t (*delete_chapter_in_group)(ZstBundle* bundle, ZstServiceTxn* txn, const char16_t* group,
                                       const char16_t* chapter);
    // A writer of a new chapter; a null group writes it outside any group.
    ZstChapterWriter* (*write_chapter)(ZstBundle* bundle, ZstServiceTxn* txn, const char16_t* group,
                                       const char16_t* chapter);
    // Fills out[i] with the chapter named names[i] (null when absent); the number found.
    int32_t (*get_named_chapters)(ZstBundle* bundle, ZstServiceTxn* txn, const char16_t* group,
                                  const char16_t* const* names, int32_t count, ZstChapter** out);
    // The chapter names of the group (null: every chapter outside groups), freed with free_texts.
    ZstTextList* (*list_chapters)(ZstBundle* bundle, ZstServiceTxn* txn, const char16_t* group);
    void (*free_texts)(ZstBundle* bundle, ZstTextList* list);
};
struct ZstBundle {
    const ZstBundleMethods* methods;
};

struct ZstChapterMethods {
    int32_t size;
    void (*release)(ZstChapter* chapter);
    ZstContent* (*content)(ZstChapter* chapter);
    // Maps freed with free_properties.
    ZstPropertyMap* (*properties_get)(ZstChapter* chapter, const char16_t* const* names, int32_t count);
    ZstPropertyMap* (*all_properties)(ZstChapter* chapter);
    void (*free_properties)(ZstChapter* chapter, ZstPropertyMap* map);
};
struct ZstChapter {
    const ZstChapterMethods* methods;
};

struct ZstContentMethods {
    int32_t size;
    void (*release)(ZstContent* content);
    // 1 when the bytes lie in shared memory; fill_dka then makes target
    // name them (0 on success).
    int32_t (*is_shared_memory)(ZstContent* content);
    int32_t (*fill_dka)(ZstContent* content, dka* target);
    // Otherwise the bytes lie in the file path names, from offset on.
    const char16_t* (*path)(ZstContent* content);
    int64_t (*offset)(ZstContent* content);
    int64_t (*length)(ZstContent* content);
};
struct ZstContent {
    const ZstContentMethods* methods;
};

struct ZstChapterWriterMethods {
    int32_t size;
    int32_t (*write)(ZstChapterWriter* writer, const void* bytes, int32_t count); // 0 on success
    int32_t (*set_toc_properties)(ZstChapterWriter* writer, const ZstPropertyMap* properties);
    int32_t (*finish)(ZstChapterWriter* writer); // 0 on success
    void (*release)(ZstChapterWriter* writer);
};
struct ZstChapterWriter {
    const ZstChapterWriterMethods* methods;
};

// An in-memory chapter bundle holding one chapter.
struct ZstZcbReaderMethods {
    int32_t size;
    int32_t (*read)(ZstZcbReader* reader, void* buffer, int32_t count); // bytes read
    int64_t (*length)(ZstZcbReader* reader);
};
struct ZstZcbReader {
    const ZstZcbReaderMethods* methods;
};

// The slot of a method table when the table is long enough to hold it.
template <class Table, class Slot>
Slot* zst_slot(const Table* methods, Slot* Table::*member)
{
    if (!methods)
        return nullptr;
    const size_t end = reinterpret_cast<const char*>(&(methods->*member)) - reinterpret_cast<const char*>(methods)
        + sizeof(Slot*);
    return methods->size >= 0 && end <= static_cast<size_t>(methods->size) ? methods->*member : nullptr;
}
