// The style registry: the table of layers (0 the base style, 1 Glass, 2 up
// the style files components name), their registered names and the names
// they were asked for, the name hash, loading by name with prefixes and the
// retry stamps of names whose file was missing, and unloading.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include <initializer_list>

#include "coretools/services/ct_strdup.h"
#include "ui/database/queries/img_queries.h"
#include "ui/database/queries/res_queries.h"
#include "ui/database/ui_attr.h"
#include "ui/database/ui_msg.h"
#include "ui/kernel/krn_class.h"
#include "ui/kernel/krn_instances.h"
#include "ui/kernel/krn_name_hash.h"
#include "ui/style/internal/style_data.h"
#include "zarevud/rtlcore/xar.h"

namespace {

// Keeps the styles in three parallel arrays that share one index, with a hash from registered name
// to index. _ui_style_registry_set_base fills places 0 and 1 and the fallback; _ui_style_load adds
// the others from 2 up, and _ui_style_unload gives a place back for reuse. A name that fails to
// load is registered too, with loaded at 0, so that asking again costs little until the search
// paths change. The component functions at the end turn the style and part names held in
// attributes into the numbers the style queries take. All of it works on s_registry, without
// locking.
constexpr int32_t HASH_BUCKETS = 31;
constexpr int32_t PREFIXED_MAX = 1024;
constexpr int32_t REGISTRY_NAME_BUFFER = 1024;

constexpr int32_t ATTR_STYLE_AWARE = 76;
constexpr int32_t ATTR_STYLE = 519;
constexpr int32_t ATTR_STYLE_ID = 520;
constexpr int32_t ATTR_STYLE_PART = 537;
constexpr int32_t ATTR_STYLE_PART_ID = 538;

const char* const DEFAULT_NAME = "Default";

struct Registry {
    // Growing may move this array, so a pointer to a layer must not be kept across a load or
    // unload.
    ui_style_layer* layers = nullptr; // growable
    char** names = nullptr;           // growable, parallel; null marks a free slot
    // The name as the caller gave it, before prefixing. It is the same pointer as in names when
    // the two are equal.
    char** sources = nullptr;         // growable, parallel
    // Includes freed places, so it bounds the indexes and is not the number of styles.
    int32_t count = 0;
    ui_name_hash_t* hash = nullptr;
    // Reached as index -1. It lies outside the arrays, so it is not listed, hashed or unloaded
    // with them.
    ui_style_layer fallback{};
    char** prefix_names = nullptr;
    char** prefixes = nullptr;
    int32_t current_prefix = -1;
};

Registry s_registry;
char s_prefixed[PREFIXED_MAX];

// The part_defined pointer serves as the type mark: only the data of such a layer may be read as
// an array of ui_style_part_record.
int is_sdf_layer(const ui_style_layer& layer)
{
    return layer.methods.part_defined == style_sdf_methods()->part_defined;
}

// May be called again at any time: it creates only what is missing, so a table that failed earlier
// gets another try.
int ensure_tables()
{
    Registry& r = s_registry;
    if (r.layers == nullptr)
        r.layers = static_cast<ui_style_layer*>(xar_alloc(2, sizeof(ui_style_layer), 32));
    if (r.names == nullptr)
        r.names = static_cast<char**>(xar_alloc(2, sizeof(char*), 32));
    if (r.sources == nullptr)
        r.sources = static_cast<char**>(xar_alloc(2, sizeof(char*), 32));
    if (r.hash == nullptr)
        r.hash = _ui_name_hash_create(HASH_BUCKETS);
    return r.layers != nullptr && r.names != nullptr && r.sources != nullptr && r.hash != nullptr ? 0 : -1;
}

// Grows the three arrays to hold index.
int ensure_slot(int32_t index)
{
    Registry& r = s_registry;
    // All three arrays grow in step, and the length of layers stands for the others.
    while (xar_count(&r.layers) <= index) {
        const ui_style_layer empty{};
        char* none = nullptr;
        if (xar_append(&r.layers, 1, &empty) == nullptr || xar_append(&r.names, 1, &none) == nullptr ||
            xar_append(&r.sources, 1, &none) == nullptr)
            return -1;
    }
    return 0;
}

// Adds each image once, however many parts and states name it. It appends to what out already
// holds, so _ui_style_unload can gather several layers in one list.
void collect_images(const ui_style_layer& layer, db_handle** out)
{
    if (layer.data == nullptr || !is_sdf_layer(layer))
        return;
    auto* records = static_cast<ui_style_part_record*>(layer.data);
    for (int32_t i = 0; i < xar_count(&records); ++i) {
        for (int32_t s = 0; s < UI_STYLE_STATE_COUNT; ++s) {
            for (const db_handle image : {records[i].glyph[s], records[i].bg_image[s]}) {
                if (image == DB_HANDLE_ERROR)
                    continue;
                int seen = 0;
                for (int32_t k = 0; k < xar_count(out) && !seen; ++k)
                    seen = (*out)[k] == image;
                if (!seen)
                    xar_alloc_or_append(out, 1, sizeof image, 16, &image);
            }
        }
    }
}

// 1 when a loaded layer other than index uses the image.
int image_shared(const db_handle* used_elsewhere, db_handle image)
{
    for (int32_t k = 0; k < xar_count(&used_elsewhere); ++k)
        if (used_elsewhere[k] == image)
            return 1;
    return 0;
}

int32_t stamp_of(const char* path)
{
    return path != nullptr ? _ui_style_search_path_hash(path) : 0;
}

// Fills record from the source; 1 when it loaded.
int load_into(ui_style_layer* record, const char* lookup, int32_t search_id, const char* text)
{
    const char* library_text = nullptr;
    uint32_t library_length = 0;
    dka* file = nullptr;
    int32_t id = search_id;
    const char* source_text = nullptr;
    int32_t source_length = 0;
    // Text from the caller wins, and then no file is opened. Otherwise _ui_style_open_file gives a
    // file or a library text, and either one is enough to go on.
    if (text != nullptr && text[0] != '\0') {
        source_text = text;
        source_length = static_cast<int32_t>(std::strlen(text));
    } else {
        file = _ui_style_open_file(lookup, &id, 1, &library_text, &library_length);
        if (library_text != nullptr) {
            source_text = library_text;
            source_length = static_cast<int32_t>(library_length);
        }
    }
    if (file == nullptr && source_text == nullptr) {
        uimsg_error(UIMSG_UI_INTERNAL, "Could not open style definition file '%s'", lookup);
        *record = {};
        // Remembers the search paths under which nothing was found; _ui_style_load compares them
        // before it tries again. A definition that opens but does not parse stores no stamps.
        record->compiled_stamp = stamp_of(_ui_style_compiled_search_path(search_id));
        record->resource_stamp = stamp_of(_ui_style_image_search_path(search_id));
        return 0;
    }
    char name_buffer[REGISTRY_NAME_BUFFER] = "";
    int32_t* map = nullptr;
    void* data = _ui_style_build_data(lookup, &file, source_text, source_length, id, name_buffer, nullptr, nullptr,
                                      nullptr, &map, -1);
    char* name = data != nullptr ? cstr_dup(name_buffer) : nullptr;
    // The failures here share one way out: name, map and data are freed through the local
    // pointers, and the record is emptied so that it keeps none of them.
    if (data == nullptr || name == nullptr || _ui_style_layer_init(record, data, map, name, 0) != 0) {
        uimsg_error(UIMSG_UI_INTERNAL, "Could not parse style definition file '%s'", lookup);
        freemem_and_null(&name);
        freemem_and_null(&map);
        style_data_free(&data);
        *record = {};
        return 0;
    }
    record->loaded = 1;
    uimsg_info(UIMSG_APPLICATION, "Loaded visual style from %s", lookup);
    return 1;
}

} // namespace

