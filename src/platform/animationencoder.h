#pragma once
// The encoders behind AnimationFile, one a format, each built only when its
// library is there (KAL_HAVE_GIF, KAL_HAVE_WEBP, KAL_HAVE_VIDEO for FFmpeg).

#include <QImage>
#include <QIODevice>
#include <QString>

#include <memory>

namespace kal {

// Takes the frames one after the other, all of one size, and writes the
// file to out (a sequential device), as it goes or at finish().
class AnimationEncoder {
public:
    virtual ~AnimationEncoder() = default;
    // image: Format_ARGB32_Premultiplied, opaque. False with a French reason.
    virtual bool addFrame(const QImage& image, QString* err) = 0;
    // Writes what remains; false with a French reason.
    virtual bool finish(QString* err) = 0;
};

// The moment frame k begins, in units per second (100 for GIF, 1000 for
// WebP), at fps frames a second: rounded, so that the durations add up.
inline long long frameStart(int k, int fps, int units)
{
    return (static_cast<long long>(k) * units * 2 + fps) / (2LL * fps);
}

std::unique_ptr<AnimationEncoder> makeGifEncoder(QIODevice& out, QSize size, int fps);
std::unique_ptr<AnimationEncoder> makeWebpEncoder(QIODevice& out, QSize size, int fps);
// webm: WebM with VP9, else MP4 with H.264, written by the muxer itself into
// path (an MP4 is gone back over to put its index first), a file already
// created: the temporary file of the atomic writer, renamed once finished.
// Null, with the French reason in err, when the system's libraries lack the
// encoder or the file cannot be written.
std::unique_ptr<AnimationEncoder> makeVideoEncoder(const QString& path, QSize size, int fps,
                                                   bool webm, QString* err);
// Whether the system's libraries have the video encoder.
bool videoEncoderAvailable(bool webm);

} // namespace kal
