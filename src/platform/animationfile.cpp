/*
 * Turns a series of drawn pictures into an animated GIF, WebP, WebM or MP4 file, the format being
 * chosen by the path's suffix. open() checks the request, then prepares the file, the image, the
 * encoder and the drawing surface. The caller draws each picture on frameSurface() and calls
 * frameDone() after it, the same image serving for all the frames. The file is put in place by
 * commit(); an object destroyed without it cancels the file.
 */
#include "platform/animationfile.h"

#include "definitions/safefile.h"
#include "platform/animationencoder.h"
#include "platform/paintersurface.h"

#include <QFileInfo>

#include <algorithm>

namespace kal {

std::optional<AnimationFile::Format> AnimationFile::formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("gif"))
        return Format::Gif;
    if (suffix == QLatin1String("webp"))
        return Format::WebP;
    if (suffix == QLatin1String("webm"))
        return Format::WebM;
    if (suffix == QLatin1String("mp4"))
        return Format::Mp4;
    return std::nullopt;
}

bool AnimationFile::writes(Format f)
{
    switch (f) {
    case Format::Gif:
#ifdef KAL_HAVE_GIF
        return true;
#else
        return false;
#endif
    case Format::WebP:
#ifdef KAL_HAVE_WEBP
        return true;
#else
        return false;
#endif
    case Format::WebM:
    case Format::Mp4:
#ifdef KAL_HAVE_VIDEO
        // Built in is not enough for video: the system's libraries must have the encoder too, so
        // the answer may differ between machines.
        return videoEncoderAvailable(f == Format::WebM);
#else
        return false;
#endif
    }
    return false;
}

QStringList AnimationFile::suffixesWritten()
{
    QStringList out;
    const std::pair<Format, const char*> all[] = {
        {Format::Gif, "gif"}, {Format::WebP, "webp"}, {Format::WebM, "webm"}, {Format::Mp4, "mp4"}};
    for (const auto& [f, suffix] : all)
        if (writes(f))
            out.append(QLatin1String(suffix));
    return out;
}

QSize AnimationFile::sizeFor(Format f, QSize pixels)
{
    if (f != Format::WebM && f != Format::Mp4)
        return pixels;
    // Clearing the lowest bit rounds an odd side down: 641x481 becomes 640x480. A side of 1 would
    // become 0, hence the minimum of 2.
    return QSize(std::max(2, pixels.width() & ~1), std::max(2, pixels.height() & ~1));
}

QString AnimationFile::formatName(Format f)
{
    switch (f) {
    case Format::Gif: return QStringLiteral("GIF animé");
    case Format::WebP: return QStringLiteral("WebP animé");
    case Format::WebM: return QStringLiteral("vidéo WebM (VP9)");
    case Format::Mp4: return QStringLiteral("vidéo MP4 (H.264)");
    }
    return {};
}

