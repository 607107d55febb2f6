/*
 * Encodes PCM samples into an Ogg Vorbis stream held in a string. An Encoder owns the library
 * states; Open sets them up and emits the header pages, and Write may follow only when Open has
 * succeeded. Write feeds the samples in blocks, and after each one Drain carries whatever the
 * encoder has ready from block to packet to page, where Append copies it out.
 */
#include "tools/demo/OggWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace demo {

namespace {

constexpr int kSerialNumber = 0x67646d6f;
constexpr long kChunkFrames = 4096;

// The encoder's state, released in one place whatever happens.
class Encoder {
public:
    ~Encoder() {
        // Released in the reverse of the order Open sets them up, as the later states refer to the
        // earlier ones. The flags skip states that never came to life.
        if (m_Stream) ogg_stream_clear(&m_OggStream);
        if (m_Block) vorbis_block_clear(&m_VorbisBlock);
        if (m_Dsp) vorbis_dsp_clear(&m_DspState);
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }

    bool Open(const Pcm& pcm, double quality, std::string* out) {
        m_Out = out;
        vorbis_info_init(&m_Info);
        vorbis_comment_init(&m_Comment);
        if (vorbis_encode_init_vbr(&m_Info, pcm.channels, pcm.rate, static_cast<float>(quality)) != 0) return false;
        vorbis_comment_add_tag(&m_Comment, "ENCODER", "gloamer demo generator");
        // Each step runs only if the one before succeeded, so a failure leaves the later flags
        // false and the destructor passes those states by.
        m_Dsp = vorbis_analysis_init(&m_DspState, &m_Info) == 0;
        m_Block = m_Dsp && vorbis_block_init(&m_DspState, &m_VorbisBlock) == 0;
        m_Stream = m_Block && ogg_stream_init(&m_OggStream, kSerialNumber) == 0;
        if (!m_Stream) return false;
        ogg_packet header, comment, code;
        if (vorbis_analysis_headerout(&m_DspState, &m_Comment, &header, &comment, &code) != 0) return false;
        ogg_stream_packetin(&m_OggStream, &header);
        ogg_stream_packetin(&m_OggStream, &comment);
        ogg_stream_packetin(&m_OggStream, &code);
        // The headers end on a page of their own, as players expect.
        ogg_page page;
        while (ogg_stream_flush(&m_OggStream, &page) != 0) Append(page);
        return true;
    }

    void Write(const Pcm& pcm) {
        const size_t frames = pcm.Frames();
        for (size_t done = 0; done < frames;) {
            // The last block takes what is left: 10000 frames go as 4096, 4096 and 1808.
            const long n = static_cast<long>(std::min<size_t>(kChunkFrames, frames - done));
            float** buffer = vorbis_analysis_buffer(&m_DspState, static_cast<int>(n));
            for (long i = 0; i < n; ++i) {
                for (int c = 0; c < pcm.channels; ++c) {
                    // Samples are interleaved by channel, so frame 5 of channel 1 in stereo is
                    // sample 11. The division maps -32768 to -1.0 and 32767 to just below 1.0.
                    buffer[c][i] = pcm.samples[(done + i) * pcm.channels + c] / 32768.0f;
                }
            }
            vorbis_analysis_wrote(&m_DspState, static_cast<int>(n));
            Drain();
            done += static_cast<size_t>(n);
        }
        // A count of zero makes the encoder give up the samples it still holds and mark the last
        // packet; without it the tail of the sound would be missing.
        vorbis_analysis_wrote(&m_DspState, 0);  // end of stream
        Drain();
    }

private:
    void Append(const ogg_page& page) {
        m_Out->append(reinterpret_cast<const char*>(page.header), static_cast<size_t>(page.header_len));
        m_Out->append(reinterpret_cast<const char*>(page.body), static_cast<size_t>(page.body_len));
    }

    void Drain() {
        ogg_packet packet;
        ogg_page page;
        while (vorbis_analysis_blockout(&m_DspState, &m_VorbisBlock) == 1) {
            vorbis_analysis(&m_VorbisBlock, nullptr);
            vorbis_bitrate_addblock(&m_VorbisBlock);
            while (vorbis_bitrate_flushpacket(&m_DspState, &packet) == 1) {
                ogg_stream_packetin(&m_OggStream, &packet);
                while (ogg_stream_pageout(&m_OggStream, &page) != 0) Append(page);
            }
        }
        // Until the last packet has gone in, a partly filled page stays in the stream for the next
        // block to fill.
        if (ogg_stream_eos(&m_OggStream) == 0) return;
        while (ogg_stream_flush(&m_OggStream, &page) != 0) Append(page);
    }

    vorbis_info m_Info{};
    vorbis_comment m_Comment{};
    vorbis_dsp_state m_DspState{};
    vorbis_block m_VorbisBlock{};
    ogg_stream_state m_OggStream{};
    bool m_Dsp = false, m_Block = false, m_Stream = false;
    // Borrowed from the caller; it must outlive the Encoder.
    std::string* m_Out = nullptr;
};

}  // namespace

bool EncodeOgg(const Pcm& pcm, double quality, std::string* out) {
    // A false return leaves this empty, since Open appends nothing before its last check has
    // passed.
    out->clear();
    if (pcm.channels < 1 || pcm.channels > 2 || pcm.Frames() == 0) return false;
    Encoder encoder;
    if (!encoder.Open(pcm, quality, out)) return false;
    encoder.Write(pcm);
    return true;
}

}  // namespace demo
