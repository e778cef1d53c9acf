// Decoding through the toolkit's dispatch against the libraries' own
// whole-image calls on the same files: PNG against libpng's simplified
// reader (png_image_finish_read, RGBA), JPEG against TurboJPEG's
// tjDecompress2 (RGBX), GIF against giflib's DGifSlurp followed by a plain
// composition of the frame onto an RGBA canvas. Each runs on an icon
// (32 x 32) and a 4-megapixel picture (2048 x 2048) and reports megapixels
// per second (MP_per_s).
#include "ui/images/img_codec.h"
#include "zarevud/rtlcore/memmgr.h"

#include <benchmark/benchmark.h>
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The same pixels encoded three ways. An empty png marks a picture that picture() has not filled
// yet.
struct Picture {
    int side;
    Bytes png, jpeg, gif;
};

// A smooth picture with some noise: what photographs and icons hold.
Bytes rgba_picture(int side)
{
    Bytes pixels(static_cast<size_t>(side) * side * 4);
    // A fixed seed makes the same pixels on every run, so the encoded files and the timings stay
    // comparable.
    uint32_t seed = 7;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245 + 12345;
            uint8_t* p = pixels.data() + (static_cast<size_t>(y) * side + x) * 4;
            // The noise is taken from the top bits of the generator, whose low bits repeat with
            // short periods: seed >> 28 adds 0 to 15 to red, and seed >> 29 below adds 0 to 7 to
            // blue.
            p[0] = static_cast<uint8_t>(x * 255 / side + (seed >> 28));
            p[1] = static_cast<uint8_t>(y * 255 / side);
            p[2] = static_cast<uint8_t>((x + y) * 127 / side + (seed >> 29));
            p[3] = 255;
        }
    }
    return pixels;
}

// Encodes the pixels through the toolkit's own writer and returns an empty vector when that fails.
Bytes write_with(int32_t format, int side, Bytes& pixels)
{
    // The shift binds tighter than the ors, so the format lands in the top byte beside the flags:
    // 7 becomes 0x07000000.
    ui_image_info info{UI_IMGINFO_WIDTH | UI_IMGINFO_HEIGHT | UI_IMGINFO_DEPTH | UI_IMGINFO_PIXELS | format << 24,
                       side, side, 32, -1, -1, pixels.data()};
    uint8_t* data = nullptr;
    size_t size = 0;
    if (_ui_image_write("bench", &info, &data, &size) != 0)
        return {};
    // The bytes are copied out first because the writer's buffer is released with freemem on the
    // next line.
    Bytes out(data, data + size);
    freemem(data);
    return out;
}

// Output callback for giflib: UserData is the vector handed to EGifOpen. Returning the full length
// reports success, as giflib takes a shorter count for a failed write.
int gif_write(GifFileType* gif, const GifByteType* bytes, int length)
{
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// A 256-colour GIF of the picture's colours folded into a 6 x 7 x 6 cube.
Bytes gif_picture(int side, const Bytes& rgba)
{
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, gif_write, &error);
    // giflib accepts only powers of two as a map size, so the 252 colours of the cube sit in 256
    // entries and the last four repeat the first four.
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    // Index i stands for red + 6 * green + 42 * blue in cube steps. Entry 100 has the steps 4, 2
    // and 2, which gives the colour (204, 84, 102).
    for (int i = 0; i < 256; ++i)
        map->Colors[i] = {static_cast<GifByteType>(i % 6 * 51), static_cast<GifByteType>(i / 6 % 7 * 42),
                          static_cast<GifByteType>(i / 42 % 6 * 51)};
    // The version has to be set before the screen descriptor, since writing that also writes the
    // file header.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, side, side, 8, 0, map);
    EGifPutImageDesc(gif, 0, 0, side, side, false, nullptr);
    std::vector<GifPixelType> line(static_cast<size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const uint8_t* p = rgba.data() + (static_cast<size_t>(y) * side + x) * 4;
            // The inverse of the palette loop: (210, 90, 110) falls into steps 4, 2 and 2, so 4 +
            // 12 + 84 = 100. The largest index is 5 + 36 + 210 = 251, which stays within a byte.
            line[static_cast<size_t>(x)] = static_cast<GifPixelType>(p[0] / 51 + p[1] / 42 * 6 + p[2] / 51 * 42);
        }
        EGifPutLine(gif, line.data(), side);
    }
    // Closing writes the end of the GIF through gif_write, so it must come before out is returned.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

// Builds each picture on first use and keeps it for the whole run. The benchmarks call it before
// their loops, so encoding is not timed. Every side other than 32 shares the large slot, so a
// further size needs a slot of its own.
const Picture& picture(int side)
{
    static Picture icon{32, {}, {}, {}};
    static Picture large{2048, {}, {}, {}};
    Picture& p = side == 32 ? icon : large;
    if (p.png.empty()) {
        Bytes pixels = rgba_picture(side);
        p.png = write_with(7, side, pixels);
        p.jpeg = write_with(6, side, pixels);
        p.gif = gif_picture(side, pixels);
    }
    return p;
}

