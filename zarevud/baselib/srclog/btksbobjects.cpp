// This module implements the session recorder's per-object data: 64-bit
// keys (handles or small integers) numbered by serial, and for each serial
// a recorded and a replayed binary stream in the stream directories.
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include "zarevud/baselib/srclog/btksbrecorder.h"
#include "zarevud/baselib/srclog/internal/sbstate.h"
#include "zarevud/baselib/streamsrc/btkfilestream.h"
#include "zarevud/baselib/streamsrc/btkserializer.h"

namespace {

// The all-ones key stands for no object: RegisterIntKey gives it for -1, and RegisterKey and
// SerialOf answer it with serial -1.
constexpr uint64_t NO_KEY = uint64_t(-1);

// The key lock guards the key map, the serial counter and both stream maps;
// opening the replay streams takes it again to open the record stream.
std::recursive_mutex s_key_lock;
// Null until btk_sb_setup_keys runs; the controller methods below dereference it and the stream
// maps unchecked, so setup must come first.
btkMap<uint64_t, int32_t>* s_serials = nullptr;
// Only counts up: UnregisterKey does not give a serial back, so a later key cannot take over an
// earlier key's stream file.
int32_t s_next_serial = 0;
// One reference each.
std::map<int32_t, btkFileStream*>* s_replay_streams = nullptr;
std::map<int32_t, btkFileStream*>* s_record_streams = nullptr;

std::string stream_path(const std::string& directory, int32_t serial)
{
    char name[16];
    // At least four hex digits: serial 26 gives "001a", and 0x12345 gives "12345". Eight digits at
    // most, so the buffer suffices.
    std::snprintf(name, sizeof name, "%04x", unsigned(serial));
    return btk_sb_join(directory, name);
}

// Closes and releases the serial's stream, if any.
void drop_stream(std::map<int32_t, btkFileStream*>& streams, int32_t serial)
{
    auto found = streams.find(serial);
    if (found == streams.end())
        return;
    // Closed explicitly because hand_out may have given references to callers; Release alone would
    // leave the file open while they hold them.
    found->second->Close();
    found->second->Release();
    streams.erase(found);
}

// Opens the serial's stream in the directory and keeps it (replacing an
// earlier one); false when the file cannot be opened.
bool open_stream(std::map<int32_t, btkFileStream*>& streams, int32_t serial, const std::string& directory,
                 bool for_writing)
{
    auto* stream = new btkFileStream;
    // Becomes the map's reference on success and is given back when opening fails.
    stream->AddRef();
    const std::string path = stream_path(directory, serial);
    const bool opened = for_writing ? stream->OpenWrite(path.c_str(), btkBinarySerializer::Instance())
                                    : stream->OpenRead(path.c_str(), btkBinarySerializer::Instance());
    if (!opened) {
        stream->Release();
        return false;
    }
    // Dropped only once the new stream is open, so a failed open leaves the earlier one in the
    // map.
    drop_stream(streams, serial);
    streams[serial] = stream;
    return true;
}

// Any stream already in the caller's pointer is released first, so it must be null or an owned
// reference. On success the caller owns a new reference; on a miss the pointer stays null.
template <class Interface>
bool hand_out(std::map<int32_t, btkFileStream*>& streams, int32_t serial, Interface** stream)
{
    if (*stream != nullptr) {
        (*stream)->Release();
        *stream = nullptr;
    }
    auto found = streams.find(serial);
    if (found == streams.end())
        return false;
    found->second->AddRef();
    *stream = found->second;
    return true;
}

}  // namespace

void btk_sb_setup_keys()
{
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    // Each map is made only when missing, so a repeated setup keeps registered keys and open
    // streams.
    if (s_serials == nullptr)
        s_serials = new btkMap<uint64_t, int32_t>(btkKeyCompare_UInt64);
    if (s_replay_streams == nullptr)
        s_replay_streams = new std::map<int32_t, btkFileStream*>;
    if (s_record_streams == nullptr)
        s_record_streams = new std::map<int32_t, btkFileStream*>;
}

void btk_sb_close_streams()
{
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    // drop_stream erases the entry it closes, which ends the loop; the emptied maps stay usable.
    for (std::map<int32_t, btkFileStream*>* streams : { s_replay_streams, s_record_streams })
        while (streams != nullptr && !streams->empty())
            drop_stream(*streams, streams->begin()->first);
}

int32_t btkSbController::RegisterKey(uint64_t key)
{
    if (key == NO_KEY)
        return -1;
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    const int32_t serial = s_next_serial++;
    s_serials->Set(key, serial);
    return serial;
}

uint64_t btkSbController::RegisterIntKey(int32_t n)
{
    if (n == -1)
        return NO_KEY;
    // Unsigned arithmetic wraps instead of overflowing, then the result is sign-extended: 1 gives
    // 0x1234567c, 0x20000000 gives 0xffffffff92345678. The low two bits are always zero, so no
    // result equals NO_KEY.
    const auto key = uint64_t(int64_t(int32_t(uint32_t(n) * 4u + 0x12345678u)));
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    s_serials->Set(key, s_next_serial++);
    return key;
}

int32_t btkSbController::SerialOf(uint64_t key)
{
    if (key == NO_KEY)
        return -1;
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    const int32_t* serial = s_serials->Find(key);
    return serial != nullptr ? *serial : -1;
}

void btkSbController::UnregisterKey(uint64_t key)
{
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    const int32_t* found = s_serials->Find(key);
    if (found == nullptr)
        return;
    // Copied before Remove, since found refers to the map's own entry.
    const int32_t serial = *found;
    s_serials->Remove(key);
    drop_stream(*s_replay_streams, serial);
    drop_stream(*s_record_streams, serial);
}

int32_t btkSbController::OpenRecordStream(int32_t serial)
{
    if (serial == -1)
        return -1;
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    if (!open_stream(*s_record_streams, serial, s_sb_settings.record_stream_directory, true))
        return -1;
    return serial;
}

void btkSbController::OpenReplayStreams(int32_t serial, int32_t other)
{
    // The second serial only gates the call; no stream is opened for it. Failed opens are ignored
    // here and show up later as false from the getters.
    if (serial == -1 || other == -1)
        return;
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    (void)open_stream(*s_replay_streams, serial, s_sb_settings.replay_stream_directory, false);
    (void)OpenRecordStream(serial);
}

bool btkSbController::GetReplayStream(int32_t serial, btkIStream** stream)
{
    // Held across lookup and AddRef, so another thread cannot drop the stream in between.
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    return hand_out(*s_replay_streams, serial, stream);
}

bool btkSbController::GetRecordStream(int32_t serial, btkOStream** stream)
{
    std::lock_guard<std::recursive_mutex> hold(s_key_lock);
    // False until OpenRecordStream has succeeded for the serial, and again after its key is
    // unregistered.
    return hand_out(*s_record_streams, serial, stream);
}
