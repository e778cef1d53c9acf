// LZSS with binary search trees over the ring: one tree per first byte
// holds the ring positions already written, so that every match the
// encoder emits refers to bytes the decoder has produced.
#include "ui/images/internal/img_lzss.h"

#include <cstring>

#include "zarevud/rtlcore/memmgr.h"

namespace {

constexpr int RING = 4096;
// The longest match the encoder looks for. The four length bits could express up to 18, and the
// decoder accepts that.
constexpr int LOOK_AHEAD = 16;
// A pair takes two bytes in the stream, so three is the shortest match that saves anything.
constexpr int MIN_MATCH = 3;
// Encoder and decoder must start at the same ring position, because pairs carry absolute positions
// and not distances.
constexpr int RING_START = RING - LOOK_AHEAD;
// One index past the ring. left and parent have an extra slot for it, so links of a missing child
// can be written without a test.
constexpr int NONE = RING;

struct lzss_coder {
    // The first 15 bytes are repeated behind the ring, so a comparison that starts near its end
    // runs on without wrapping.
    uint8_t ring[RING + LOOK_AHEAD - 1];
    int left[RING + 1];
    // Indices 4097 to 4352 are the roots, one for each first byte; a root uses only its right
    // link.
    int right[RING + 257];
    int parent[RING + 1];
    int match_position;
    int match_length;

    // The spaces match the decoder's initial ring. A parent of NONE marks a position as being in
    // no tree, which is what remove tests.
    void init()
    {
        std::memset(ring, ' ', sizeof ring);
        for (int i = RING + 1; i <= RING + 256; ++i)
            right[i] = NONE;
        for (int i = 0; i < RING; ++i)
            parent[i] = NONE;
    }

    // Inserts the string at r into its tree and finds the longest match.
    void insert(int r)
    {
        // Starts to the right, the only side on which a root has a child.
        int compare = 1;
        const uint8_t* key = &ring[r];
        int p = RING + 1 + key[0];
        right[r] = left[r] = NONE;
        match_length = 0;
        for (;;) {
            if (compare >= 0) {
                if (right[p] == NONE) {
                    right[p] = r;
                    parent[r] = p;
                    return;
                }
                p = right[p];
            } else {
                if (left[p] == NONE) {
                    left[p] = r;
                    parent[r] = p;
                    return;
                }
                p = left[p];
            }
            // Every string in this tree begins with the same byte, so the comparison starts at the
            // second.
            int i = 1;
            for (; i < LOOK_AHEAD; ++i) {
                compare = key[i] - ring[p + i];
                if (compare != 0)
                    break;
            }
            if (i > match_length) {
                match_position = p;
                match_length = i;
                if (match_length >= LOOK_AHEAD)
                    break;
            }
        }
        // An equal string replaces the older node, which leaves the tree.
        parent[r] = parent[p];
        left[r] = left[p];
        right[r] = right[p];
        // A missing child makes this write to the spare slot at NONE.
        parent[left[p]] = r;
        parent[right[p]] = r;
        if (right[parent[p]] == p)
            right[parent[p]] = r;
        else
            left[parent[p]] = r;
        parent[p] = NONE;
    }

    // Takes a position out of its tree; one that is in no tree is left as it is.
    void remove(int p)
    {
        if (parent[p] == NONE)
            return;
        int q;
        if (right[p] == NONE) {
            q = left[p];
        } else if (left[p] == NONE) {
            q = right[p];
        } else {
            // With two children, the largest node of the left subtree moves up, which keeps the
            // order. Its own left child first fills the gap it leaves.
            q = left[p];
            if (right[q] != NONE) {
                do
                    q = right[q];
                while (right[q] != NONE);
                right[parent[q]] = left[q];
                parent[left[q]] = parent[q];
                left[q] = left[p];
                parent[left[p]] = q;
            }
            right[q] = right[p];
            parent[right[p]] = q;
        }
        parent[q] = parent[p];
        if (right[parent[p]] == p)
            right[parent[p]] = q;
        else
            left[parent[p]] = q;
        parent[p] = NONE;
    }
};

// Up to eight items behind one flag byte, lowest bit first: a set bit marks a literal byte, a
// clear bit a two-byte pair.
struct lzss_group {
    uint8_t bytes[1 + 8 * 2];
    int used = 1;
    uint8_t mask = 1;

