#include "engine/sound/AudioFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "SoundFixtures.h"
#include "engine/sound/AudioFileOGG.h"
#include "engine/sound/AudioFileWAVE.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace {

using namespace TovoGameSDK4th::Base::Sound;

class AudioFileTest : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        dir.Write(name, bytes);
        return dir.EnginePath() + "\\" + name;
    }
    TempDir dir;
};

TEST_F(AudioFileTest, ExtensionChoosesTheDecoder) {
    const std::string ogg = soundfix::Ogg(0.2);
    const std::string wave = soundfix::Wave(soundfix::Ramp(100), 2, 44100);
    struct Case {
        const char* name;
        bool isOgg;
        int type;
    } cases[] = {{"a.OGG", true, 2}, {"b.ogg", true, 2}, {"c.wav", false, 1}, {"d.oga", false, 1}, {"e", false, 1}};
    for (const Case& c : cases) {
        CAudioFile file;
        ASSERT_TRUE(file.Open(Write(c.name, c.isOgg ? ogg : wave))) << c.name;
        EXPECT_EQ(file.GetType(), c.type) << c.name;
    }
    // An Ogg Vorbis file under a WAVE name is not a RIFF file.
    CAudioFile wrong;
    EXPECT_FALSE(wrong.Open(Write("f.wav", ogg)));
    EXPECT_EQ(wrong.GetFormat(), nullptr);
    EXPECT_FALSE(wrong.Open(Write("missing.ogg", "")));
}

// An Ogg Vorbis file that cannot be opened says so in one log line that
// names it.
TEST_F(AudioFileTest, AnOggFileThatDoesNotOpenIsNamedInTheLog) {
    gloam::testing::LogCapture log;
    struct Case {
        const char* name;
        const char* bytes;  // null: no such file
    } cases[] = {{"absent.ogg", nullptr}, {"garbage.ogg", "ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.bytes != nullptr ? Write(c.name, c.bytes) : dir.EnginePath() + "\\" + c.name;
        CAudioFile file;
        EXPECT_FALSE(file.Open(path));
        const std::vector<std::string> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(path), std::string::npos) << lines[0];
    }
}

TEST_F(AudioFileTest, WaveHeaderAndDataSearch) {
    CAudioFileWAVE file;
    ASSERT_TRUE(file.Open(Write("a.wav", soundfix::Wave(soundfix::Ramp(4410), 2, 44100))));
    const WAVEFORMATEX* f = file.GetFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nChannels, 2);
    EXPECT_EQ(f->nAvgBytesPerSec, 176400u);
    EXPECT_EQ(f->cbSize, 18);
    EXPECT_DOUBLE_EQ(file.GetLength(), 0.1);
    // An empty data chunk (44 bytes) and an 18-byte fmt chunk both give no data.
    ASSERT_TRUE(file.Open(Write("b.wav", soundfix::Wave({}, 2, 44100))));
    EXPECT_EQ(file.GetLength(), 0.0);
    std::string odd = soundfix::Wave(soundfix::Ramp(100), 2, 44100);
    odd.insert(36, "\0\0", 2);
    ASSERT_TRUE(file.Open(Write("c.wav", odd)));
    EXPECT_EQ(file.GetLength(), 0.0);
    EXPECT_FALSE(file.Open(Write("d.wav", "RIFX" + odd.substr(4))));
}

TEST_F(AudioFileTest, WaveReadsAcrossTheEnd) {
    // 1000 frames a second: a millisecond is one 4-byte frame.
    const auto samples = soundfix::Ramp(100);
    CAudioFileWAVE file;
    ASSERT_TRUE(file.Open(Write("a.wav", soundfix::Wave(samples, 2, 1000))));
    std::vector<int16_t> out(400, 7);
    int end = 0;
    ASSERT_TRUE(file.Seek(0.090));
    EXPECT_EQ(file.Read(out.data(), 80, false, &end), 40u);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(out[0], samples[180]);
    EXPECT_EQ(file.Tell(), 0.0);
    // Looping: the same read comes back full, continued from the start.
    file.Seek(0.090);
    EXPECT_EQ(file.Read(out.data(), 80, true, &end), 80u);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(out[19], samples[199]);
    EXPECT_EQ(out[20], samples[0]);
    // A request several times the data wraps several times.
    file.Seek(0.0);
    EXPECT_EQ(file.Read(out.data(), 800, true, &end), 800u);
    EXPECT_EQ(out[200], samples[0]);
    EXPECT_EQ(out[399], samples[199]);
}

