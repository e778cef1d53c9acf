// The conversion engine of an open file-object stream (private to the
// opening, reading and writing modules).
#pragma once

#include "coretools/dka.h"

class btkTextStream;

// Makes the stream's engine from the object's requested encoding and the
// stream's raw default (replacing one not used yet). 0 or 6.
int32_t dka_stream_make_engine(dka* object);
// The engine's text stream, null without a stream or engine.
[[nodiscard]] btkTextStream* dka_stream_text(dka* object);
// Copies the engine's state into the stream's fields.
void dka_stream_sync(dka_stream* stream);
// The remote-mount answer passed to the kind's writes.
void dka_stream_set_remote(dka* object, bool remote);
// Closing a substitute that carries an enciphered-copy record: the content
// is written back enciphered when the record asks for it, and the
// substitute disposed. False (nothing done) without a record.
bool dka_close_enciphered_substitute(dka* substitute, int32_t* result);
