#pragma once
// Animation files: the frames of a turn of the picture (plot/turn.h) drawn
// on an image and written as an animated GIF, an animated WebP or a video
// (WebM with VP9, MP4 with H.264). Each format needs its library at build
// time; writes() and suffixesWritten() say which ones this build has.
//
// As every file of the program, the animation is written into a temporary
// file beside the target and renamed over it once complete: an animation
// dropped, cancelled or failed leaves nothing behind and an old file whole.
//
// Usage:
//   auto file = AnimationFile::open("tour.gif", QSize(640, 480), 25, &err);
//   file->progress = [](int done, int count) { return !cancelled; };
//   drawTurn(s, host, liste, cache, plan, *file, &err);
//   file->commit(&err);

#include "plot/turn.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace kal {

class AnimationEncoder;
class AtomicWriter;
class PainterSurface;

class AnimationFile : public FrameSink {
public:
    enum class Format { Gif, WebP, WebM, Mp4 };
    static constexpr int MaxFramesPerSecond = 60;

    // By the file name's suffix (.gif, .webp, .webm, .mp4, any case),
    // whether this build writes it or not.
    static std::optional<Format> formatOf(const QString& path);
    // Whether this build writes the format (its library was there).
    static bool writes(Format f);
    // The suffixes this build writes, in the order above ("gif", "webp"...).
    static QStringList suffixesWritten();
    // The size nearest to pixels that the format takes: a video's sides are
    // even (an odd one loses its last pixel); the others take any.
    static QSize sizeFor(Format f, QSize pixels);
    // "GIF animé", "WebP animé", "vidéo WebM (VP9)", "vidéo MP4 (H.264)".
    static QString formatName(Format f);

    // Null with a French reason when the format is unknown or not written
    // by this build, the size or the rate impossible, or the file cannot be
    // created. fps: frames per second, 1 to MaxFramesPerSecond.
    static std::unique_ptr<AnimationFile> open(const QString& path, QSize pixels, int fps,
                                               QString* err = nullptr);
    ~AnimationFile() override;

    // Drawn over each frame before it is written (the labels of a picture).
    std::function<void(Surface&)> decorate;
    // Called after each frame is written, with the frames written and their
    // number; false cancels the animation.
    std::function<bool(int done, int count)> progress;

    // The surface the frames are drawn on: QPainter on an image of the
    // file's size, as a PNG picture is drawn.
    Surface& frameSurface() override;
    PainterSurface& painter() { return *surface_; }
    // Writes the frame the image holds; false when it could not be written
    // (failure() says why) or when progress cancelled.
    bool frameDone(int k, int count) override;

    // The frame being drawn (the last one written once frameDone returned).
    const QImage& image() const { return image_; }
    Format format() const { return format_; }
    int framesWritten() const { return frames_; }
    // Why the last frame or the end could not be written, empty otherwise.
    const QString& failure() const { return failure_; }

    // Ends the animation and puts the file in place. False, with the French
    // reason in err, when it could not be written (the old file stays).
    bool commit(QString* err = nullptr);

private:
    AnimationFile() = default;

    Format format_ = Format::Gif;
    QString path_;
    QImage image_;
    std::unique_ptr<AtomicWriter> file_;
    std::unique_ptr<PainterSurface> surface_;
    std::unique_ptr<AnimationEncoder> encoder_;
    int frames_ = 0;
    bool done_ = false;
    QString failure_;
};

} // namespace kal
