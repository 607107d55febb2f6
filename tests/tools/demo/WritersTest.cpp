// The generator's file writers, each read back by the engine's own reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "DemoFixture.h"
#include "engine/sound/AudioFileWAVE.h"
#include "platform/os/LittleEndian.h"
#include "tools/demo/BmpWriter.h"
#include "tools/demo/OggWriter.h"
#include "tools/demo/Synth.h"
#include "tools/demo/WaveWriter.h"

namespace {

using namespace demo_test;

// A picture of w x h pixels with colour f(x, y) and alpha a(x, y).
template <class Color>
demo::Canvas Picture(int w, int h, Color color) {
    demo::Canvas c(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) c.Set(x, y, color(x, y));
    }
    return c;
}

// The colour the reader gives for picture pixel (x, y), y from the top.
uint32_t ReadColor(Graphics2D::CImageFile& image, int x, int y) {
    // The stored rows run bottom-up: with a height of 3, y = 0 is stored row 2. The pitch includes
    // the row padding, so it cannot be replaced by 3 x width.
    const uint8_t* p = image.GetBits() + (image.GetSize().cy - 1 - y) * image.GetPitch() + 3 * x;
    // The bytes lie as blue, green, red; the result is 0xRRGGBB with the top byte clear, which is
    // why callers mask the alpha off the canvas colour.
    return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

class Writers : public GameFolderTest {
protected:
    void SetUp() override { Enter(m_Dir.Path()); }
    void Put(const std::string& name, const std::string& bytes) { m_Dir.Write(name, bytes); }
    TempDir m_Dir;
};

TEST_F(Writers, BitmapsAndPlanesReadBackExactly) {
    // Odd widths exercise the row padding; the alpha varies on its own.
    for (int width : {1, 3, 5, 8}) {
        SCOPED_TRACE(width);
        // No channel leaves 0 to 255: at x = 7, y = 2 alpha is 60 and red 224. The widest picture
        // has 8 x 3 = 24 colours, few enough for a 256-entry palette to hold them exactly, so both
        // formats can be held to equality.
        const demo::Canvas canvas = Picture(width, 3, [](int x, int y) {
            return demo::Argb(static_cast<uint32_t>(200 - 20 * x), static_cast<uint32_t>(30 * x + 7 * y),
                              static_cast<uint32_t>(10 * x), static_cast<uint32_t>(100 + y));
        });
        for (bool palette : {false, true}) {
            const std::string bmp = palette ? demo::EncodeBmp8(canvas) : demo::EncodeBmp24(canvas);
            // Bits per pixel: 14 bytes of file header, then offset 14 in the info header.
            EXPECT_EQ(os::le::Read16(bmp.data() + 28), palette ? 8 : 24);
            Put("p.bmp", bmp);
            Put("p.alp", demo::EncodeAlphaPlane(canvas));
            Graphics2D::CImageFile image;
            ASSERT_TRUE(image.Open("p.bmp"));
            // Only p.bmp is opened; the alpha must come from p.alp, found by the shared base name.
            ASSERT_NE(image.GetAlphaBits(), nullptr);
            for (int y = 0; y < 3; ++y) {
                for (int x = 0; x < width; ++x) {
                    EXPECT_EQ(ReadColor(image, x, y), canvas.Get(x, y) & 0xffffffu) << x << "," << y;
                    // Unlike the colour rows, the alpha rows run from the top and have no padding,
                    // so the index uses the plain width.
                    EXPECT_EQ(image.GetAlphaBits()[y * width + x], canvas.Get(x, y) >> 24) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(Writers, PaletteOfManyColoursStaysClose) {
    // 4096 colours into 256 entries.
    const demo::Canvas canvas = Picture(64, 64, [](int x, int y) {
        return demo::Argb(255, static_cast<uint32_t>(4 * x), static_cast<uint32_t>(4 * y), 90);
    });
    const demo::Palette palette = demo::ReduceColors(canvas.Pixels());
    EXPECT_EQ(palette.colors.size(), 256u);
    Put("p.bmp", demo::EncodeBmp8(canvas));
    Graphics2D::CImageFile image;
    ASSERT_TRUE(image.Open("p.bmp"));
    int worst = 0;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            const uint32_t got = ReadColor(image, x, y), want = canvas.Get(x, y);
            for (int shift = 0; shift < 24; shift += 8) {
                // Keeps the largest error of any single channel, so a good average cannot hide one
                // bad pixel.
                worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xff) -
                                                 static_cast<int>((want >> shift) & 0xff)));
            }
        }
    }
    // Colours step by 4 in red and green. Split evenly, 256 blocks of 4 x 4 colours span 12 per
    // channel, so a block's centre is at most 6 away; 8 leaves a little room.
    EXPECT_LE(worst, 8);
}

demo::Pcm Ramp(int channels, int frames) {
    demo::Pcm pcm;
    pcm.channels = channels;
    // The samples are interleaved and neighbours differ, so swapped channels would be noticed.
    // Longer ramps pass 32767 and wrap in the cast: i = 1021 gives 32777, stored as -32759.
    for (int i = 0; i < frames * channels; ++i) pcm.samples.push_back(static_cast<int16_t>(i * 37 - 5000));
    return pcm;
}

// A reduced copy averages each covered area; transparent pixels lend it
// their transparency but none of their colour.
TEST(Canvas, ReducedAveragesTheAreaWeightedByAlpha) {
    const demo::Canvas source = Picture(4, 2, [](int x, int) -> uint32_t {
        if (x == 0) return 0xff204060u;
        if (x == 1) return 0x00ff0000u;  // clear red: no colour in the mean
        return x == 2 ? 0xff000000u : 0x80ffffffu;
    });
    // Each result pixel covers a 2 x 2 area. The left one mixes opaque 204060 with clear red:
    // alpha is (255 + 0) / 2, rounded up to 128 (0x80), and the colour stays 204060.
    const demo::Canvas half = source.Reduced(2, 1);
    EXPECT_EQ(half.Get(0, 0), 0x80204060u);
    // (0 x 255 + 255 x 128) / 383 of white, alpha (255 + 128) / 2.
    EXPECT_EQ(half.Get(1, 0), 0xc0555555u);
    // A zero target size must give an empty canvas rather than a division by zero.
    EXPECT_EQ(demo::Canvas(16, 8).Reduced(0, 4).Width(), 0);
}

TEST_F(Writers, WaveHasTheCanonicalHeader) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // 4410 frames at 44100 per second are the 0.1 s checked below, for mono and stereo alike.
        const demo::Pcm pcm = Ramp(channels, 4410);
        const std::string wave = demo::EncodeWave(pcm);
        ASSERT_EQ(wave.size(), demo::kWaveHeaderBytes + pcm.samples.size() * 2);
        EXPECT_EQ(wave.substr(0, 4), "RIFF");
        // The RIFF size leaves out the tag and the size field itself, 8 bytes.
        EXPECT_EQ(os::le::Read32(wave.data() + 4), wave.size() - 8);
        EXPECT_EQ(wave.substr(8, 8), "WAVEfmt ");
        // A 16-byte format chunk starting at offset 20 ends at 36, where the data tag is expected.
        EXPECT_EQ(os::le::Read32(wave.data() + 16), 16u);
        EXPECT_EQ(wave.substr(36, 4), "data");
        EXPECT_EQ(os::le::Read32(wave.data() + 40), pcm.samples.size() * 2);

        Put("s.wav", wave);
        Sound::CAudioFileWAVE sound;
        ASSERT_TRUE(sound.Open("s.wav"));
        const WAVEFORMATEX* f = sound.GetFormat();
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->wFormatTag, 1);
        EXPECT_EQ(f->nChannels, channels);
        EXPECT_EQ(f->nSamplesPerSec, 44100u);
        EXPECT_EQ(f->nAvgBytesPerSec, 44100u * 2 * channels);
        EXPECT_EQ(f->nBlockAlign, 2 * channels);
        EXPECT_EQ(f->wBitsPerSample, 16);
        EXPECT_DOUBLE_EQ(sound.GetLength(), 0.1);
        std::vector<int16_t> back(pcm.samples.size());
        ASSERT_EQ(sound.Read(back.data(), static_cast<uint32_t>(back.size() * 2), false, nullptr), back.size() * 2);
        EXPECT_EQ(back, pcm.samples);
    }
}