std::unique_ptr<AnimationFile> AnimationFile::open(const QString& path, QSize pixels, int fps,
                                                   QString* err)
{
    const auto fail = [&](const QString& m) {
        if (err)
            *err = m;
        return nullptr;
    };
    const auto fmt = formatOf(path);
    const QStringList written = suffixesWritten();
    const QString which = written.isEmpty()
        ? QStringLiteral("cette version n'écrit aucune animation")
        : QStringLiteral("cette version écrit : .") + written.join(QStringLiteral(", ."));
    if (!fmt)
        return fail(QStringLiteral("Format d'animation inconnu : %1 (%2)").arg(path, which));
    if (!writes(*fmt))
        return fail(QStringLiteral("Cette version ne sait pas écrire le format %1 : %2 (%3)")
                        .arg(formatName(*fmt), path, which));
    // Video encoders take even sides only.
    const bool video = *fmt == Format::WebM || *fmt == Format::Mp4;
    // An odd video size is refused here, not rounded, so the caller passes its size through
    // sizeFor() first.
    if (pixels.width() < 1 || pixels.height() < 1 || pixels.width() > 20000
        || pixels.height() > 20000 || (*fmt == Format::Gif && (pixels.width() > 65535))
        || (video && (pixels.width() % 2 != 0 || pixels.height() % 2 != 0)))
        return fail(QStringLiteral("Taille d'animation impossible : %1x%2%3")
                        .arg(pixels.width())
                        .arg(pixels.height())
                        .arg(video ? QStringLiteral(" (une vidéo a des côtés pairs)") : QString()));
    if (fps < 1 || fps > MaxFramesPerSecond)
        return fail(QStringLiteral("Nombre d'images par seconde impossible : %1 (de 1 à %2)")
                        .arg(fps)
                        .arg(MaxFramesPerSecond));

    std::unique_ptr<AnimationFile> a(new AnimationFile);
    a->format_ = *fmt;
    a->path_ = path;
    // Opened before anything is drawn: a path that cannot take the file is
    // refused at once.
    a->file_ = std::make_unique<AtomicWriter>(path);
    // err goes to the writer itself, so its reason is returned without being replaced.
    if (!a->file_->open(err))
        return nullptr;
    a->image_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (a->image_.isNull())
        return fail(QStringLiteral("Mémoire insuffisante pour une image de %1x%2")
                        .arg(pixels.width())
                        .arg(pixels.height()));
    a->image_.setDotsPerMeterX(3780); // 96 dpi, as the PNG pictures
    a->image_.setDotsPerMeterY(3780);
    // The encoders expect opaque frames, and a new QImage holds uninitialised pixels.
    a->image_.fill(Qt::black);
    switch (*fmt) {
#ifdef KAL_HAVE_GIF
    case Format::Gif: a->encoder_ = makeGifEncoder(*a->file_, pixels, fps); break;
#endif
#ifdef KAL_HAVE_WEBP
    case Format::WebP: a->encoder_ = makeWebpEncoder(*a->file_, pixels, fps); break;
#endif
#ifdef KAL_HAVE_VIDEO
    case Format::WebM:
    case Format::Mp4:
        // The video muxer writes to the temporary path by itself, while the GIF and WebP encoders
        // write through the AtomicWriter.
        a->encoder_ = makeVideoEncoder(a->file_->temporaryPath(), pixels, fps, *fmt == Format::WebM, err);
        if (!a->encoder_)
            return nullptr;
        break;
#endif
    default: break;
    }
    // Catches a null GIF or WebP encoder, whose makers take no err, as well as a format without a
    // case in this build.
    if (!a->encoder_)
        return fail(QStringLiteral("Cette version ne sait pas écrire le format %1")
                        .arg(formatName(*fmt)));
    // The surface paints straight into image_, which must therefore stay in place as long as the
    // surface lives.
    a->surface_ = std::make_unique<PainterSurface>(&a->image_);
    if (!a->surface_->isActive())
        return fail(QStringLiteral("Impossible de dessiner les images de %1").arg(path));
    return a;
}

AnimationFile::~AnimationFile()
{
    // Members may be null here, since an open() that fails halfway also ends in this destructor.
    if (surface_)
        surface_->finish();
    encoder_.reset(); // before its file
    if (file_ && !done_)
        file_->cancel();
}

Surface& AnimationFile::frameSurface() { return *surface_; }

bool AnimationFile::frameDone(int k, int count)
{
    (void)k;
    // A failure is final: later frames are refused, and commit() reports the first reason.
    if (done_ || !failure_.isEmpty())
        return false;
    if (decorate)
        decorate(*surface_);
    // Drawing still pending must reach image_ before the encoder reads it. The image is not
    // cleared afterwards, so the next frame starts over these pixels, decoration included.
    surface_->flush();
    if (!encoder_->addFrame(image_, &failure_)) {
        if (failure_.isEmpty())
            failure_ = QStringLiteral("Impossible d'écrire l'animation %1").arg(path_);
        return false;
    }
    ++frames_;
    // Progress is told the number of frames written, not k. When it returns false, failure_ stays
    // empty, so a commit() would still keep the frames written so far; to drop them, destroy the
    // object instead.
    return !progress || progress(frames_, count);
}

bool AnimationFile::commit(QString* err)
{
    if (done_) {
        if (err)
            *err = QStringLiteral("Fichier %1 déjà terminé").arg(path_);
        return false;
    }
    // Set before any step that can fail, so that a second commit() is refused and the destructor
    // leaves the file alone.
    done_ = true;
    surface_->finish();
    if (!failure_.isEmpty() || frames_ == 0) {
        file_->cancel();
        if (err)
            *err = !failure_.isEmpty()
                ? failure_
                : QStringLiteral("L'animation %1 n'a aucune image : elle n'est pas écrite.")
                      .arg(path_);
        return false;
    }
    QString why;
    if (!encoder_->finish(&why)) {
        // A write of the file that failed says why better than the encoder.
        const QString reason = file_->failed() ? file_->reason() : why;
        file_->cancel();
        if (err)
            *err = QStringLiteral("Impossible d'écrire l'animation %1 : %2").arg(path_, reason);
        return false;
    }
    // The encoder is released before the file it wrote to is committed, the same order as in the
    // destructor.
    encoder_.reset();
    return file_->commit(err);
}

} // namespace kal