void report(benchmark::State& state, int side)
{
    // kIsRate divides the total by the elapsed time. One pass at 2048 counts 4.19 megapixels, so
    // 10 ms a pass reads as about 419.
    state.counters["MP_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()) * side * side / 1e6,
                                                    benchmark::Counter::kIsRate);
}

void decode_ours(benchmark::State& state, const Bytes& file, int side)
{
    for (auto _ : state) {
        ui_image_info* frames = nullptr;
        const int32_t count = _ui_image_decode_frames("bench", file.data(), file.size(), &frames, nullptr);
        if (count != 1)
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(frames[0].pixels);
        // The pixels go before the array that holds their pointer. Both releases are inside the
        // timed loop, as the peers' buffers are.
        freemem(frames[0].pixels);
        freemem(frames);
    }
    report(state, side);
}

void BM_png_toolkit(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    decode_ours(state, picture(side).png, side);
}

void BM_png_libpng(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const Bytes& file = picture(side).png;
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // The format is chosen after the header is read, which fills in the image's own, and
        // before PNG_IMAGE_SIZE, which depends on it: 32 x 32 in RGBA takes 4096 bytes.
        image.format = PNG_FORMAT_RGBA;
        std::vector<uint8_t> out(PNG_IMAGE_SIZE(image));
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    report(state, side);
}

void BM_jpeg_toolkit(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    decode_ours(state, picture(side).jpeg, side);
}

void BM_jpeg_turbojpeg(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const Bytes& file = picture(side).jpeg;
    // One handle serves all passes, so its setup stays out of the timing.
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        int width = 0, height = 0, subsampling = 0, colorspace = 0;
        tjDecompressHeader3(handle, file.data(), static_cast<unsigned long>(file.size()), &width, &height, &subsampling,
                            &colorspace);
        std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
        // A pitch of 0 means tightly packed rows, width * 4 bytes each, which matches the size of
        // out.
        tjDecompress2(handle, file.data(), static_cast<unsigned long>(file.size()), out.data(), width, 0, height,
                      TJPF_RGBX, 0);
        benchmark::DoNotOptimize(out.data());
    }
    tjDestroy(handle);
    report(state, side);
}

void BM_gif_toolkit(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    decode_ours(state, picture(side).gif, side);
}

// A read position over a borrowed file. A new one is made for each pass, so every decode starts at
// byte 0.
struct GifSource {
    const Bytes* file;
    size_t at;
};

int gif_read(GifFileType* gif, GifByteType* into, int length)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    // The request is cut to what is left. At the end this gives 0, and the short count tells
    // giflib that the data has run out.
    const size_t take = std::min(static_cast<size_t>(length), source->file->size() - source->at);
    std::memcpy(into, source->file->data() + source->at, take);
    source->at += take;
    return static_cast<int>(take);
}

void BM_gif_giflib(benchmark::State& state)
{
    const int side = static_cast<int>(state.range(0));
    const Bytes& file = picture(side).gif;
    for (auto _ : state) {
        GifSource source{&file, 0};
        int error = 0;
        GifFileType* gif = DGifOpen(&source, gif_read, &error);
        DGifSlurp(gif);
        std::vector<uint8_t> canvas(static_cast<size_t>(gif->SWidth) * gif->SHeight * 4);
        const SavedImage& frame = gif->SavedImages[0];
        // A frame's own colour map takes precedence over the global one. The files from
        // gif_picture carry only the global map.
        const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
        for (int y = 0; y < frame.ImageDesc.Height; ++y) {
            for (int x = 0; x < frame.ImageDesc.Width; ++x) {
                const GifColorType& c = map->Colors[frame.RasterBits[static_cast<size_t>(y) * frame.ImageDesc.Width + x]];
                // The frame's offset is added to reach the canvas pixel: with Left 2 and Top 1 on
                // a canvas 32 wide, the frame's first pixel goes to byte (32 + 2) * 4 = 136.
                uint8_t* p = canvas.data() + (static_cast<size_t>(y + frame.ImageDesc.Top) * gif->SWidth + x +
                                              frame.ImageDesc.Left) * 4;
                p[0] = c.Red;
                p[1] = c.Green;
                p[2] = c.Blue;
                p[3] = 255;
            }
        }
        benchmark::DoNotOptimize(canvas.data());
        // This also frees the saved frames and colour maps, so frame and map must not be used
        // after it.
        DGifCloseFile(gif, &error);
    }
    report(state, side);
}

} // namespace

// The arguments are the sides that picture() has slots for.
BENCHMARK(BM_png_toolkit)->Arg(32)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_png_libpng)->Arg(32)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_jpeg_toolkit)->Arg(32)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_jpeg_turbojpeg)->Arg(32)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gif_toolkit)->Arg(32)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_gif_giflib)->Arg(32)->Arg(2048)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