// ---- Layer records ---------------------------------------------------------------------

int _ui_style_layer_init(ui_style_layer* record, void* data, int32_t* map, const char* name, int32_t builtin)
{
    // Copies the method table but stores data, map and name as pointers. Whether _ui_style_unload
    // frees them depends on builtin. loaded is left for the caller to set.
    if (record == nullptr || data == nullptr)
        return -1;
    record->methods = *style_sdf_methods();
    record->data = data;
    // The identity map is shared between layers, so _ui_style_unload compares against it before
    // freeing a map.
    record->map = map != nullptr ? map : style_identity_map();
    record->name = name;
    record->builtin = builtin;
    return 0;
}

int _ui_style_init_default_layer(ui_style_layer* record)
{
    return _ui_style_layer_init(record, _ui_style_default_data(), nullptr, DEFAULT_NAME, 1);
}

// Has to run before the first _ui_style_load: the glass name enters the hash only while count is
// 1, and a load would already have made it 3. Running it again replaces both records and leaves
// the hash as it is.
int _ui_style_registry_set_base(const ui_style_layer* base, const ui_style_layer* glass)
{
    Registry& r = s_registry;
    if (ensure_tables() != 0 || ensure_slot(1) != 0)
        return -1;
    r.layers[0] = *base;
    r.layers[0].loaded = 1;
    // The names of places 0 and 1 are borrowed, not duplicated; _ui_style_unload returns before it
    // would free them.
    r.names[0] = const_cast<char*>(DEFAULT_NAME);
    r.sources[0] = const_cast<char*>(DEFAULT_NAME);
    if (r.count == 0)
        r.count = 1;
    r.layers[1] = *glass;
    r.layers[1].loaded = 1;
    r.names[1] = const_cast<char*>(glass->name);
    r.sources[1] = const_cast<char*>(glass->name);
    if (r.count == 1) {
        _ui_name_hash_insert(r.hash, glass->name, 1);
        r.count = 2;
    }
    return _ui_style_init_default_layer(&r.fallback);
}

