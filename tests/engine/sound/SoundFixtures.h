// Sound fixtures made in memory: WAVE files and Ogg Vorbis files encoded
// with libvorbisenc, and a whole-file decode to compare playback with.
#pragma once

#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace soundfix {

inline void Put16(std::string& s, uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
}
inline void Put32(std::string& s, uint32_t v) {
    Put16(s, static_cast<uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<uint16_t>(v >> 16));
}

// A canonical 44-byte header WAVE file; `claimed` overrides the data size.
inline std::string Wave(const std::vector<int16_t>& samples, uint16_t channels, uint32_t rate,
                        int64_t claimed = -1) {
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string s = "RIFF";
    Put32(s, 36 + bytes);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, channels);
    Put32(s, rate);
    Put32(s, rate * channels * 2);
    Put16(s, static_cast<uint16_t>(channels * 2));
    Put16(s, 16);
    s += "data";
    Put32(s, claimed >= 0 ? static_cast<uint32_t>(claimed) : bytes);
    for (int16_t v : samples) Put16(s, static_cast<uint16_t>(v));
    return s;
}

// Interleaved stereo frames whose value encodes the frame index (left) and
// its negation (right), wrapping at 30000: every frame of a stretch is
// unique, so a gap or a repeat shows.
inline std::vector<int16_t> Ramp(uint32_t frames, int start = 1) {
    std::vector<int16_t> out(size_t{frames} * 2);
    for (uint32_t i = 0; i < frames; ++i) {
        const int v = static_cast<int>((i + start) % 30000) + 1;
        out[i * 2] = static_cast<int16_t>(v);
        out[i * 2 + 1] = static_cast<int16_t>(-v);
    }
    return out;
}

// An Ogg Vorbis file of `seconds` of a stereo chirp at `rate`.
inline std::string Ogg(double seconds, uint32_t rate = 44100, int channels = 2) {
    vorbis_info vi;
    vorbis_info_init(&vi);
    vorbis_encode_init_vbr(&vi, channels, static_cast<long>(rate), 0.1f);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1);
    std::string out;
    auto flushPage = [&](ogg_page& og) {
        out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
    };
    ogg_packet header, comment, code;
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0) flushPage(og);
    const long total = static_cast<long>(seconds * rate);
    long done = 0;
    bool eos = false;
    while (!eos) {
        const long n = std::min<long>(4096, total - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                const double t = static_cast<double>(done + i) / rate;
                const double v = 0.4 * std::sin(2 * M_PI * (220.0 + 200.0 * t) * t) + 0.05;
                for (int c = 0; c < channels; ++c) buffer[c][i] = static_cast<float>(c == 0 ? v : -v);
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) != 0) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    flushPage(og);
                    if (ogg_page_eos(&og) != 0) eos = true;
                }
            }
        }
    }
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// The Ogg pages of `ogg` moved to logical stream `serial`, so that it can
// be chained with another stream.
inline std::string Reserial(const std::string& ogg, uint32_t serial) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* in = ogg_sync_buffer(&sync, static_cast<long>(ogg.size()));
    std::memcpy(in, ogg.data(), ogg.size());
    ogg_sync_wrote(&sync, static_cast<long>(ogg.size()));
    std::string out;
    ogg_page og;
    while (ogg_sync_pageout(&sync, &og) == 1) {
        for (int i = 0; i < 4; ++i) og.header[14 + i] = static_cast<unsigned char>(serial >> (8 * i));
        ogg_page_checksum_set(&og);
        out.append(reinterpret_cast<const char*>(og.header), static_cast<size_t>(og.header_len));
        out.append(reinterpret_cast<const char*>(og.body), static_cast<size_t>(og.body_len));
    }
    ogg_sync_clear(&sync);
    return out;
}

#ifdef GLOAM_SOURCE_DIR
// A file the Ogg reader must refuse (fuzz/regressions/ogg; the tests only):
// mono 22050 Hz whose codebook is over-subscribed.  vorbisfile opens it, its
// first decode answers a bad-link error, and a second decode divides by
// zero in the system library.
inline std::string DamagedCodebookOgg() {
    std::ifstream in(GLOAM_SOURCE_DIR "/fuzz/regressions/ogg/oversubscribed_codebook.ogg", std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
#endif

// The whole file decoded with vorbisfile straight from disk.
inline std::vector<int16_t> DecodeOgg(const std::string& nativePath) {
    std::vector<int16_t> pcm;
    OggVorbis_File vf;
    if (ov_fopen(nativePath.c_str(), &vf) != 0) return pcm;
    char buffer[8192];
    for (;;) {
        const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, nullptr);
        if (n == 0) break;
        if (n < 0) continue;
        const auto* s = reinterpret_cast<const int16_t*>(buffer);
        pcm.insert(pcm.end(), s, s + n / 2);
    }
    ov_clear(&vf);
    return pcm;
}

}  // namespace soundfix
