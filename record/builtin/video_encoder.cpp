/*
 * Turns BGRA pictures and 16-bit stereo sound into H.264 and AAC packets and writes them to a
 * fragmented MP4 through a file descriptor it opened itself. open_media_encoder checks the size,
 * builds the encoder and opens it: codecs and streams first, then the file, then the MP4 header.
 * Pictures are converted to YUV and sent straight to their codec, while sound waits in a FIFO
 * until a whole AAC frame is there; both paths end in drain, which hands finished packets to the
 * shared muxer. finish empties the codecs before the trailer and closes the file last, and the
 * destructor runs it when the caller did not. No lock is taken here, so calls on one encoder must
 * not overlap.
 */
#include "record/builtin/video_encoder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "record/state/library_files.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace halvo::record::builtin {

namespace {

std::string av_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// The muxer writes through our own descriptor: the whole file is a new file of its own, never one
// opened through a name that stood in the recordings folder (a link put at the name would lead the
// recording to a file elsewhere).
int write_descriptor(void* opaque, std::uint8_t* buf, int size) {
    const int fd = *static_cast<int*>(opaque);
    int done = 0;
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
    // interrupted call is simply repeated.
    while (done < size) {
        const ssize_t put = ::write(fd, buf + done, static_cast<std::size_t>(size - done));
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) return AVERROR(errno);
        done += static_cast<int>(put);
    }
    return done;
}

