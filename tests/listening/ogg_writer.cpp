/*
 * Encodes raw samples into a complete Ogg Vorbis stream in memory with libvorbis and libogg.
 * Samples go to the encoder in chunks; the blocks it yields become packets, the packets pages, and
 * each finished page is appended to one byte array. The three header packets have to come first,
 * and an end mark has to follow the last samples.
 */
#include "tests/listening/ogg_writer.h"

#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <ctime>

namespace tembrio::test {

namespace {

void append(QByteArray& out, const ogg_page& page) {
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
}

}  // namespace

QByteArray encode_ogg_vorbis(std::span<const float> interleaved, int channels, int rate,
                             float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    // Settings the encoder refuses give an empty array; only `info` exists yet to be cleared.
    if (vorbis_encode_init_vbr(&info, channels, rate, quality) != 0) {
        vorbis_info_clear(&info);
        return {};
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 1);

    QByteArray out;
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) append(out, page);

    // An incomplete last frame is dropped: 5 samples in 2 channels make 2 frames.
    const std::size_t frames = interleaved.size() / std::size_t(channels);
    std::size_t at = 0;
    bool ended = false;
    while (!ended) {
        // 2500 frames go in as 1024, 1024 and 452; the fourth pass gets 0, which tells the encoder
        // the stream ends. Empty input gets there at once.
        const std::size_t count = std::min<std::size_t>(1024, frames - at);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (std::size_t f = 0; f < count; ++f) {
                for (int c = 0; c < channels; ++c) {
                    buffer[c][f] = interleaved[(at + f) * std::size_t(channels) + std::size_t(c)];
                }
            }
            vorbis_analysis_wrote(&dsp, int(count));
            at += count;
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    append(out, page);
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
        // Nothing can follow the end mark, so the loop stops here even if no page carried the end
        // flag.
        if (count == 0) ended = true;
    }
    while (ogg_stream_flush(&stream, &page) != 0) append(out, page);

    // Cleared in reverse order of setup, as the block refers to `dsp` and `dsp` to `info`.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace tembrio::test
