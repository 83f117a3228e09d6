// Video through FFmpeg: WebM with VP9 (libvpx-vp9) or MP4 with H.264
// (libx264, else OpenH264), in 4:2:0 with the BT.709 colours every player
// assumes for pictures of this size. Whether the system's libavcodec has
// the encoder is asked at run time: a build over FFmpeg without libvpx or
// libx264 writes the other format only, or none.
//
// The muxer writes the file itself, at the temporary path the atomic writer
// created (an MP4 goes back to its start to put the index in front, so that
// a browser plays it while it loads); the writer renames it into place.

#include "platform/animationencoder.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace kal {

namespace {

// The encoders tried for a format, in order of preference.
const AVCodec* findVideoEncoder(bool webm)
{
    static const char* const vp9[] = {"libvpx-vp9"};
    static const char* const h264[] = {"libx264", "libopenh264"};
    const auto pick = [](const auto& names) -> const AVCodec* {
        for (const char* n : names)
            if (const AVCodec* c = avcodec_find_encoder_by_name(n))
                return c;
        return nullptr;
    };
    return webm ? pick(vp9) : pick(h264);
}

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

class VideoEncoder : public AnimationEncoder {
public:
    VideoEncoder(QSize size, int fps, bool webm) : size_(size), fps_(fps), webm_(webm) {}
    ~VideoEncoder() override { close(); }

    bool open(const QString& path, QString* err)
    {
        const char* what = webm_ ? "WebM" : "MP4";
        const auto fail = [&](const QString& why) {
            *err = QStringLiteral("La vidéo %1 ne peut pas être écrite : %2.")
                       .arg(QLatin1String(what), why);
            close();
            return false;
        };
        const AVCodec* codec = findVideoEncoder(webm_);
        if (!codec)
            return fail(webm_ ? QStringLiteral("la bibliothèque du système n'a pas d'encodeur VP9")
                              : QStringLiteral("la bibliothèque du système n'a pas d'encodeur H.264"));
        // "file:" so that a name with a colon is not taken for a protocol.
        const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
        int e = avformat_alloc_output_context2(&format_, nullptr, webm_ ? "webm" : "mp4",
                                               url.constData());
        if (e < 0 || !format_)
            return fail(avError(e));
        stream_ = avformat_new_stream(format_, nullptr);
        codec_ = avcodec_alloc_context3(codec);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!stream_ || !codec_ || !frame_ || !packet_)
            return fail(QStringLiteral("mémoire insuffisante"));

        codec_->width = size_.width();
        codec_->height = size_.height();
        codec_->time_base = AVRational{1, fps_};
        codec_->framerate = AVRational{fps_, 1};
        codec_->pix_fmt = AV_PIX_FMT_YUV420P;
        codec_->gop_size = std::max(1, 2 * fps_);
        codec_->color_range = AVCOL_RANGE_MPEG;
        codec_->colorspace = AVCOL_SPC_BT709;
        codec_->color_primaries = AVCOL_PRI_BT709;
        codec_->color_trc = AVCOL_TRC_BT709;
        codec_->thread_count = 0; // as many as the encoder finds useful
        if (format_->oformat->flags & AVFMT_GLOBALHEADER)
            codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        const QByteArray name(codec->name);
        if (name == "libvpx-vp9") {
            // Constant quality at the real-time deadline's fastest speed: a
            // turn of 72 frames at 640 x 480 in under a second (the "good"
            // deadline takes three times longer for files a third smaller),
            // as close to the frames drawn as H.264 at its setting.
            codec_->bit_rate = 0;
            av_dict_set(&options, "crf", "32", 0);
            av_dict_set(&options, "deadline", "realtime", 0);
            av_dict_set(&options, "cpu-used", "8", 0);
            av_dict_set(&options, "row-mt", "1", 0);
        } else if (name == "libx264") {
            av_dict_set(&options, "crf", "20", 0);
            av_dict_set(&options, "preset", "veryfast", 0);
        } else {
            // An encoder without a quality setting: about 0.15 bit a pixel.
            codec_->bit_rate = std::max<int64_t>(
                200000, int64_t(size_.width()) * size_.height() * fps_ * 15 / 100);
        }
        e = avcodec_open2(codec_, codec, &options);
        av_dict_free(&options);
        if (e < 0)
            return fail(QStringLiteral("l'encodeur %1 refuse (%2)")
                            .arg(QLatin1String(codec->name), avError(e)));
        e = avcodec_parameters_from_context(stream_->codecpar, codec_);
        if (e < 0)
            return fail(avError(e));
        stream_->time_base = codec_->time_base;
        stream_->avg_frame_rate = codec_->framerate;

