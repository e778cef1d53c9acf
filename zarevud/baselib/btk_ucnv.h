// ICU converters and break iterators of the text layer: a cache of one idle
// converter per charset row and one idle break iterator per language record
// and boundary kind (taken and given back under the text-layer mutex; no ICU
// call is made while it is held), the streaming converter btkUConverter that
// keeps tagged segments, Euro bytes and safe-mode sequences intact across
// calls, the break iterator btkUBreakIter, and the mapping of ICU statuses to
// error codes. A taken converter or iterator belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include <unicode/ubrk.h>
#include <unicode/ucnv.h>
#include <unicode/utext.h>

#include "zarevud/baselib/btk_ucnv_cb.h"

// State of a conversion from native multibyte text (conversion engine).
struct btk_i18n_mb_state {
    UErrorCode status;       // ICU status, 0 on entry
    int32_t row;             // charset row
    UConverter* converter;   // taken with btk_ucnv_take_to_unicode, given back with btk_ucnv_cache_put
};

// State of a conversion to native multibyte text (conversion engine).
struct btk_i18n_to_mb_state {
    UErrorCode status;       // ICU status
    btk_ucnv_from_ctx ctx;   // substitution bytes, their count, the caller's substituted flag, the row
    int32_t subst;           // -1 safe mode, -2 the segment 0x01 "o" 0x02, 0 none, else that byte
    int32_t row;             // charset row
    UConverter* converter;
    int32_t flags;           // conversion flags of the engine
};

// ---- Converter cache ----

// Takes the idle converter of the selector's row, or opens a new one. True
// when *converter was given; false with the reason in *status (ICU's rule: a
// failing *status on entry does nothing).
[[nodiscard]] bool btk_ucnv_cache_take(UConverter** converter, int32_t selector, UErrorCode* status);
// A new converter of the row with the plain callbacks (none on a stateful row)
// and the row's fallback rule, or null with the reason in *status.
[[nodiscard]] UConverter* btk_ucnv_cache_open(int32_t row, UErrorCode* status);
// Gives a converter back to its row (closes it when the row's slot is filled).
void btk_ucnv_cache_put(UConverter* converter, int32_t selector);
// Takes a converter of the row and, unless the row is stateful, installs the
// from-Unicode callback of the substitution mode with `ctx`.
[[nodiscard]] bool btk_ucnv_take_from_unicode(UConverter** converter, int32_t row, int32_t mode,
                                              btk_ucnv_from_ctx* ctx, UErrorCode* status);
// Takes a converter of the state's row for conversion to Unicode.
[[nodiscard]] bool btk_ucnv_take_to_unicode(btk_i18n_mb_state* state);
// Fills the state's from-Unicode context from its substitution mode and takes
// a converter with it.
[[nodiscard]] bool btk_ucnv_prepare_from_unicode(btk_i18n_to_mb_state* state);

// Error code of an ICU status (warnings are E_OK).
[[nodiscard]] int32_t btk_icu_status_to_error(UErrorCode status);

// ---- Streaming converter ----

class btkUConverter {
public:
    // Resolves the selector, takes a converter and installs the callbacks of
    // the substitution mode (0 plain, -1 safe mode, -2 the segment "o", else
    // that byte). Without a converter the object holds none (IsOpen false).
    btkUConverter(int32_t selector, int32_t mode);
    // Resets the converter and gives it back to the row's cache.
    virtual ~btkUConverter();
    // A new converter for the same row and mode, or null when it has none.
    virtual btkUConverter* Clone();

    bool IsOpen() const { return m_cnv != nullptr; }
    int32_t Row() const { return m_row; }

    int32_t FromUnicode(char** target, const char* target_end, const UChar** source, const UChar* source_end,
                        bool flush);
    int32_t ToUnicode(UChar** target, const UChar* target_end, const char** source, const char* source_end,
                      int32_t* offsets, bool flush);
    void Reset();
    int32_t FromUnicodePending() const;
    int32_t ToUnicodePending() const;

    btkUConverter(const btkUConverter&) = delete;
    btkUConverter& operator=(const btkUConverter&) = delete;

private:
    struct WideOutput;
    struct ByteOutput;
    struct ByteSpan;

    bool plain_stream() const;
    bool is_euro_byte(uint8_t byte) const;
    int32_t from_run(const UChar* data, size_t* pos, size_t end, bool flush, ByteOutput& out);
    int32_t from_scan(const UChar* data, size_t length, size_t stop, bool final, ByteOutput& out,
                      size_t* consumed);
    int32_t to_run(const ByteSpan& span, size_t* pos, size_t end, bool flush, WideOutput& out);
    size_t to_run_end(const ByteSpan& span, size_t from, bool final) const;
    int32_t to_scan(const ByteSpan& span, size_t stop, bool final, WideOutput& out, size_t* consumed);
    void post_map(UChar* from, const UChar* to) const;

    UConverter* m_cnv = nullptr;
    int32_t m_row = -1;                 // the resolved charset row
    uint8_t m_multibyte = 0;
    int32_t m_mode = 0;                 // substitution mode
    uint8_t m_euro[2] = {0, 0};         // the row's Euro byte; 0xA4 for a single-byte row
    int32_t m_mark = 0;                 // substitution mark of both callback contexts