// AVSEEK_SIZE is a question about the file's size and must leave the position alone, so fstat
// answers it. AVSEEK_FORCE is an FFmpeg flag that lseek does not know, hence it is masked out of
// whence.
std::int64_t seek_descriptor(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? std::int64_t(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

constexpr int kWriteBufferBytes = 1 << 16;

// Owns the codecs, converters, frames, muxer and descriptor as raw handles that start out null or
// -1 and are freed in release. That lets an encoder whose open stopped halfway be destroyed like a
// complete one.
class FfmpegEncoder final : public MediaEncoder {
public:
    explicit FfmpegEncoder(const EncoderSettings& s) : settings_(s) {}

    ~FfmpegEncoder() override {
        // The trailer may be written only after a successful header, so an encoder that failed to
        // open skips finish and just frees what it holds. The error text of finish is dropped
        // here.
        if (header_written_ && !finished_) finish();
        release();
    }

    // Everything up to the file header; nothing is left on disk when a step fails.
    EncodeResult open() {
        if (avformat_alloc_output_context2(&format_, nullptr, "mp4", nullptr) < 0 || !format_)
            return "format MP4 indisponible";
        // Both streams must exist before the header is written, since the header describes them.
        // Opening the codecs before the file also means that a codec failure has nothing to
        // delete.
        if (auto error = open_video()) return error;
        if (settings_.audio) {
            if (auto error = open_audio()) return error;
        }
        const auto path = settings_.path.string();
        // The name is a fresh one: whatever stands there (a link, a file of the player's) is refused,
        // never opened through nor replaced.
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd_ < 0) return fmt::format("fichier {} : {}", path, av_text(AVERROR(errno)));
        auto* buffer = static_cast<unsigned char*>(av_malloc(kWriteBufferBytes));
        // The callbacks get the address of fd_, not its value, so this object must stay at the
        // same address while pb exists. The 1 makes the context writable.
        format_->pb = buffer ? avio_alloc_context(buffer, kWriteBufferBytes, 1, &fd_, nullptr, write_descriptor,
                                                  seek_descriptor)
                             : nullptr;
        if (!format_->pb) {
            // Without a context the buffer still belongs to this code; av_free accepts null, which
            // covers a failed av_malloc too.
            av_free(buffer);
            close_file();
            state::remove_plain_file(settings_.path);
            return fmt::format("fichier {} : {}", path, av_text(AVERROR(ENOMEM)));
        }
        // Written in fragments that each carry their own index, so whatever ends the program (a
        // kill, a logout, a full disk) leaves a file that plays up to its last whole fragment.
        // A fragment starts at each key frame and lasts at most kFragmentSpacing, also while the
        // picture is hidden and only sound comes.
        // Each fragment goes to the file as soon as it is complete, not when the buffer fills.
        format_->flush_packets = 1;
        AVDictionary* muxer = nullptr;
        av_dict_set(&muxer, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
        // The muxer takes microseconds: 2 × 10,000,000 ticks × 1,000,000 / 10,000,000 gives
        // 2,000,000, or 2 s.
        av_dict_set_int(&muxer, "frag_duration", kFragmentSpacing * 1'000'000 / kTicksPerSecond, 0);
        const int header = avformat_write_header(format_, &muxer);
        av_dict_free(&muxer);
        if (header < 0) {
            close_file();
            state::remove_plain_file(settings_.path);
            return fmt::format("en-tête MP4 : {}", av_text(header));
        }
        // From here on the destructor has to complete the file, as a header without finish would
        // leave the last packets unwritten.
        header_written_ = true;
        return std::nullopt;
    }

    EncodeResult send_frame(const platform::BgraView& picture, std::int64_t timestamp) override {
        if (finished_) return "encodeur fermé";
        if (picture.width != video_->width || picture.height != video_->height) return "image de taille inattendue";
        // The codec may still hold a reference to the buffer of the previous picture; this gives
        // picture_ a buffer of its own before sws_scale overwrites it.
        if (const int rc = av_frame_make_writable(picture_); rc < 0) return fmt::format("image : {}", av_text(rc));
        const std::uint8_t* planes[1] = {picture.pixels};
        const int strides[1] = {picture.stride};
        sws_scale(scaler_, planes, strides, 0, picture.height, picture_->data, picture_->linesize);

        const std::int64_t pts = video_stream_time(timestamp, last_pts_);
        last_pts_ = pts;
        // x264 counts its key-frame interval in pictures; a hidden stretch sends none, so the
        // spacing in time is kept here as well.
        const bool key = !last_key_pts_ || frames_since_key_ >= key_interval_frames() ||
                         pts - *last_key_pts_ >= kKeyFrameSpacing * kVideoTimescale / kTicksPerSecond;
        // At 30 pictures/s the count asks for a key frame after 60 pictures, and the clock after
        // 180,000 units of 90 kHz. If 10 pictures were sent since the last key frame and a 5 s
        // hidden stretch follows, the next picture is 450,000 units or more later and becomes a
        // key frame despite the low count.
        if (key) {
            last_key_pts_ = pts;
            frames_since_key_ = 0;
        }
        // The key picture counts as the first of its own interval, so with an interval of 60 the
        // pictures 0, 60 and 120 are key frames.
        ++frames_since_key_;
        // picture_ is reused, so the type has to be set again for ordinary pictures too; NONE
        // leaves the choice to x264.
        picture_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        picture_->pts = pts;
        if (const int rc = avcodec_send_frame(video_, picture_); rc < 0)
            return fmt::format("encodeur H.264 : {}", av_text(rc));
        return drain(video_, video_stream_);
    }

    EncodeResult send_audio(std::span<const std::uint8_t> bytes) override {
        if (finished_) return "encodeur fermé";
        if (!audio_) return "pas de piste son";
        // Whole sample frames only: a remainder of 1 to 3 bytes is dropped. 4,800 bytes make 1,200
        // sample frames.
        const int count = int(bytes.size() / kAudioFrameBytes);
        if (count == 0) return std::nullopt;
        left_.resize(count);
        right_.resize(count);
        std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(left_.data()),
                                reinterpret_cast<std::uint8_t*>(right_.data())};
        const std::uint8_t* in[1] = {bytes.data()};
        // Input and output have the same rate, so this only splits interleaved 16-bit samples into
        // two float planes, and count output places are enough.
        const int converted = swr_convert(resampler_, out, count, in, count);
        if (converted < 0) return fmt::format("son : {}", av_text(converted));
        if (av_audio_fifo_write(fifo_, reinterpret_cast<void**>(out), converted) < converted) return "son : mémoire";
        // The AAC encoder wants frames of exactly frame_size samples, except for the last. With a
        // frame_size of 1,024, 1,200 queued samples give one frame and leave 176 for the next call
        // or for finish.
        while (av_audio_fifo_size(fifo_) >= audio_->frame_size) {
            if (auto error = encode_sound(audio_->frame_size)) return error;
        }
        return std::nullopt;
    }

    EncodeResult finish() override {
        if (finished_) return std::nullopt;
        // Set before the work, so a second call returns at once even if a step below fails, and
        // later sends are refused.
        finished_ = true;
        EncodeResult first;
        // A failed step does not stop the following ones: the file is still completed as far as
        // possible, and the caller gets the first error, which is the likeliest cause of the
        // others.
        auto keep = [&](EncodeResult e) {
            if (e && !first) first = std::move(e);
        };
        if (audio_) {
            // The tail too short for a full AAC frame goes in before the flush, because a flushed
            // codec takes no more frames.
            if (const int rest = av_audio_fifo_size(fifo_); rest > 0) keep(encode_sound(rest));
            keep(flush(audio_, audio_stream_));
        }
        keep(flush(video_, video_stream_));
        // The trailer comes after both flushes, so that it covers their packets, and before
        // close_file, since it is written through the same descriptor.
        if (const int rc = av_write_trailer(format_); rc < 0) keep(fmt::format("fin du fichier : {}", av_text(rc)));
        if (const int rc = close_file(); rc < 0) keep(fmt::format("fermeture : {}", av_text(rc)));
        return first;
    }

private:
    // Two seconds of pictures: 60 at 30 pictures/s, 120 at 60. A rate of 0 counts as 1, which
    // keeps the interval at 2 instead of 0.
    int key_interval_frames() const { return int(2 * std::max<std::uint32_t>(settings_.fps, 1)); }

    EncodeResult open_video() {
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) return "encodeur H.264 indisponible";
        video_ = avcodec_alloc_context3(codec);
        video_->width = int(settings_.width);
        video_->height = int(settings_.height);
        video_->pix_fmt = AV_PIX_FMT_YUV420P;
        // Codec times are counted in 90 kHz units, the unit video_stream_time returns, so
        // send_frame can pass its result on unchanged.
        video_->time_base = {1, int(kVideoTimescale)};
        video_->framerate = {int(settings_.fps), 1};
        video_->sample_aspect_ratio = {1, 1};
        video_->bit_rate = settings_.bitrate;
        video_->gop_size = key_interval_frames();
        video_->max_b_frames = 0;  // decode order is picture order: the clip cutter relies on it
        video_->color_range = AVCOL_RANGE_MPEG;
        video_->colorspace = AVCOL_SPC_SMPTE170M;  // what the BGRA conversion below produces
        // MP4 keeps the codec parameters in the file header, so the codec must put them in its
        // extradata instead of repeating them in the stream.
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "preset", kX264Preset, 0);
        av_dict_set(&options, "forced-idr", "1", 0);
        const int rc = avcodec_open2(video_, codec, &options);
        av_dict_free(&options);
        if (rc < 0) return fmt::format("encodeur H.264 : {}", av_text(rc));

        video_stream_ = avformat_new_stream(format_, nullptr);
        if (!video_stream_) return "piste vidéo : mémoire";
        // Must follow avcodec_open2, which fills in the extradata copied here.
        avcodec_parameters_from_context(video_stream_->codecpar, video_);
        video_stream_->time_base = video_->time_base;
        video_stream_->avg_frame_rate = video_->framerate;

        // Source and target have the same size, so only the pixel format changes; send_frame
        // refuses pictures of another size for this reason.
        scaler_ = sws_getContext(video_->width, video_->height, AV_PIX_FMT_BGRA, video_->width, video_->height,
                                 AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
        picture_ = av_frame_alloc();
        if (!scaler_ || !picture_) return "conversion d'image indisponible";
        picture_->format = video_->pix_fmt;
        picture_->width = video_->width;
        picture_->height = video_->height;
        if (const int r = av_frame_get_buffer(picture_, 0); r < 0) return fmt::format("image : {}", av_text(r));
        return std::nullopt;
    }

    EncodeResult open_audio() {
        const AVCodec* codec = avcodec_find_encoder_by_name("aac");
        if (!codec) return "encodeur AAC indisponible";
        audio_ = avcodec_alloc_context3(codec);
        audio_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        audio_->sample_rate = int(kAudioRate);
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        av_channel_layout_copy(&audio_->ch_layout, &stereo);
        audio_->bit_rate = kAudioBitrate;
        audio_->time_base = {1, int(kAudioRate)};
        if (format_->oformat->flags & AVFMT_GLOBALHEADER) audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int rc = avcodec_open2(audio_, codec, nullptr); rc < 0)
            return fmt::format("encodeur AAC : {}", av_text(rc));

        audio_stream_ = avformat_new_stream(format_, nullptr);
        if (!audio_stream_) return "piste son : mémoire";
        avcodec_parameters_from_context(audio_stream_->codecpar, audio_);
        audio_stream_->time_base = audio_->time_base;

        if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLTP, int(kAudioRate), &stereo, AV_SAMPLE_FMT_S16,
                                int(kAudioRate), 0, nullptr) < 0 ||
            swr_init(resampler_) < 0)
            return "conversion du son indisponible";
        // Room for four AAC frames to begin with; av_audio_fifo_write enlarges the FIFO when more
        // arrives. frame_size is known only once the codec is open.
        fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, audio_->frame_size * 4);
        sound_ = av_frame_alloc();
        if (!fifo_ || !sound_) return "son : mémoire";
        sound_->format = audio_->sample_fmt;
        sound_->sample_rate = audio_->sample_rate;
        // Sizes the buffer allocated below for a full frame; encode_sound lowers the count for the
        // tail.
        sound_->nb_samples = audio_->frame_size;
        av_channel_layout_copy(&sound_->ch_layout, &stereo);
        if (const int r = av_frame_get_buffer(sound_, 0); r < 0) return fmt::format("son : {}", av_text(r));
        return std::nullopt;
    }

    // One frame of sound from the FIFO; its time is the count of sample frames encoded before it.
    EncodeResult encode_sound(int count) {
        if (const int rc = av_frame_make_writable(sound_); rc < 0) return fmt::format("son : {}", av_text(rc));
        sound_->nb_samples = count;
        if (av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), count) < count) return "son : lecture";
        // Times are in units of 1/48,000 s, so full frames of 1,024 samples are stamped 0, 1,024,
        // 2,048. A gap in the incoming sound is not seen here: whatever comes next is stamped
        // right behind the previous samples.
        sound_->pts = sound_pts_;
        sound_pts_ += count;
        if (const int rc = avcodec_send_frame(audio_, sound_); rc < 0)
            return fmt::format("encodeur AAC : {}", av_text(rc));
        return drain(audio_, audio_stream_);
    }

    EncodeResult flush(AVCodecContext* codec, AVStream* stream) {
        // A null frame tells the codec that no more input comes, which releases the packets it was
        // holding back. AVERROR_EOF means it was told already and is no failure.
        if (const int rc = avcodec_send_frame(codec, nullptr); rc < 0 && rc != AVERROR_EOF)
            return fmt::format("vidage : {}", av_text(rc));
        return drain(codec, stream);
    }

    // Takes out the packets that are ready after a frame or a flush. One frame may give none or
    // several.
    EncodeResult drain(AVCodecContext* codec, AVStream* stream) {
        AVPacket* packet = av_packet_alloc();
        if (!packet) return "paquet : mémoire";
        EncodeResult error;
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet);
            // Both codes are normal ends: EAGAIN when the codec needs more input, EOF when a
            // flushed codec is empty.
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) break;
            if (rc < 0) {
                error = fmt::format("encodage : {}", av_text(rc));
                break;
            }
            // The muxer may have picked another time base for the stream when the header was
            // written, so codec times are converted, not assumed equal.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer orders the packets of both streams by time and takes over the packet's
            // data, leaving packet blank for the next round.
            if (const int w = av_interleaved_write_frame(format_, packet); w < 0) {
                error = fmt::format("écriture : {}", av_text(w));
                break;
            }
        }
        av_packet_free(&packet);
        return error;
    }

    void release() {
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        sws_freeContext(scaler_);
        swr_free(&resampler_);
        if (fifo_) av_audio_fifo_free(fifo_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        if (format_) {
            // avformat_free_context frees the streams but not a custom pb, so the file has to be
            // closed first.
            close_file();
            avformat_free_context(format_);
        }
    }

    // Flushes what the muxer holds and closes our descriptor: the first error, else 0.
    int close_file() {
        int error = 0;
        if (format_ && format_->pb) {
            avio_flush(format_->pb);
            // avio_flush returns nothing; a failed write, such as on a full disk, shows up only in
            // this field, which has to be read before the context is freed.
            error = format_->pb->error;
            // Freed through the context, because FFmpeg may have replaced the buffer given to it,
            // and avio_context_free does not free it.
            av_freep(&format_->pb->buffer);
            avio_context_free(&format_->pb);
        }
        if (fd_ >= 0) {
            // An earlier write error is kept over a close error. Resetting fd_ makes a later call,
            // such as the one from release after finish, do nothing.
            if (::close(fd_) != 0 && error >= 0) error = AVERROR(errno);
            fd_ = -1;
        }
        return error;
    }

    EncoderSettings settings_;
    AVFormatContext* format_ = nullptr;
    int fd_ = -1;  // the whole file, written through format_->pb
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* video_stream_ = nullptr;
    AVStream* audio_stream_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    // Scratch planes for send_audio, kept between calls to reuse their memory.
    std::vector<float> left_, right_;
    // Time of the last picture in 90 kHz units, none before the first; it is what keeps picture
    // times strictly rising.
    std::optional<std::int64_t> last_pts_;
    std::optional<std::int64_t> last_key_pts_;
    int frames_since_key_ = 0;
    std::int64_t sound_pts_ = 0;
    bool header_written_ = false;
    bool finished_ = false;
};

}  // namespace