demo::Pcm Tone(int channels, double seconds) {
    demo::Score score(44100, channels, seconds, false);
    demo::Note note;
    note.length = seconds;
    score.Add(note);
    return score.Render();
}

TEST_F(Writers, OggKeepsFormatAndExactLengthAndIsRepeatable) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        const demo::Pcm pcm = Tone(channels, 0.5);
        std::string ogg, again;
        ASSERT_TRUE(demo::EncodeOgg(pcm, 0.3, &ogg));
        ASSERT_TRUE(demo::EncodeOgg(pcm, 0.3, &again));
        // An Ogg stream carries a serial number; one drawn at random would make two encodings of
        // the same sound differ.
        EXPECT_TRUE(ogg == again);
        Put("s.ogg", ogg);
        Sound::CAudioFile sound;
        ASSERT_TRUE(sound.Open("s.ogg"));
        EXPECT_EQ(sound.GetFormat()->nChannels, channels);
        // The length is 22050 frames; any padding the encoder needs to fill its last block must
        // not count.
        EXPECT_DOUBLE_EQ(sound.GetLength(), 0.5);
    }
    std::string none;
    // Sound without samples is refused, not written as an empty stream.
    EXPECT_FALSE(demo::EncodeOgg(demo::Pcm{}, 0.3, &none));
}

TEST(Synth, LoopingScoreWrapsItsTailToTheStart) {
    // At 1000 frames per second a frame is a millisecond, so times read directly as sample
    // indexes.
    constexpr int kRate = 1000;
    for (bool loop : {false, true}) {
        demo::Score score(kRate, 1, 1.0, loop);
        demo::Note note;
        // The note runs from frame 900 to 1200 in a score of 1000, so 200 frames lie past the end.
        // A looping score has to mix them into frames 0 to 199; otherwise they are cut off. The
        // result is 1000 frames long in both cases.
        note.start = 0.9, note.length = 0.3, note.frequency = 50;
        note.envelope = {0.0, 0.0, 1.0, 0.0};
        score.Add(note);
        const demo::Pcm pcm = score.Render();
        ASSERT_EQ(pcm.Frames(), 1000u);
        int heardAtStart = 0;
        // Counts non-zero samples well inside the wrapped 200 frames. The limit of 120 out of 150
        // allows for samples that fall on a zero crossing: 50 Hz has a period of 20 frames, with
        // two crossings in each.
        for (int i = 0; i < 150; ++i) heardAtStart += pcm.samples[i] != 0;
        if (loop) {
            EXPECT_GT(heardAtStart, 120);  // the last 0.2 s of the note
        } else {
            EXPECT_EQ(heardAtStart, 0);
        }
    }
}

}  // namespace