    void flush(LzssSinkFn* sink, void* context)
    {
        for (int i = 0; i < used; ++i)
            sink(context, bytes[i]);
        bytes[0] = 0;
        used = 1;
        mask = 1;
    }
};

} // namespace

// The sink gets the stream byte by byte, one finished group at a time. An empty input, or a lack
// of memory for the coder, produces no output.
void _ui_image_encode_lzss_hex(const uint8_t* bytes, size_t count, LzssSinkFn* sink, void* context)
{
    if (count == 0)
        return;
    auto* coder = static_cast<lzss_coder*>(getmem(sizeof(lzss_coder)));
    if (coder == nullptr)
        return;
    coder->init();
    size_t next = 0;
    // s is the next position to overwrite and stays 16 ahead of r around the ring: 4080 + 16 wraps
    // to 0.
    int s = 0;
    int r = RING_START;
    int length = 0;
    while (length < LOOK_AHEAD && next < count)
        coder->ring[r + length++] = bytes[next++];
    coder->insert(r);
    lzss_group group;
    group.bytes[0] = 0;
    do {
        // Near the end of the input a match can run past the last real byte, so it is cut to what
        // remains.
        if (coder->match_length > length)
            coder->match_length = length;
        if (coder->match_length < MIN_MATCH) {
            coder->match_length = 1;
            group.bytes[0] |= group.mask;
            group.bytes[group.used++] = coder->ring[r];
        } else {
            // Low eight bits of the position, then its high four bits beside the length less 3.
            // Position 4080 with length 5 becomes F0 F2.
            group.bytes[group.used++] = static_cast<uint8_t>(coder->match_position);
            group.bytes[group.used++] = static_cast<uint8_t>(((coder->match_position >> 4) & 0xF0) |
                                                             (coder->match_length - MIN_MATCH));
        }
        group.mask = static_cast<uint8_t>(group.mask << 1);
        if (group.mask == 0)
            group.flush(sink, context);
        // Kept in a local, because each insert below overwrites match_length.
        const int consumed = coder->match_length;
        int i = 0;
        for (; i < consumed && next < count; ++i) {
            const uint8_t c = bytes[next++];
            // The old string must leave its tree before its bytes change, or the tree's order
            // would no longer hold.
            coder->remove(s);
            coder->ring[s] = c;
            if (s < LOOK_AHEAD - 1)
                coder->ring[s + RING] = c;
            s = (s + 1) & (RING - 1);
            r = (r + 1) & (RING - 1);
            coder->insert(r);
        }
        // The input has run out: the window slides on without new bytes and shrinks until nothing
        // is left to encode.
        for (; i < consumed; ++i) {
            coder->remove(s);
            s = (s + 1) & (RING - 1);
            r = (r + 1) & (RING - 1);
            if (--length > 0)
                coder->insert(r);
        }
    } while (length > 0);
    if (group.used > 1)
        group.flush(sink, context);
    freemem(coder);
}

// Returns the number of bytes written. It stops when out is full or the stream ends, also in the
// middle of a group or a pair.
size_t _ui_image_decode_lzss(const uint8_t* stream, size_t size, uint8_t* out, size_t capacity)
{
    uint8_t ring[RING];
    std::memset(ring, ' ', sizeof ring);
    int r = RING_START;
    size_t at = 0;
    size_t produced = 0;
    while (at < size && produced < capacity) {
        const uint8_t flags = stream[at++];
        for (int bit = 0; bit < 8 && produced < capacity; ++bit) {
            if (flags & (1u << bit)) {
                if (at >= size)
                    return produced;
                const uint8_t c = stream[at++];
                out[produced++] = c;
                ring[r] = c;
                r = (r + 1) & (RING - 1);
            } else {
                if (size - at < 2)
                    return produced;
                const int position = stream[at] | ((stream[at + 1] & 0xF0) << 4);
                const int length = (stream[at + 1] & 0x0F) + MIN_MATCH;
                at += 2;
                for (int k = 0; k < length && produced < capacity; ++k) {
                    // Copied byte by byte because a match may overlap its own output: a position
                    // one behind r repeats the last byte.
                    const uint8_t c = ring[(position + k) & (RING - 1)];
                    out[produced++] = c;
                    ring[r] = c;
                    r = (r + 1) & (RING - 1);
                }
            }
        }
    }
    return produced;
}
