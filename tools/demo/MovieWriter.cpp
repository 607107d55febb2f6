/*
 * Builds an uncompressed AVI in memory from a list of equally sized canvases. The file is made
 * from the inside out: small helpers append numbers and tags to strings, finished bodies are
 * wrapped as chunks, and lists are chunks whose body opens with a kind tag. EncodeAvi gathers the
 * frame chunks and their index in one pass, then makes the headers and joins it all under RIFF.
 * Each size is known when its chunk is wrapped, so nothing has to be patched afterwards.
 */
#include "tools/demo/MovieWriter.h"

#include <cstdint>

namespace demo {

namespace {

// Low byte first, as RIFF wants on any host: 0x10 becomes the bytes 10 00 00 00.
void Put32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i) & 0xff));
}
void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xff));
    s.push_back(static_cast<char>(v >> 8));
}
void PutTag(std::string& s, const char* tag) { s.append(tag, 4); }

// A chunk: tag, size, the body and a pad byte to an even length.
std::string Chunk(const char* tag, const std::string& body) {
    std::string s;
    PutTag(s, tag);
    Put32(s, static_cast<uint32_t>(body.size()));
    s += body;
    // The pad is not counted in the size field: a 3-byte body stores 3 but takes 12 bytes with its
    // tag, size and pad.
    if (body.size() % 2 != 0) s.push_back('\0');
    return s;
}

std::string List(const char* kind, const std::string& body) {
    std::string inner;
    PutTag(inner, kind);
    return Chunk("LIST", inner + body);
}

// Bottom-up BGR rows padded to 4 bytes.
std::string FrameBytes(const Canvas& c) {
    // Width 5 needs 15 bytes of pixels; (15 + 3) & ~3 makes the row 16.
    const int pitch = (c.Width() * 3 + 3) & ~3;
    std::string bytes(static_cast<size_t>(pitch) * c.Height(), '\0');
    for (int y = 0; y < c.Height(); ++y) {
        char* row = bytes.data() + static_cast<size_t>(c.Height() - 1 - y) * pitch;
        for (int x = 0; x < c.Width(); ++x) {
            const uint32_t p = c.Get(x, y);
            row[x * 3 + 0] = static_cast<char>(p & 0xff);
            row[x * 3 + 1] = static_cast<char>(p >> 8 & 0xff);
            row[x * 3 + 2] = static_cast<char>(p >> 16 & 0xff);
        }
    }
    return bytes;
}

std::string MainHeader(int w, int h, int fps, uint32_t frames, uint32_t frameBytes) {
    std::string s;
    // The division drops the fraction, so 30 frames a second store 33333. It also needs fps above
    // zero, which EncodeAvi checks first.
    Put32(s, 1000000u / static_cast<uint32_t>(fps));  // microseconds a frame
    Put32(s, frameBytes * static_cast<uint32_t>(fps));
    Put32(s, 0);
    Put32(s, 0x10);  // has an index
    Put32(s, frames);
    Put32(s, 0);
    Put32(s, 1);  // streams
    Put32(s, frameBytes);
    Put32(s, static_cast<uint32_t>(w));
    Put32(s, static_cast<uint32_t>(h));
    for (int i = 0; i < 4; ++i) Put32(s, 0);
    return s;
}

std::string StreamHeader(int w, int h, int fps, uint32_t frames, uint32_t frameBytes) {
    std::string s;
    PutTag(s, "vids");
    PutTag(s, "DIB ");
    Put32(s, 0);  // flags
    Put16(s, 0), Put16(s, 0);  // priority, language
    Put32(s, 0);  // initial frames
    Put32(s, 1);  // scale
    // Rate over scale is the exact frame rate, free of the rounding in the main header.
    Put32(s, static_cast<uint32_t>(fps));
    Put32(s, 0);  // start
    Put32(s, frames);
    Put32(s, frameBytes);
    Put32(s, 0xffffffffu);  // quality
    Put32(s, 0);  // sample size
    Put16(s, 0), Put16(s, 0), Put16(s, static_cast<uint16_t>(w)), Put16(s, static_cast<uint16_t>(h));
    return s;
}

std::string BitmapHeader(int w, int h, uint32_t frameBytes) {
    std::string s;
    Put32(s, 40);
    Put32(s, static_cast<uint32_t>(w));
    // A positive height declares bottom-up rows, the order FrameBytes writes.
    Put32(s, static_cast<uint32_t>(h));
    Put16(s, 1);
    Put16(s, 24);
    Put32(s, 0);  // uncompressed
    Put32(s, frameBytes);
    for (int i = 0; i < 4; ++i) Put32(s, 0);
    return s;
}

}  // namespace

bool EncodeAvi(const std::vector<Canvas>& frames, int fps, std::string* out) {
    // Each refusal comes before the result is assigned, so a false return leaves *out as it was.
    if (frames.empty() || fps <= 0) return false;
    const int w = frames[0].Width(), h = frames[0].Height();
    std::string movie, index;
    for (const Canvas& frame : frames) {
        if (frame.Width() != w || frame.Height() != h) return false;
        const std::string bytes = FrameBytes(frame);
        PutTag(index, "00db");
        Put32(index, 0x10);  // a key frame
        // Taken before this frame is appended: the first entry is 4, the second 4 + 8 + the size
        // of the first frame.
        Put32(index, static_cast<uint32_t>(movie.size() + 4));  // from the "movi" tag
        Put32(index, static_cast<uint32_t>(bytes.size()));
        movie += Chunk("00db", bytes);
    }
    const auto count = static_cast<uint32_t>(frames.size());
    const auto frameBytes = static_cast<uint32_t>(FrameBytes(frames[0]).size());
    const std::string header =
        List("hdrl", Chunk("avih", MainHeader(w, h, fps, count, frameBytes)) +
                         List("strl", Chunk("strh", StreamHeader(w, h, fps, count, frameBytes)) +
                                          Chunk("strf", BitmapHeader(w, h, frameBytes))));
    std::string body;
    PutTag(body, "AVI ");
    body += header + List("movi", movie) + Chunk("idx1", index);
    *out = Chunk("RIFF", body);
    return true;
}

}  // namespace demo
