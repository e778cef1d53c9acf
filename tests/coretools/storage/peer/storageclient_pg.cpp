// A storage client library for the storage layer's tests: it keeps sessions,
// transactions, bundles, groups, chapters, properties, flags and
// subscriptions in a PostgreSQL database reached through libpq's defaults
// (PGHOST, PGUSER, PGDATABASE). A top-level transaction is a server
// transaction on a connection of its own; a nested one is a savepoint on
// its root's connection. Bookkeeping (sessions, transactions, options,
// names, subscriptions) goes through the connection's own autocommitting
// link, so the tests can read it whatever the transactions did.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "coretools/storage/zst_service.h"

namespace {

// Encodes a zero-terminated UTF-16 text as UTF-8, the form libpq gets its SQL parameters in; a
// null pointer gives an empty string.
std::string utf8(const char16_t* text)
{
    std::string out;
    for (; text && *text; text++) {
        uint32_t c = *text;
        // Two units count as one character only when a high surrogate is followed by a low one.
        // Reading text[1] stays inside the text, since at worst it is the terminator. Example:
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra increment skips
        // the second unit.
        if (c >= 0xD800 && c < 0xDC00 && text[1] >= 0xDC00 && text[1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            text++;
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: 0x20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The way back from utf8, for texts read from the database; null gives an empty string. The
// unsigned view of the bytes matters, because with a signed char the lead-byte comparisons would
// fail for everything above 0x7F.
std::u16string utf16(const char* text)
{
    std::u16string out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (s && *s) {
        uint32_t c = *s++;
        // The lead byte tells how many continuation bytes follow, and the mask on the next line
        // strips its length bits. 0xE2 announces 2 more and keeps 0x02.
        int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c &= more == 3 ? 0x07 : more == 2 ? 0x0F : more == 1 ? 0x1F : 0x7F;
        // Stops at the terminator too, so a sequence cut short at the end of the text doesn't read
        // past it.
        for (; more > 0 && *s; more--)
            c = (c << 6) | (*s++ & 0x3F);
        // Characters beyond 16 bits are split into a surrogate pair: 0x1F600 less 0x10000 is
        // 0xF600, whose upper ten bits 0x3D give D83D and lower ten bits 0x200 give DE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

// A statement with text parameters; a binary parameter when lengths are given.
PGresult* run(PGconn* link, const char* sql, std::vector<std::string> params = {}, int binary_index = -1)
{
    // These arrays only point into params, which is a by-value copy and so lives until the call
    // below has returned.
    std::vector<const char*> values;
    std::vector<int> lengths;
    std::vector<int> formats;
    for (size_t i = 0; i < params.size(); i++) {
        values.push_back(params[i].data());
        lengths.push_back(int(params[i].size()));
        // binary_index counts from zero while the placeholders count from one, so 3 means $4; the
        // default -1 matches no parameter. The server uses lengths only for a binary parameter,
        // which may therefore contain zero bytes; text parameters are read up to their terminator.
        formats.push_back(int(i) == binary_index ? 1 : 0);
    }
    // Passing no parameter types leaves them to the server to infer, which is why ids and
    // positions can be sent as decimal text to integer columns. PQexecParams takes a single
    // statement, so scripts of several statements go through PQexec instead.
    PGresult* result = PQexecParams(link, sql, int(params.size()), nullptr, values.data(), lengths.data(),
                                    formats.data(), 0);
    const ExecStatusType status = PQresultStatus(result);
    // A failure is only reported here. The result is still returned, and the caller has to test it
    // and clear it in every case.
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        std::fprintf(stderr, "storageclient_pg: %s: %s", sql, PQerrorMessage(link));
    return result;
}

// Consumes the result: the status is read before PQclear frees it, and the caller must not use the
// pointer afterwards.
bool ok(PGresult* result)
{
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Also consumes its result. The value is copied out first, because PQgetvalue points into memory
// that PQclear frees. No rows and a failed statement both give an empty string, which callers with
// a RETURNING id use as their sign of failure.
std::string first_value(PGresult* result)
{
    std::string value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    return value;
}

PGconn* open_link()
{
    // An empty connection string makes libpq take every setting from its environment variables and
    // defaults.
    PGconn* link = PQconnectdb("");
    if (PQstatus(link) != CONNECTION_OK) {
        std::fprintf(stderr, "storageclient_pg: %s", PQerrorMessage(link));
        // libpq hands out a connection object even when connecting failed, so it has to be
        // finished here as well.
        PQfinish(link);
        return nullptr;
    }
    // Without this, each CREATE TABLE IF NOT EXISTS on an existing table would print a notice to
    // stderr.
    PQclear(PQexec(link, "SET client_min_messages TO WARNING"));
    return link;
}

// Run on every connect, so each statement has to tolerate tables that already exist. grp is NOT
// NULL and an absent group is stored as '', since NULLs would escape both the UNIQUE constraint
// and the equality tests in the queries. Properties go with their chapter through the cascade, and
// the key of zs_subscriptions is what the ON CONFLICT clause in session_subscribe relies on.
const char* const SCHEMA =
    "CREATE TABLE IF NOT EXISTS zs_sessions(id serial PRIMARY KEY, client_id text, application text, name text,"
    " closed boolean NOT NULL DEFAULT false);"
    "CREATE TABLE IF NOT EXISTS zs_transactions(id serial PRIMARY KEY, session_id int, parent_id int, kind int,"
    " state text NOT NULL DEFAULT 'open');"
    "CREATE TABLE IF NOT EXISTS zs_options(transaction_id int, key text, value text);"
    "CREATE TABLE IF NOT EXISTS zs_names(id serial, transaction_id int, name text);"
    "CREATE TABLE IF NOT EXISTS zs_subscriptions(session_id int, address text, scheme text, mode int,"
    " PRIMARY KEY(session_id, address));"
    "CREATE TABLE IF NOT EXISTS zs_groups(bundle text, grp text, position int, name text, value text);"
    "CREATE TABLE IF NOT EXISTS zs_chapters(id serial PRIMARY KEY, bundle text NOT NULL, grp text NOT NULL,"
    " name text NOT NULL, content bytea, UNIQUE(bundle, grp, name));"
    "CREATE TABLE IF NOT EXISTS zs_properties(chapter_id int REFERENCES zs_chapters(id) ON DELETE CASCADE,"
    " position int, name text, value text);"
    "CREATE TABLE IF NOT EXISTS zs_flags(bundle text, flag text);";

// Texts handed out: the list and the storage its pointers point into.
struct TextList : ZstTextList {
    std::vector<std::u16string> storage;
    std::vector<const char16_t*> pointers;
    void add(std::u16string text) { storage.push_back(std::move(text)); }
    // Call once, after the last add. Pointers taken earlier could dangle, because a growing vector
    // moves its strings and short strings keep their characters inside the string object.
    TextList* seal()
    {
        for (auto& text : storage)
            pointers.push_back(text.c_str());
        count = int32_t(pointers.size());
        texts = pointers.data();
        return this;
    }
};

// storage holds names and values alternately, name first, so it must have an even number of
// entries when seal splits it into the two parallel pointer arrays. As with TextList, nothing may
// be added after seal.
struct PropertyMap : ZstPropertyMap {
    std::vector<std::u16string> storage;
    std::vector<const char16_t*> name_pointers;
    std::vector<const char16_t*> value_pointers;
    PropertyMap* seal()
    {
        for (size_t i = 0; i < storage.size(); i += 2) {
            name_pointers.push_back(storage[i].c_str());
            value_pointers.push_back(storage[i + 1].c_str());
        }
        count = int32_t(name_pointers.size());
        names = name_pointers.data();
        values = value_pointers.data();
        return this;
    }
};

struct Manager;
struct Connection;
struct Session;

// One transaction, top-level or nested. Only a root owns its link; a nested one borrows it, so
// nested transactions have to be destroyed before their root. session must outlive the transaction
// too, because state changes are written through the session's connection. bundles collects the
// names fetched through this transaction for txn_test, and answer keeps the text that txn_test
// returns alive until its next call.
struct Txn : ZstServiceTxn {
    Session* session;
    PGconn* link; // the root's connection
    bool root;
    bool open = true;
    std::string id;
    std::string savepoint;
    std::vector<std::string> bundles;
    std::u16string answer;
};

struct Session : ZstSession {
    Connection* connection;
    std::string id;
};

// link is the autocommitting bookkeeping link; no BEGIN is ever issued on it.
struct Connection : ZstConnection {
    PGconn* link;
};

struct Bundle : ZstBundle {
    std::string name;
};

struct Chapter : ZstChapter {
    std::string content;
    std::vector<std::pair<std::string, std::string>> properties; // in the server's order
};

// length counts the chapter's own bytes, without the header in front of them in the file.
struct Content : ZstContent {
    std::u16string path;
    int64_t length;
};

// Gathers a chapter in memory. Nothing reaches the database before writer_finish, so releasing a
// writer early leaves the stored chapter as it was.
struct Writer : ZstChapterWriter {
    Txn* txn;
    std::string bundle;
    std::string group;
    std::string name;
    std::string bytes;
    std::vector<std::pair<std::string, std::string>> properties;
};

// The method tables pass base pointers. These downcasts hold only for objects created in this
// library.
Connection* as_connection(ZstConnection* c) { return static_cast<Connection*>(c); }
Session* as_session(ZstSession* s) { return static_cast<Session*>(s); }
Txn* as_txn(ZstServiceTxn* t) { return static_cast<Txn*>(t); }

// The content of a chapter lies in a file after this header.
constexpr char CONTENT_HEADER[] = "ZSTPEER-CONTENT\n";
// The length without the string's terminating zero: 17 - 1 = 16. A chapter of 5 bytes thus makes a
// file of 21 bytes, with its content at offset 16.
constexpr int64_t CONTENT_OFFSET = sizeof CONTENT_HEADER - 1;

// Removes the temporary file together with the object, so the path must not be used after release.
// The cast to the derived type is needed for delete to run the destructor of path.
void content_release(ZstContent* c)
{
    auto* content = static_cast<Content*>(c);
    unlink(utf8(content->path.c_str()).c_str());
    delete content;
}
int32_t content_shared(ZstContent*) { return 0; }
int32_t content_fill(ZstContent*, dka*) { return 1; }
const char16_t* content_path(ZstContent* c) { return static_cast<Content*>(c)->path.c_str(); }
int64_t content_offset(ZstContent*) { return CONTENT_OFFSET; }
int64_t content_length(ZstContent* c) { return static_cast<Content*>(c)->length; }
const ZstContentMethods CONTENT_METHODS = {
    .size = sizeof(ZstContentMethods),
    .release = content_release,
    .is_shared_memory = content_shared,
    .fill_dka = content_fill,
    .path = content_path,
    .offset = content_offset,
    .length = content_length,
};

void chapter_release(ZstChapter* c) { delete static_cast<Chapter*>(c); }
// Each call writes a fresh temporary file that belongs to the returned content. The content keeps
// nothing of the chapter, so the two can be released in either order.
ZstContent* chapter_content(ZstChapter* c)
{
    auto* chapter = static_cast<Chapter*>(c);
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder && *folder ? folder : "/tmp") + "/zstpeer-XXXXXX";
    // mkstemp replaces the six X in place, so path holds the real file name from here on.
    const int fd = mkstemp(path.data());
    if (fd < 0)
        return nullptr;
    // The explicit length leaves out the header's terminating zero, which would otherwise shift
    // the content away from CONTENT_OFFSET.
    std::string bytes = std::string(CONTENT_HEADER, CONTENT_OFFSET) + chapter->content;
    const bool written = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    close(fd);
    if (!written)
        return nullptr;
    auto* content = new Content{};
    content->methods = &CONTENT_METHODS;
    content->path = utf16(path.c_str());
    content->length = int64_t(chapter->content.size());
    return content;
}
// The outer loop runs over the stored properties, so the answer comes in stored order whatever the
// order of names: asking for b, a of a stored a, b gives a, b. Names that aren't stored are left
// out, and the caller must go by the names in the map, not by position.
ZstPropertyMap* chapter_properties(ZstChapter* c, const char16_t* const* names, int32_t count)
{
    auto* map = new PropertyMap{};
    for (const auto& [name, value] : static_cast<Chapter*>(c)->properties) {
        for (int32_t i = 0; i < count; i++) {
            if (names && names[i] && utf8(names[i]) == name) {
                map->storage.push_back(utf16(name.c_str()));
                map->storage.push_back(utf16(value.c_str()));
                // Keeps a name that was asked for twice from being returned twice.
                break;
            }
        }
    }
    return map->seal();
}
ZstPropertyMap* chapter_all_properties(ZstChapter* c)
{
    auto* map = new PropertyMap{};
    for (const auto& [name, value] : static_cast<Chapter*>(c)->properties) {
        map->storage.push_back(utf16(name.c_str()));
        map->storage.push_back(utf16(value.c_str()));
    }
    return map->seal();
}
void chapter_free_properties(ZstChapter*, ZstPropertyMap* map) { delete static_cast<PropertyMap*>(map); }
const ZstChapterMethods CHAPTER_METHODS = {
    .size = sizeof(ZstChapterMethods),
    .release = chapter_release,
    .content = chapter_content,
    .properties_get = chapter_properties,
    .all_properties = chapter_all_properties,
    .free_properties = chapter_free_properties,
};

// Can be called repeatedly; the pieces are joined in call order. The count is needed because the
// bytes may include zeros.
int32_t writer_write(ZstChapterWriter* w, const void* bytes, int32_t count)
{
    static_cast<Writer*>(w)->bytes.append(static_cast<const char*>(bytes), size_t(count));
    return 0;
}
// Copies the texts, so the caller's map may go away afterwards. Further calls append instead of
// replacing.
int32_t writer_toc(ZstChapterWriter* w, const ZstPropertyMap* map)
{
    auto* writer = static_cast<Writer*>(w);
    for (int32_t i = 0; i < map->count; i++)
        writer->properties.emplace_back(utf8(map->names[i]), utf8(map->values[i]));
    return 0;
}
// Replaces the chapter by deleting and inserting it on the transaction's own link, so a rollback
// brings the old one back. Returns 0 for success, the opposite of bundle_add_group. After a failed
// statement PostgreSQL refuses further work until a rollback, hence the return at the first
// failure.
int32_t writer_finish(ZstChapterWriter* w)
{
    auto* writer = static_cast<Writer*>(w);
    PGconn* link = writer->txn->link;
    // Deleting also removes the old chapter's properties through the cascade. It has to come
    // first, or the insert would break the UNIQUE constraint.
    if (!ok(run(link, "DELETE FROM zs_chapters WHERE bundle = $1 AND grp = $2 AND name = $3",
                { writer->bundle, writer->group, writer->name })))
        return 1;
    // Index 3 sends $4, the content, in binary, so its bytes need no bytea escaping and zeros
    // survive.
    const std::string id = first_value(
        run(link, "INSERT INTO zs_chapters(bundle, grp, name, content) VALUES($1, $2, $3, $4) RETURNING id",
            { writer->bundle, writer->group, writer->name, writer->bytes }, 3));
    if (id.empty())
        return 1;
    // The index is stored as the position, which bundle_get_named sorts by to restore the order
    // the properties were set in.
    for (size_t i = 0; i < writer->properties.size(); i++) {
        if (!ok(run(link, "INSERT INTO zs_properties VALUES($1, $2, $3, $4)",
                    { id, std::to_string(i), writer->properties[i].first, writer->properties[i].second })))
            return 1;
    }
    return 0;
}
void writer_release(ZstChapterWriter* w) { delete static_cast<Writer*>(w); }
const ZstChapterWriterMethods WRITER_METHODS = {
    .size = sizeof(ZstChapterWriterMethods),
    .write = writer_write,
    .set_toc_properties = writer_toc,
    .finish = writer_finish,
    .release = writer_release,
};

// Maps a null group to the empty text under which chapters without a group are stored.
std::string group_text(const char16_t* group)
{
    return group ? utf8(group) : "";
}

void bundle_release(ZstBundle* b) { delete static_cast<Bundle*>(b); }
// Stores one row for each property with its index as position, so an empty map stores nothing and
// still succeeds. Returns 1 for success and 0 at the first failed insert.
int32_t bundle_add_group(ZstBundle* b, ZstServiceTxn* t, const char16_t* group, const ZstPropertyMap* map)
{
    for (int32_t i = 0; i < map->count; i++) {
        if (!ok(run(as_txn(t)->link, "INSERT INTO zs_groups VALUES($1, $2, $3, $4, $5)",
                    { static_cast<Bundle*>(b)->name, utf8(group), std::to_string(i), utf8(map->names[i]),
                      utf8(map->values[i]) })))
            return 0;
    }
    return 1;
}
uint8_t bundle_delete(ZstBundle* b, ZstServiceTxn* t, const char16_t* group, const char16_t* chapter)
{
    PGresult* result = run(as_txn(t)->link, "DELETE FROM zs_chapters WHERE bundle = $1 AND grp = $2 AND name = $3",
                           { static_cast<Bundle*>(b)->name, utf8(group), utf8(chapter) });
    // PQcmdTuples gives the affected row count as text and an empty string after a failure, so
    // atoi turns both a failure and no match into 0.
    const uint8_t deleted = std::atoi(PQcmdTuples(result)) > 0 ? 1 : 0;
    PQclear(result);
    return deleted;
}
// The writer keeps the transaction's pointer and must be finished before that transaction is
// destroyed. The bundle's name is copied, so the bundle itself may be released earlier.
ZstChapterWriter* bundle_write(ZstBundle* b, ZstServiceTxn* t, const char16_t* group, const char16_t* chapter)
{
    auto* writer = new Writer{};
    writer->methods = &WRITER_METHODS;
    writer->txn = as_txn(t);
    writer->bundle = static_cast<Bundle*>(b)->name;
    writer->group = group_text(group);
    writer->name = utf8(chapter);
    return writer;
}
// Fills out in step with names: out[i] belongs to names[i] and is null when that chapter wasn't
// found. The return value counts the chapters found, so it can be less than count.
int32_t bundle_get_named(ZstBundle* b, ZstServiceTxn* t, const char16_t* group, const char16_t* const* names,
                         int32_t count, ZstChapter** out)
{
    int32_t found = 0;
    for (int32_t i = 0; i < count; i++) {
        out[i] = nullptr;
        // The final 1 asks for binary results, which delivers the bytea content raw instead of in
        // its escaped text form. The temporary strings behind the parameter pointers live until
        // the end of this full expression, thus through the call; moving them into an earlier
        // statement would leave the pointers dangling.
        PGresult* result = PQexecParams(
            as_txn(t)->link, "SELECT id, content FROM zs_chapters WHERE bundle = $1 AND grp = $2 AND name = $3", 3,
            nullptr,
            std::vector<const char*>{ static_cast<Bundle*>(b)->name.c_str(), group_text(group).c_str(),
                                      utf8(names[i]).c_str() }
                .data(),
            nullptr, nullptr, 1);
        if (PQresultStatus(result) == PGRES_TUPLES_OK && PQntuples(result) == 1) {
            auto* chapter = new Chapter{};
            chapter->methods = &CHAPTER_METHODS;
            // The length comes from the result because the content may contain zero bytes.
            chapter->content.assign(PQgetvalue(result, 0, 1), size_t(PQgetlength(result, 0, 1)));
            uint32_t id = 0;
            // In binary form the id arrives as four bytes, highest first. On a little-endian host
            // id 258, sent as 00 00 01 02, is read as 0x02010000, and the byte swap below turns it
            // back into 0x00000102. memcpy avoids relying on the buffer's alignment.
            std::memcpy(&id, PQgetvalue(result, 0, 0), sizeof id);
            PGresult* properties = run(as_txn(t)->link,
                                       "SELECT name, value FROM zs_properties WHERE chapter_id = $1 ORDER BY position",
                                       { std::to_string(__builtin_bswap32(id)) });
            for (int row = 0; row < PQntuples(properties); row++)
                chapter->properties.emplace_back(PQgetvalue(properties, row, 0), PQgetvalue(properties, row, 1));
            PQclear(properties);
            out[i] = chapter;
            found++;
        }
        PQclear(result);
    }
    return found;
}
// Ids grow with each insert, so chapters are listed in the order they were last written: rewriting
// one gives it a new id and moves it to the end.
ZstTextList* bundle_list(ZstBundle* b, ZstServiceTxn* t, const char16_t* group)
{
    PGresult* result = run(as_txn(t)->link,
                           "SELECT name FROM zs_chapters WHERE bundle = $1 AND grp = $2 ORDER BY id",
                           { static_cast<Bundle*>(b)->name, group_text(group) });
    auto* list = new TextList{};
    for (int row = 0; row < PQntuples(result); row++)
        list->add(utf16(PQgetvalue(result, row, 0)));
    PQclear(result);
    return list->seal();
}
void bundle_free_texts(ZstBundle*, ZstTextList* list) { delete static_cast<TextList*>(list); }
const ZstBundleMethods BUNDLE_METHODS = {
    .size = sizeof(ZstBundleMethods),
    .release = bundle_release,
    .add_group = bundle_add_group,
    .delete_chapter_in_group = bundle_delete,
    .write_chapter = bundle_write,
    .get_named_chapters = bundle_get_named,
    .list_chapters = bundle_list,
    .free_texts = bundle_free_texts,
};

// Declared ahead because record_txn needs the table's address, while the table itself needs
// functions defined further down, among them txn_nested, which calls record_txn.
extern const ZstServiceTxnMethods TXN_METHODS;

// Goes through the bookkeeping link, not the transaction's own, where a rollback would undo the
// note as well.
void set_state(Txn* txn, const char* state)
{
    PQclear(run(as_connection(txn->session->connection)->link, "UPDATE zs_transactions SET state = $1 WHERE id = $2",
                { state, txn->id }));
}

// Creates the object and its bookkeeping rows for both kinds of transaction; starting it on the
// server is left to the caller. The database's id becomes the transaction's id, and an empty
// parent is stored as NULL through NULLIF.
Txn* record_txn(Session* session, PGconn* link, bool root, const std::string& parent, int32_t kind,
                const ZstOption* options, int32_t option_count)
{
    PGconn* books = session->connection->link;
    auto* txn = new Txn{};
    txn->methods = &TXN_METHODS;
    txn->session = session;
    txn->link = link;
    txn->root = root;
    txn->id = first_value(run(books,
                              "INSERT INTO zs_transactions(session_id, parent_id, kind) VALUES($1, NULLIF($2, '')::int,"
                              " $3) RETURNING id",
                              { session->id, parent, std::to_string(kind) }));
    for (int32_t i = 0; i < option_count; i++)
        PQclear(run(books, "INSERT INTO zs_options VALUES($1, $2, $3)",
                    { txn->id, utf8(options[i].key), utf8(options[i].value) }));
    return txn;
}

// Rolls back whatever is still open, then frees the object. Ending a transaction with commit or
// rollback doesn't free it, so this call is needed afterwards too.
void txn_destroy(ZstServiceTxn* t)
{
    Txn* txn = as_txn(t);
    if (txn->open) {
        // ROLLBACK TO undoes the work but leaves the savepoint defined, so RELEASE has to follow.
        // PQexec accepts both statements in one string.
        if (txn->root)
            PQclear(PQexec(txn->link, "ROLLBACK"));
        else
            PQclear(PQexec(txn->link, ("ROLLBACK TO SAVEPOINT " + txn->savepoint + "; RELEASE SAVEPOINT "
                                       + txn->savepoint).c_str()));
        set_state(txn, "dropped");
    }
    // A nested transaction must leave the link alone, as its root and siblings still use it.
    if (txn->root)
        PQfinish(txn->link);
    delete txn;
}
int32_t txn_register(ZstServiceTxn* t, const char16_t* const* names, int32_t count)
{
    Txn* txn = as_txn(t);
    for (int32_t i = 0; i < count; i++)
        PQclear(run(as_connection(txn->session->connection)->link, "INSERT INTO zs_names(transaction_id, name) VALUES($1, $2)",
                    { txn->id, utf8(names[i]) }));
    return 1;
}
// Fills at most capacity entries but returns count, so the result can exceed the number of bundles
// written to out. Each name is also noted in the transaction, which decides what txn_test looks
// at.
int32_t txn_bundles(ZstServiceTxn* t, const ZstAddress* const* addresses, int32_t count, ZstBundle** out,
                    int32_t capacity)
{
    for (int32_t i = 0; i < count && i < capacity; i++) {
        auto* bundle = new Bundle{};
        bundle->methods = &BUNDLE_METHODS;
        bundle->name = utf8(addresses[i]->name);
        as_txn(t)->bundles.push_back(bundle->name);
        out[i] = bundle;
    }
    return count;
}
ZstServiceTxn* txn_nested(ZstServiceTxn* t, int32_t kind, const ZstOption* options, int32_t option_count)
{
    Txn* parent = as_txn(t);
    Txn* txn = record_txn(parent->session, parent->link, false, parent->id, kind, options, option_count);
    // The id is unique, so savepoint names never clash on the shared link: transaction 12 uses
    // sp_12.
    txn->savepoint = "sp_" + txn->id;
    if (!ok(PQexec(txn->link, ("SAVEPOINT " + txn->savepoint).c_str()))) {
        // Marked closed first, so that txn_destroy doesn't try to roll back to a savepoint that
        // was never set.
        txn->open = false;
        txn_destroy(txn);
        return nullptr;
    }
    return txn;
}
// Answers whether a bundle fetched through this very transaction carries the flag; bundles fetched
// by its parent or nested transactions aren't considered. With no bundles the answer is false.
const char16_t* txn_test(ZstServiceTxn* t, const char16_t* key)
{
    Txn* txn = as_txn(t);
    bool carried = false;
    for (const std::string& bundle : txn->bundles) {
        // Once one bundle has matched, the short circuit spares the queries for the rest.
        carried = carried
            || first_value(run(txn->link, "SELECT count(*) FROM zs_flags WHERE bundle = $1 AND flag = $2",
                               { bundle, utf8(key) }))
                != "0";
    }
    txn->answer = carried ? u"true" : u"false";
    return txn->answer.c_str();
}
// Ends a transaction once; a second commit or rollback returns null and sends nothing. The
// returned list holds one text with the transaction's id, such as "committed 7", and is freed
// through free_texts.
ZstTextList* txn_end(Txn* txn, bool commit)
{
    if (!txn->open)
        return nullptr;
    // Releasing a savepoint merges the nested work into the enclosing transaction, so it lasts
    // only if that one commits as well.
    std::string sql = txn->root ? (commit ? "COMMIT" : "ROLLBACK")
                                : commit ? "RELEASE SAVEPOINT " + txn->savepoint
                                         : "ROLLBACK TO SAVEPOINT " + txn->savepoint + "; RELEASE SAVEPOINT "
                                               + txn->savepoint;
    const bool done = ok(PQexec(txn->link, sql.c_str()));
    txn->open = false;
    set_state(txn, done ? (commit ? "committed" : "rolled back") : "failed");
    auto* list = new TextList{};
    list->add(utf16(((commit ? "committed " : "rolled back ") + txn->id).c_str()));
    return list->seal();
}
ZstTextList* txn_commit(ZstServiceTxn* t) { return txn_end(as_txn(t), true); }
ZstTextList* txn_rollback(ZstServiceTxn* t) { return txn_end(as_txn(t), false); }
void txn_free_texts(ZstServiceTxn*, ZstTextList* list) { delete static_cast<TextList*>(list); }
const ZstServiceTxnMethods TXN_METHODS = {
    .size = sizeof(ZstServiceTxnMethods),
    .destroy = txn_destroy,
    .register_names = txn_register,
    .get_bundles = txn_bundles,
    .open_nested = txn_nested,
    .test = txn_test,
    .commit = txn_commit,
    .rollback = txn_rollback,
    .free_texts = txn_free_texts,
};

// Each top-level transaction opens a link of its own, since a PostgreSQL connection can hold just
// one at a time. That lets several be open side by side and keeps the bookkeeping link out of
// them.
ZstServiceTxn* session_create(ZstSession* s, int32_t kind, const ZstOption* options, int32_t option_count)
{
    PGconn* link = open_link();
    if (!link || !ok(PQexec(link, "BEGIN"))) {
        // PQfinish ignores a null pointer, so this covers both a failed connect and a failed
        // BEGIN.
        PQfinish(link);
        return nullptr;
    }
    return record_txn(as_session(s), link, true, "", kind, options, option_count);
}
ZstTextList* session_subscribe(ZstSession* s, const ZstSubscription* table, int32_t count)
{
    Session* session = as_session(s);
    auto* list = new TextList{};
    for (int32_t i = 0; i < count; i++) {
        // Subscribing again to an address in the same session updates the mode of the existing row
        // instead of adding a second one.
        PQclear(run(session->connection->link,
                    "INSERT INTO zs_subscriptions VALUES($1, $2, $3, $4) ON CONFLICT(session_id, address)"
                    " DO UPDATE SET mode = $4",
                    { session->id, utf8(table[i].address->name), utf8(table[i].address->scheme),
                      std::to_string(table[i].mode) }));
        list->add(utf16(utf8(table[i].address->name).c_str()));
    }
    return list->seal();
}
// Returns 1 when at least one of the addresses was subscribed, not only when all were.
int32_t session_unsubscribe(ZstSession* s, const ZstAddress* const* addresses, int32_t count)
{
    Session* session = as_session(s);
    int32_t removed = 0;
    for (int32_t i = 0; i < count; i++) {
        PGresult* result = run(session->connection->link,
                               "DELETE FROM zs_subscriptions WHERE session_id = $1 AND address = $2",
                               { session->id, utf8(addresses[i]->name) });
        removed += std::atoi(PQcmdTuples(result));
        PQclear(result);
    }
    return removed > 0 ? 1 : 0;
}
void session_free_texts(ZstSession*, ZstTextList* list) { delete static_cast<TextList*>(list); }
// Frees only the object. The row in zs_sessions stays, and marking it closed is the task of
// connection_close, which reads the session's id and so has to come first.
void session_destroy(ZstSession* s) { delete as_session(s); }
const ZstSessionMethods SESSION_METHODS = {
    .size = sizeof(ZstSessionMethods),
    .create_transaction = session_create,
    .subscribe = session_subscribe,
    .unsubscribe = session_unsubscribe,
    .free_texts = session_free_texts,
    .destroy = session_destroy,
};

// The client and application come from zs_pending, the temporary table manager_connect filled with
// one row. Being temporary, it is visible on this link only, so each connection's sessions get its
// own identity.
ZstSession* connection_open(ZstConnection* c, const char16_t* name)
{
    Connection* connection = as_connection(c);
    auto* session = new Session{};
    session->methods = &SESSION_METHODS;
    session->connection = connection;
    session->id = first_value(run(connection->link, "INSERT INTO zs_sessions(client_id, application, name)"
                                                    " SELECT client_id, application, $1 FROM zs_pending RETURNING id",
                                  { utf8(name) }));
    // An empty id means the insert failed or returned no row.
    if (session->id.empty()) {
        delete session;
        return nullptr;
    }
    return session;
}
int32_t connection_close(ZstConnection* c, ZstSession* s)
{
    return ok(run(as_connection(c)->link, "UPDATE zs_sessions SET closed = true WHERE id = $1", { as_session(s)->id }))
        ? 1
        : 0;
}
const ZstConnectionMethods CONNECTION_METHODS = {
    .size = sizeof(ZstConnectionMethods),
    .open_session = connection_open,
    .close_session = connection_close,
};

ZstConnection* manager_connect(ZstManager*, const char16_t* application, const char16_t* client_id)
{
    PGconn* link = open_link();
    if (!link)
        return nullptr;
    // The connection's identity waits in a temporary table for the session it opens.
    if (!ok(PQexec(link, SCHEMA))
        || !ok(PQexec(link, "CREATE TEMPORARY TABLE zs_pending(client_id text, application text)"))
        || !ok(run(link, "INSERT INTO zs_pending VALUES($1, $2)", { utf8(client_id), utf8(application) }))) {
        PQfinish(link);
        return nullptr;
    }
    auto* connection = new Connection{};
    connection->methods = &CONNECTION_METHODS;
    connection->link = link;
    return connection;
}
const ZstManagerMethods MANAGER_METHODS = {
    .size = sizeof(ZstManagerMethods),
    .connect = manager_connect,
};

// Static and shared by all callers, so it must not be freed; the state lives in the connections it
// makes.
ZstManager s_manager = { &MANAGER_METHODS };

} // namespace

// The factory the storage layer's loader calls: the process's connection manager.
extern "C" __attribute__((visibility("default"))) void* storageclient_create_manager(void*)
{
    return &s_manager;
}
