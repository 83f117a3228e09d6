// Animated WebP through libwebp's animation encoder, lossless: the frames
// come back exactly as drawn, and line drawings compress well that way.

#include "platform/animationencoder.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace kal {

namespace {

// Takes frames in order through addFrame, then finish once; the file's bytes reach out_ only
// there. A failed setup leaves encoder_ null or configured_ false, and the later calls report it.
class WebpEncoder : public AnimationEncoder {
public:
    WebpEncoder(QIODevice& out, QSize size, int fps) : out_(out), size_(size), fps_(fps)
    {
        WebPAnimEncoderOptions options;
        if (WebPAnimEncoderOptionsInit(&options)) {
            options.anim_params.loop_count = 0; // forever
            options.anim_params.bgcolor = 0xFF000000u;
            encoder_ = WebPAnimEncoderNew(size.width(), size.height(), &options);
        }
        if (WebPConfigInit(&config_)) {
            // The fastest lossless level: a turn of 72 frames takes about as
            // long to write as to draw.
            WebPConfigLosslessPreset(&config_, 0);
            // Stays false when the init fails too, so addFrame never uses an unfilled config_.
            configured_ = WebPValidateConfig(&config_) != 0;
        }
    }
    ~WebpEncoder() override
    {
        if (encoder_)
            WebPAnimEncoderDelete(encoder_);
    }

    bool addFrame(const QImage& image, QString* err) override
    {
        if (!encoder_ || !configured_) {
            *err = QStringLiteral("l'encodeur WebP n'a pas pu être préparé");
            return false;
        }
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) {
            *err = QStringLiteral("l'encodeur WebP n'a pas pu être préparé");
            return false;
        }
        // Keeps the import in ARGB; otherwise libwebp would convert the pixels to YUV and lose
        // exact colours.
        picture.use_argb = 1;
        // The import reads this many rows and columns, not image's own: image must be at least
        // this large, with four bytes per pixel.
        picture.width = size_.width();
        picture.height = size_.height();
        // Opaque ARGB32 is B, G, R, A in memory on this machine's order.
        const bool ok =
            WebPPictureImportBGRA(&picture, image.constBits(), int(image.bytesPerLine())) != 0
            && WebPAnimEncoderAdd(encoder_, &picture, int(frameStart(k_, fps_, 1000)), &config_) != 0;
        WebPPictureFree(&picture);
        if (!ok) {
            // A failed import leaves no message in the encoder; the text then falls back to
            // "mémoire".
            const char* why = WebPAnimEncoderGetError(encoder_);
            *err = QStringLiteral("erreur de l'écriture WebP (%1)")
                       .arg(why && *why ? QString::fromLatin1(why) : QStringLiteral("mémoire"));
            return false;
        }
        // Counts accepted frames only, so a refused frame leaves no gap in the timestamps.
        ++k_;
        return true;
    }

    bool finish(QString* err) override
    {
        WebPData data;
        // Lets WebPDataClear run on the failure path even when nothing was assembled.
        WebPDataInit(&data);
        // The null frame sets the end time of the last one: after 72 frames, numbered 0 to 71, k_
        // is 72.
        const bool ok = encoder_
                        && WebPAnimEncoderAdd(encoder_, nullptr, int(frameStart(k_, fps_, 1000)),
                                              nullptr)
                        && WebPAnimEncoderAssemble(encoder_, &data);
        if (!ok) {
            *err = QStringLiteral("l'animation WebP n'a pas pu être assemblée");
            WebPDataClear(&data);
            return false;
        }
        const qint64 n = qint64(data.size);
        // A partial write counts as a failure.
        const bool written = out_.write(reinterpret_cast<const char*>(data.bytes), n) == n;
        WebPDataClear(&data);
        if (!written)
            *err = QStringLiteral("l'animation WebP n'a pas pu être écrite");
        return written;
    }

private:
    // Not owned: the device must outlive the encoder.
    QIODevice& out_;
    QSize size_;
    int fps_;
    WebPAnimEncoder* encoder_ = nullptr;
    WebPConfig config_;
    bool configured_ = false;
    int k_ = 0;
};

} // namespace

std::unique_ptr<AnimationEncoder> makeWebpEncoder(QIODevice& out, QSize size, int fps)
{
    return std::make_unique<WebpEncoder>(out, size, fps);
}

} // namespace kal