// 309 bytes: 65 words of filler between the format and a "data" tag at 296,
// then five bytes of 8-bit mono at 1000 Hz.  Every wrap of a looping read
// lands on the data start the open found; the header is not read again (a
// search there at every wrap made a few looped reads of this file take half
// a minute).
TEST_F(AudioFileTest, WaveRewindsToTheDataFoundAtOpen) {
    std::string bytes = soundfix::Wave({}, 1, 1000).substr(0, 36);
    bytes.replace(22, 14, std::string("\x01\x00\xE8\x03\x00\x00\xE8\x03\x00\x00\x01\x00\x08\x00", 14));
    while (bytes.size() < 296) bytes += "junk";
    bytes += std::string("data\x05\x00\x00\x00", 8) + "\x01\x02\x03\x04\x05";
    ASSERT_EQ(bytes.size(), 309u);
    const std::string path = Write("a.wav", bytes);
    CAudioFileWAVE file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_DOUBLE_EQ(file.GetLength(), 0.005);
    auto loopedReadRepeatsTheData = [&](uint32_t from) {
        std::vector<uint8_t> out(4000);
        int end = 1;
        EXPECT_EQ(file.Read(out.data(), 4000, true, &end), 4000u);
        EXPECT_EQ(end, 0);
        for (uint32_t i = 0; i < out.size(); ++i) {
            if (out[i] != (from + i) % 5 + 1) return ::testing::AssertionFailure() << "byte " << i;
        }
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(loopedReadRepeatsTheData(0));
    // The header on disk changes under the open file: a search would now
    // find no data, the stored start still serves every rewind and seek.
    {
        std::fstream disk(dir.Native("a.wav"), std::ios::in | std::ios::out | std::ios::binary);
        disk.seekp(296);
        disk.write("junk", 4);
    }
    EXPECT_TRUE(loopedReadRepeatsTheData(0));
    ASSERT_TRUE(file.Seek(0.003));
    EXPECT_TRUE(loopedReadRepeatsTheData(3));
    std::vector<uint8_t> tail(8);
    int end = 0;
    EXPECT_EQ(file.Read(tail.data(), 8, false, &end), 2u);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(file.Tell(), 0.0);
    EXPECT_EQ(file.Read(tail.data(), 1, false, &end), 1u);
    EXPECT_EQ(tail[0], 1);
}

// A script may ask for any time: every time past the data's length stands at
// its end.
TEST_F(AudioFileTest, WaveSeeksFarPastTheEndStandAtTheEnd) {
    CAudioFileWAVE file;
    ASSERT_TRUE(file.Open(Write("a.wav", soundfix::Wave(soundfix::Ramp(100), 2, 1000))));
    for (double seconds : {1.0, 1e13, 1e30, std::numeric_limits<double>::infinity()}) {
        ASSERT_TRUE(file.Seek(seconds)) << seconds;
        int16_t sample = 0;
        int end = 0;
        EXPECT_EQ(file.Read(&sample, 2, false, &end), 0u) << seconds;
        EXPECT_EQ(end, 1) << seconds;
    }
}

TEST_F(AudioFileTest, WaveSeekKeepsWholeFrames) {
    // Mono at 1500 Hz: a millisecond is 3 bytes, one and a half frames.
    std::vector<int16_t> samples(100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(0x0101 * (i + 1));
    CAudioFileWAVE file;
    ASSERT_TRUE(file.Open(Write("a.wav", soundfix::Wave(samples, 1, 1500))));
    ASSERT_TRUE(file.Seek(0.001));
    int16_t sample = 0;
    file.Read(&sample, 2, false, nullptr);
    EXPECT_EQ(sample, samples[1]);
}

TEST_F(AudioFileTest, TruncatedWaveIsClampedAndEmptyLoopEnds) {
    const auto samples = soundfix::Ramp(100);
    CAudioFileWAVE file;
    // The header claims ten times the data the file holds.
    ASSERT_TRUE(file.Open(Write("a.wav", soundfix::Wave(samples, 2, 44100, 4000))));
    EXPECT_DOUBLE_EQ(file.GetLength(), 0.002);
    std::vector<int16_t> out(1000);
    int end = 0;
    EXPECT_EQ(file.Read(out.data(), 2000, false, &end), 400u);
    EXPECT_EQ(end, 1);
    EXPECT_EQ(file.Read(out.data(), 2000, true, &end), 2000u);
    // A data chunk of no bytes ends a looping read instead of spinning.
    std::string empty = soundfix::Wave({}, 2, 44100);
    empty += std::string(8, '\0');
    ASSERT_TRUE(file.Open(Write("b.wav", empty)));
    EXPECT_EQ(file.GetLength(), 0.0);
    EXPECT_EQ(file.Read(out.data(), 64, true, &end), 0u);
    EXPECT_EQ(end, 1);
}

TEST_F(AudioFileTest, OggDecodesAsVorbisfileDoesAndLoops) {
    const std::string path = Write("a.ogg", soundfix::Ogg(0.5, 22050, 1));
    const auto whole = soundfix::DecodeOgg(dir.Native("a.ogg"));
    ASSERT_EQ(whole.size(), 11025u);
    CAudioFile file;
    ASSERT_TRUE(file.Open(path));
    const WAVEFORMATEX* f = file.GetFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nSamplesPerSec, 22050u);
    EXPECT_EQ(f->nBlockAlign, 2);
    EXPECT_EQ(f->nAvgBytesPerSec, 44100u);
    EXPECT_DOUBLE_EQ(file.GetLength(), 0.5);
    std::vector<int16_t> out(whole.size() + 100);
    int end = 0;
    EXPECT_EQ(file.Read(out.data(), static_cast<uint32_t>(out.size() * 2), false, &end), whole.size() * 2);
    EXPECT_EQ(end, 1);
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin()));
    ASSERT_TRUE(file.Seek(0.25));
    EXPECT_EQ(file.Read(out.data(), static_cast<uint32_t>(out.size() * 2), true, &end), out.size() * 2);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(out[whole.size() - 11025 / 2], whole[0]);
    // A damaged stream does not open.
    EXPECT_FALSE(file.Open(Write("b.ogg", "OggS" + std::string(100, 'x'))));
}