std::variant<std::unique_ptr<MediaEncoder>, std::string> open_media_encoder(const EncoderSettings& settings) {
    // The encoders' own statistics would go to the program's standard error at every recording.
    static std::once_flag quiet;
    // The FFmpeg log level belongs to the whole process, so setting it once is enough.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    // YUV 4:2:0 stores one colour sample per 2x2 block of pixels, so odd sizes are refused:
    // 1280x721 fails, 1280x720 passes.
    if (settings.width < 2 || settings.height < 2 || settings.width % 2 || settings.height % 2)
        return fmt::format("taille d'image refusée : {}x{}", settings.width, settings.height);
    auto encoder = std::make_unique<FfmpegEncoder>(settings);
    // Returning here destroys the encoder, which frees its handles without trying to finish a file
    // that has no header.
    if (auto error = encoder->open()) return *error;
    return std::unique_ptr<MediaEncoder>(std::move(encoder));
}

platform::BgraView fit_picture(const platform::BgraView& picture, std::int32_t width, std::int32_t height,
                               std::vector<std::uint8_t>& canvas) {
    // The result then points at the caller's pixels, otherwise at canvas, so it is valid only as
    // long as that memory is left unchanged.
    if (picture.width == width && picture.height == height) return picture;
    const std::size_t row_bytes = std::size_t(width) * 4;
    canvas.assign(row_bytes * height, 0);
    // Byte 3 of a BGRA pixel is its alpha; the zeros from assign are already black.
    for (std::size_t i = 3; i < canvas.size(); i += 4) canvas[i] = 0xff;
    const std::int32_t rows = std::min(height, picture.height);
    const std::size_t copy = std::size_t(std::min(width, picture.width)) * 4;
    // Rows are copied one at a time because the source stride may exceed its visible width. An
    // 800x600 picture on a 1280x720 canvas copies 600 rows of 3,200 bytes and leaves the right and
    // bottom black.
    for (std::int32_t y = 0; y < rows; ++y)
        std::memcpy(canvas.data() + row_bytes * y, picture.pixels + std::size_t(picture.stride) * y, copy);
    return {canvas.data(), width, height, std::int32_t(row_bytes)};
}

std::int64_t video_stream_time(std::int64_t timestamp, std::optional<std::int64_t> previous) {
    // Rounds to the nearest unit: 333,330 ticks become 3,000. One unit is about 111 ticks, so two
    // close pictures can land on the same value; a second 3,000 is then moved to 3,001, as the
    // encoder needs rising times.
    const std::int64_t t = av_rescale_q(timestamp, {1, int(kTicksPerSecond)}, {1, int(kVideoTimescale)});
    return previous && t <= *previous ? *previous + 1 : t;
}

}  // namespace halvo::record::builtin