    // to-Unicode carry-over
    bool m_to_output_full = false;      // ICU holds units it could not write
    bool m_to_run_open = false;         // ICU may hold part of a run
    uint8_t m_to_held[84];              // start of a construct the next input may complete
    int32_t m_to_held_count = 0;
    btk_ucnv_to_ctx m_to_ctx{};
    UChar m_to_units[28];               // decoded units that did not fit
    int32_t m_to_units_read = 0;
    int32_t m_to_units_write = 0;

    // from-Unicode carry-over
    bool m_from_output_full = false;    // ICU holds bytes it could not write
    bool m_from_run_open = false;       // ICU may hold part of a run
    UChar m_from_held[20];              // start of a tagged segment the next input may complete
    int32_t m_from_held_count = 0;
    uint8_t m_from_bytes[20];           // bytes of a tagged segment that did not fit
    int32_t m_from_bytes_read = 0;
    int32_t m_from_bytes_write = 0;
    btk_ucnv_from_ctx m_from_ctx{};
};

// 35 without a holder, 112 when the object cannot be allocated, 371 when no
// ICU converter could be had (holder cleared), else 0 with the object in *holder.
[[nodiscard]] int32_t btk_ucnv_open(btkUConverter** holder, int32_t selector, int32_t mode);
// Destroys the holder's object and clears the holder; nothing for an empty holder.
void btk_ucnv_close(btkUConverter** holder);
// Returns both directions to their start state; nothing for null.
void btk_ucnv_reset(btkUConverter* converter);
// UTF-16 to the row's bytes. 35 without a converter, 33 without an ICU
// converter, 68 when the target filled (call again), else the mapped status.
[[nodiscard]] int32_t btk_ucnv_from_unicode(btkUConverter* converter, char** target, const char* target_end,
                                            const UChar** source, const UChar* source_end, bool flush);
// The row's bytes to UTF-16; `offsets` (or null) receives per output unit the
// index of its source byte, -1 for units carried over from an earlier call.
[[nodiscard]] int32_t btk_ucnv_to_unicode(btkUConverter* converter, UChar** target, const UChar* target_end,
                                          const char** source, const char* source_end, int32_t* offsets,
                                          bool flush);
// Bytes of one charset to bytes of another through a 512-unit UTF-16 pivot.
// A null source_end means a NUL-terminated source. With flush and terminate a
// 0 byte is stored at the target position without moving it.
[[nodiscard]] int32_t btk_ucnv_convert(btkUConverter* target_cnv, char** target, const char* target_end,
                                       btkUConverter* source_cnv, const char** source, const char* source_end,
                                       bool reset, bool flush, bool terminate);
// As btk_ucnv_convert with the caller's pivot buffer and its two positions.
[[nodiscard]] int32_t btk_ucnv_convert_pivot(btkUConverter* target_cnv, char** target, const char* target_end,
                                             btkUConverter* source_cnv, const char** source,
                                             const char* source_end, UChar* pivot_start, UChar** pivot_source,
                                             UChar** pivot_target, const UChar* pivot_limit, bool reset,
                                             bool flush, bool terminate);
// UTF-16 units held by the converter (its own, else ICU's); 0 for null.
int32_t btk_ucnv_from_unicode_pending(const btkUConverter* converter);
// Bytes held by the converter (its own, else ICU's); 0 for null.
int32_t btk_ucnv_to_unicode_pending(const btkUConverter* converter);

// ---- Break iterator ----

class btkUBreakIter {
public:
    // Takes the language record's idle iterator of the kind, or opens one for
    // the record's ICU locale. Index 0 and indexes outside 1 to 20 use the
    // current language; a kind outside 0 to 3 gives no iterator.
    btkUBreakIter(int32_t lang_index, int32_t kind);
    // Gives the iterator back to the record (or closes it) and closes the text.
    virtual ~btkUBreakIter();

    bool IsOpen() const { return m_iter != nullptr; }
    // Iterates `text` (NUL-terminated, kept alive by the caller). 33 without
    // an iterator, else 0 or the mapped ICU error.
    int32_t SetText(const UChar* text);
    int32_t First();
    int32_t Next();
    int32_t Following(int32_t offset);

    btkUBreakIter(const btkUBreakIter&) = delete;
    btkUBreakIter& operator=(const btkUBreakIter&) = delete;

private:
    int32_t m_lang = 0;
    int32_t m_kind = 0;
    UBreakIterator* m_iter = nullptr;
    UText* m_text = nullptr;
};

// 35 without a holder or for a kind outside 0 to 3, 112 when the object
// cannot be allocated, 44 when ICU gives no iterator (holder cleared), else 0.
[[nodiscard]] int32_t btk_ubrk_open(btkUBreakIter** holder, int32_t lang_index, int32_t kind);
// 1 when an iterator was destroyed (holder cleared), 0 for no holder or an empty one.
int32_t btk_ubrk_close(btkUBreakIter** holder);