void _ui_style_registry_close()
{
    Registry& r = s_registry;
    // Goes from the end down, so each style from 2 up is the last one when its turn comes and the
    // arrays shrink with it. An image shared by several styles goes with the last of them.
    for (int32_t i = r.count - 1; i >= 0; --i)
        (void)_ui_style_unload(i);
    xar_free(&r.layers);
    xar_free(&r.names);
    xar_free(&r.sources);
    (void)_ui_name_hash_delete(&r.hash, 0);
    // Also forgets the fallback and the prefix tables, which are not freed here.
    r = Registry{};
}

int32_t _ui_style_count()
{
    return s_registry.layers != nullptr ? s_registry.count : 0;
}

// Returns records that failed to load or were given back too, so callers must check loaded before
// they use one.
ui_style_layer* _ui_style_layer(int32_t index)
{
    if (index == -1)
        return s_registry.fallback.data != nullptr ? &s_registry.fallback : nullptr;
    if (s_registry.layers == nullptr || index < 0 || index >= s_registry.count)
        return nullptr;
    return &s_registry.layers[index];
}

// ---- Names -------------------------------------------------------------------------------

const char* _ui_style_prefixed_name(const char* name)
{
    const Registry& r = s_registry;
    // Without a valid current prefix the caller's own pointer comes back.
    if (r.current_prefix < 0 || r.current_prefix >= xar_count(&r.prefixes))
        return name;
    const int written = std::snprintf(s_prefixed, sizeof s_prefixed, "%s%s", r.prefixes[r.current_prefix], name);
    // A prefixed name that does not fit is not a name any file has.
    if (written <= 0 || written >= PREFIXED_MAX)
        return name;
    // The next call overwrites this buffer, so _ui_style_load duplicates the result at once.
    return s_prefixed;
}

void _ui_style_registry_set_prefix_table(char** names, char** prefixes, int32_t current)
{
    // Keeps the pointers without copying, so both tables must live as long as they are set here.
    s_registry.prefix_names = names;
    s_registry.prefixes = prefixes;
    s_registry.current_prefix = current;
}