TEST_F(AudioFileTest, OggPositionAfterAFailedSeekIsTheStart) {
    // A stray byte before the last page: vorbisfile can no longer seek, and
    // a failed seek leaves it without a position.
    std::string ogg = soundfix::Ogg(0.2, 11025, 2);
    ogg.insert(ogg.rfind("OggS"), 1, '\xEE');
    CAudioFile file;
    ASSERT_TRUE(file.Open(Write("a.ogg", ogg)));
    EXPECT_FALSE(file.Seek(0.1));
    EXPECT_EQ(file.Tell(), 0.0);
    // Reading finds the stream again.
    std::vector<int16_t> out(512);
    EXPECT_EQ(file.Read(out.data(), 1024, false, nullptr), 1024u);
    EXPECT_GT(file.Tell(), 0.0);
    EXPECT_LT(file.Tell(), 0.2);
}

// A stream that meets damage vorbisfile cannot get past ends there, with one
// log line: the system library is not called again (a second decode after
// a bad link divides by zero).  A file whose first seek meets it does not
// open; one that meets it later (a damaged second link) plays up to it, and
// however it meets it, it reads nothing more and seeks nowhere after until
// it is opened again.
TEST_F(AudioFileTest, OggStopsAtTheFirstHardError) {
    gloam::testing::LogCapture log;
    const std::string damaged = soundfix::DamagedCodebookOgg();
    ASSERT_FALSE(damaged.empty());
    CAudioFile file;
    EXPECT_FALSE(file.Open(Write("damaged.ogg", damaged)));
    EXPECT_EQ(log.Take().size(), 1u);
    EXPECT_FALSE(file.IsOpen());

    const std::string first = soundfix::Reserial(soundfix::Ogg(0.3, 22050, 1), 7);
    Write("first.ogg", first);
    const auto whole = soundfix::DecodeOgg(dir.Native("first.ogg"));
    ASSERT_EQ(whole.size(), 6615u);
    const std::string chain = Write("chain.ogg", first + damaged);
    std::vector<int16_t> out(whole.size() + 1000);
    const auto bytes = static_cast<uint32_t>(out.size() * 2);
    struct Case {
        const char* way;
        std::function<void()> meet;
    } cases[] = {
        {"read through", [&] {
             int end = 0;
             EXPECT_EQ(file.Read(out.data(), bytes, false, &end), whole.size() * 2);
             EXPECT_EQ(end, 1);
             EXPECT_TRUE(std::equal(whole.begin(), whole.end(), out.begin()));
         }},
        {"looping read", [&] {
             int end = 0;
             EXPECT_EQ(file.Read(out.data(), bytes, true, &end), whole.size() * 2);
             EXPECT_EQ(end, 1);
         }},
        {"seek into the damage", [&] { EXPECT_FALSE(file.Seek(0.31)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_TRUE(file.Open(chain));
        c.meet();
        EXPECT_EQ(log.Take().size(), 1u);
        int end = 0;
        EXPECT_EQ(file.Read(out.data(), bytes, true, &end), 0u);
        EXPECT_EQ(end, 1);
        EXPECT_FALSE(file.Seek(0.0));
        EXPECT_GE(file.Tell(), 0.0);
        EXPECT_TRUE(log.Take().empty());
    }
}

}  // namespace