        frame_->format = codec_->pix_fmt;
        frame_->width = codec_->width;
        frame_->height = codec_->height;
        frame_->color_range = codec_->color_range;
        frame_->colorspace = codec_->colorspace;
        frame_->color_primaries = codec_->color_primaries;
        frame_->color_trc = codec_->color_trc;
        e = av_frame_get_buffer(frame_, 0);
        if (e < 0)
            return fail(avError(e));
        scale_ = sws_getContext(size_.width(), size_.height(), AV_PIX_FMT_BGRA, size_.width(),
                                size_.height(), AV_PIX_FMT_YUV420P,
                                SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP, nullptr,
                                nullptr, nullptr);
        if (!scale_)
            return fail(QStringLiteral("la conversion des couleurs n'a pas pu être préparée"));
        const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
        // Full-range RGB in, limited-range YUV out.
        sws_setColorspaceDetails(scale_, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);

        e = avio_open(&format_->pb, url.constData(), AVIO_FLAG_WRITE);
        if (e < 0)
            return fail(avError(e));
        AVDictionary* muxing = nullptr;
        if (!webm_)
            av_dict_set(&muxing, "movflags", "+faststart", 0);
        e = avformat_write_header(format_, &muxing);
        av_dict_free(&muxing);
        if (e < 0)
            return fail(avError(e));
        headerWritten_ = true;
        return true;
    }

    bool addFrame(const QImage& image, QString* err) override
    {
        int e = av_frame_make_writable(frame_);
        if (e >= 0) {
            // Opaque ARGB32 is B, G, R, A in memory on this machine's order.
            const uint8_t* src[1] = {image.constBits()};
            const int srcStride[1] = {int(image.bytesPerLine())};
            sws_scale(scale_, src, srcStride, 0, size_.height(), frame_->data, frame_->linesize);
            frame_->pts = k_;
            e = send(frame_);
        }
        if (e < 0) {
            *err = QStringLiteral("erreur de l'écriture vidéo (%1)").arg(avError(e));
            return false;
        }
        ++k_;
        return true;
    }

    bool finish(QString* err) override
    {
        int e = send(nullptr);
        if (e >= 0)
            e = av_write_trailer(format_);
        headerWritten_ = false;
        const int c = avio_closep(&format_->pb);
        if (e >= 0)
            e = c;
        if (e < 0) {
            *err = QStringLiteral("la vidéo n'a pas pu être terminée (%1)").arg(avError(e));
            return false;
        }
        return true;
    }

private:
    // Gives the encoder a frame (null: the end) and writes the packets it
    // has ready.
    int send(AVFrame* frame)
    {
        int e = avcodec_send_frame(codec_, frame);
        while (e >= 0) {
            e = avcodec_receive_packet(codec_, packet_);
            if (e == AVERROR(EAGAIN) || e == AVERROR_EOF)
                return 0;
            if (e < 0)
                return e;
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            e = av_interleaved_write_frame(format_, packet_);
        }
        return e;
    }

    void close()
    {
        if (format_ && format_->pb)
            avio_closep(&format_->pb);
        sws_freeContext(scale_);
        scale_ = nullptr;
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&codec_);
        avformat_free_context(format_);
        format_ = nullptr;
        stream_ = nullptr;
    }

    QSize size_;
    int fps_;
    bool webm_;
    AVFormatContext* format_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scale_ = nullptr;
    bool headerWritten_ = false;
    int64_t k_ = 0;
};

} // namespace

bool videoEncoderAvailable(bool webm) { return findVideoEncoder(webm) != nullptr; }

std::unique_ptr<AnimationEncoder> makeVideoEncoder(const QString& path, QSize size, int fps,
                                                   bool webm, QString* err)
{
    // FFmpeg's own messages (the encoders' statistics, its warnings) are
    // not the program's: what went wrong is told in French by the caller.
    av_log_set_level(AV_LOG_QUIET);
    auto encoder = std::make_unique<VideoEncoder>(size, fps, webm);
    QString why;
    if (!encoder->open(path, &why)) {
        if (err)
            *err = why;
        return nullptr;
    }
    return encoder;
}

} // namespace kal