int32_t _ui_style_lookup(const char* name)
{
    if (name == nullptr || s_registry.hash == nullptr)
        return -1;
    const db_handle found = _ui_name_hash_find_entry(s_registry.hash, name, UI_NAME_HASH_WHOLE_NAME);
    return found == DB_HANDLE_ERROR ? -1 : found;
}

int32_t _ui_style_find(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return -1;
    return _ui_style_lookup(name);
}

// Gives the layer's own name, which load_into takes from the built data. It may differ from the
// registered name that _ui_style_lookup expects, and a null is possible for a place that holds no
// loaded style.
const char* _ui_style_get_name(int32_t index)
{
    const ui_style_layer* layer = _ui_style_layer(index);
    return index >= 0 && layer != nullptr ? layer->name : nullptr;
}

const char* _ui_style_source(int32_t index)
{
    if (s_registry.layers == nullptr || index <= 1 || index >= s_registry.count)
        return "";
    const char* source = s_registry.sources[index];
    return source != nullptr ? source : "";
}

// Lists names whose load failed as well, since they keep their place. With a null out it only
// counts; otherwise the caller owns the array and the strings. At least one element is allocated,
// so that an empty list does not look like a failed allocation.
int32_t _ui_style_list_names(char*** out)
{
    const Registry& r = s_registry;
    int32_t count = 0;
    for (int32_t i = 0; i < _ui_style_count(); ++i)
        count += r.names[i] != nullptr ? 1 : 0;
    if (out == nullptr)
        return count;
    *out = static_cast<char**>(getmem(sizeof(char*) * (count > 0 ? count : 1)));
    if (*out == nullptr)
        return 0;
    int32_t at = 0;
    for (int32_t i = 0; i < _ui_style_count(); ++i)
        if (r.names[i] != nullptr)
            (*out)[at++] = cstr_dup(r.names[i]);
    return count;
}

// Gives -1 for an unknown style or one without data and 0 for a layer of another kind, leaving out
// untouched in both cases. Entries that stand for a colour are dropped, and the rest are ordered
// by handle, not by name.
int32_t _ui_style_list_images(int32_t index, char*** out)
{
    const ui_style_layer* layer = _ui_style_layer(index);
    if (index < 0 || layer == nullptr || layer->data == nullptr)
        return -1;
    if (!is_sdf_layer(*layer))
        return 0;
    db_handle* images = nullptr;
    collect_images(*layer, &images);
    db_handle* kept = nullptr;
    for (int32_t i = 0; i < xar_count(&images); ++i)
        if (!style_image_is_color(images[i]))
            xar_alloc_or_append(&kept, 1, sizeof(db_handle), 16, &images[i]);
    std::sort(kept, kept + xar_count(&kept));
    xar_free(&images);
    const int32_t count = xar_count(&kept);
    if (out != nullptr) {
        *out = static_cast<char**>(getmem(sizeof(char*) * (count > 0 ? count : 1)));
        for (int32_t i = 0; i < count && *out != nullptr; ++i)
            (*out)[i] = cstr_dup(_ui_img_db_get_name(kept[i]));
    }
    xar_free(&kept);
    return count;
}

// ---- Loading and unloading ------------------------------------------------------------------

int32_t _ui_style_load(const char* name, int32_t prefixed, int32_t search_id, const char* text)
{
    if (name == nullptr || name[0] == '\0' || ensure_tables() != 0)
        return -1;
    Registry& r = s_registry;
    // Becomes the entry in names when a new style is registered; every other way out of this
    // function frees it.
    char* lookup = cstr_dup(prefixed ? _ui_style_prefixed_name(name) : name);
    if (lookup == nullptr)
        return -1;
    int32_t index = _ui_style_lookup(lookup);
    if (index >= 0) {
        ui_style_layer& known = r.layers[index];
        // Places 0 and 1 are not read from files here, so once unloaded they give -1.
        if (known.loaded || index <= 1) {
            freemem_and_null(&lookup);
            return known.loaded ? index : -1;
        }
        const char* compiled = _ui_style_compiled_search_path(search_id);
        // An absent compiled path counts as unchanged and leaves the image path to decide. If the
        // failed try stored 7 for that one, a call that still gets 7 returns -1 without opening
        // anything, even when text is given; 9 starts a new try.
        const int compiled_same = compiled == nullptr || stamp_of(compiled) == known.compiled_stamp;
        const int resource_same = stamp_of(_ui_style_image_search_path(search_id)) == known.resource_stamp;
        if (compiled_same && resource_same) {
            freemem_and_null(&lookup);
            return -1;
        }
        ui_style_layer retried{};
        load_into(&retried, lookup, search_id, text);
        // Only the record is replaced, whether or not the retry worked; name, source and hash
        // entry stay as they were.
        r.layers[index] = retried;
        freemem_and_null(&lookup);
        return retried.loaded ? index : -1;
    }
    ui_style_layer record{};
    load_into(&record, lookup, search_id, text);
    index = -1;
    // Takes the lowest freed place first. With count 5 and place 3 free, the style gets 3 and
    // count stays 5; with none free it gets 5 and count becomes 6. Places 0 and 1 are kept back
    // even if no base has been set.
    for (int32_t i = 2; i < r.count && index < 0; ++i)
        if (r.names[i] == nullptr)
            index = i;
    if (index < 0) {
        index = r.count < 2 ? 2 : r.count;
        if (ensure_slot(index) != 0) {
            freemem_and_null(&lookup);
            return -1;
        }
        r.count = index + 1;
    }
    r.layers[index] = record;
    r.names[index] = lookup;
    // With the prefix "Dark", the name "Panel" is registered as "DarkPanel" and its source is
    // "Panel". If both are equal, or the duplicate fails, the two arrays share one pointer.
    r.sources[index] = prefixed && std::strcmp(lookup, name) != 0 ? cstr_dup(name) : lookup;
    if (r.sources[index] == nullptr)
        r.sources[index] = lookup;
    _ui_name_hash_insert(r.hash, lookup, index);
    // A failed style keeps its place, and the next call for its name goes through the stamp check
    // above.
    return record.loaded ? index : -1;
}

// Frees what the style owns and then gives up its place. Other styles keep their indexes, so style
// ids stored in components stay valid for them. Places 0 and 1 are only marked as unloaded.
int _ui_style_unload(int32_t index)
{
    Registry& r = s_registry;
    if (r.layers == nullptr || index < 0 || index >= r.count)
        return 0;
    ui_style_layer& layer = r.layers[index];
    if (layer.loaded && !layer.builtin && layer.data != nullptr) {
        if (index > 1)
            freemem_and_null(&layer.name);
        // An image another loaded style still uses stays for that style.
        db_handle* elsewhere = nullptr;
        // Gathered before anything is freed and without this layer, whose own images would
        // otherwise all count as shared.
        for (int32_t i = 0; i < r.count; ++i)
            if (i != index && r.layers[i].loaded)
                collect_images(r.layers[i], &elsewhere);
        if (is_sdf_layer(layer)) {
            auto* records = static_cast<ui_style_part_record*>(layer.data);
            for (int32_t i = xar_count(&records) - 1; i >= 0; --i) {
                for (int32_t s = 0; s < UI_STYLE_STATE_COUNT; ++s) {
                    for (db_handle* image : {&records[i].glyph[s], &records[i].bg_image[s]}) {
                        if (*image == DB_HANDLE_ERROR || image_shared(elsewhere, *image) ||
                            _ui_img_db_get_name(*image) == nullptr)
                            continue;
                        // A copy, because the loops below also reset *image itself and the
                        // comparison would change midway. Once reset, the handle is skipped in
                        // later rounds, so an image named by several states is removed once.
                        const db_handle gone = *image;
                        _ui_img_remove(gone);
                        // Other records of this style may name the same image.
                        for (int32_t j = 0; j < xar_count(&records); ++j)
                            for (int32_t t = 0; t < UI_STYLE_STATE_COUNT; ++t) {
                                if (records[j].glyph[t] == gone)
                                    records[j].glyph[t] = DB_HANDLE_ERROR;
                                if (records[j].bg_image[t] == gone)
                                    records[j].bg_image[t] = DB_HANDLE_ERROR;
                            }
                    }
                }
            }
        }
        xar_free(&elsewhere);
        if (layer.map != style_identity_map())
            freemem_and_null(&layer.map);
        style_data_free(&layer.data);
        uimsg_info(UIMSG_APPLICATION, "Unloaded visual style from %s", r.names[index]);
    }
    // From here on style_chain_walk passes over this layer, even where the place itself remains.
    layer.data = nullptr;
    layer.loaded = 0;
    if (index <= 1)
        return 0;
    // Has to come before the name is freed below, because the entry is looked up by that name.
    if (r.names[index] != nullptr)
        _ui_name_hash_remove(r.hash, r.names[index], index);
    // Frees the source only when it is a string of its own; a shared one goes with the name below.
    if (r.sources[index] != r.names[index])
        freemem_and_null(&r.sources[index]);
    r.sources[index] = nullptr;
    freemem_and_null(&r.names[index]);
    // Only a place at the end shrinks the arrays. One in the middle stays with a null name, by
    // which _ui_style_load finds it again.
    if (index == r.count - 1) {
        --r.count;
        xar_shrink(&r.layers, 1);
        xar_shrink(&r.names, 1);
        xar_shrink(&r.sources, 1);
    }
    return 0;
}

int _ui_style_remove(const char* name)
{
    const int32_t index = _ui_style_find(name);
    // Covers an unknown name, which gives -1, and the two fixed styles alike.
    if (index <= 1)
        return -1;
    return _ui_style_unload(index);
}

// ---- Components ---------------------------------------------------------------------------

int32_t _ui_style_load_for_component(db_handle component, const char* name)
{
    // No name means the base style. If ATTR_STYLE_AWARE is set, the name is prefixed and a failed
    // load also gives 0; otherwise the failure reaches the caller as -1.
    if (name == nullptr || name[0] == '\0')
        return 0;
    const int32_t aware = _ui_attr_retrieve_int(component, ATTR_STYLE_AWARE);
    const int32_t index = _ui_style_load(name, aware, krn_get_res_search_id(component), nullptr);
    if (index >= 0)
        return index;
    return aware ? 0 : -1;
}

int style_update_component_style_id(db_handle component)
{
    // Without the id attribute there is nowhere to store a result, which does not count as a
    // failure.
    if (!krn_has_attr(component, ATTR_STYLE_ID))
        return 0;
    const auto* name = static_cast<const char*>(_ui_attr_retrieve_ptr(component, ATTR_STYLE));
    const int32_t index = _ui_style_load_for_component(component, name);
    // The component keeps its earlier style id when the load fails.
    if (index < 0)
        return -1;
    return _ui_attr_modify_int(component, ATTR_STYLE_ID, index);
}

int style_update_component_part_id(db_handle component)
{
    const char* name = krn_has_attr(component, ATTR_STYLE_PART)
                           ? static_cast<const char*>(_ui_attr_retrieve_ptr(component, ATTR_STYLE_PART))
                           : nullptr;
    // Stores -1, so that clearing the name also clears an earlier part id. An unknown name returns
    // -1 instead and leaves the stored id alone.
    if (name == nullptr || name[0] == '\0')
        return _ui_attr_modify_int(component, ATTR_STYLE_PART_ID, -1);
    const int32_t part = _ui_style_part_id(name);
    if (part < 0)
        return -1;
    return _ui_attr_modify_int(component, ATTR_STYLE_PART_ID, part);
}
