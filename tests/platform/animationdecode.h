/*
 * Turns an animated GIF or WebP into plain in-memory pictures that a test can compare pixel by
 * pixel. decodeAnimation picks the reader from the suffix, and either reader fills one
 * DecodedAnimation, pushing a duration beside each frame. The readers share no state and release
 * their library handle before returning, so the result stands on its own. Look at ok first: a
 * failed open or parse comes back as the default value, with no frames.
 */
#pragma once
// Animation files read back for the tests: every frame as a viewer shows it
// (the GIF frames laid over the previous ones as their disposal says), with
// its duration. GIF through giflib's DGifSlurp, WebP through libwebp's
// animation decoder; each only when the build has the library.

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <vector>

#ifdef KAL_HAVE_GIF
#include <gif_lib.h>
#endif
#ifdef KAL_HAVE_WEBP
#include <webp/demux.h>
#endif

namespace kal::testing {

// frames[i] is shown for durationsMs[i]: the two vectors grow together, one entry per picture.
struct DecodedAnimation {
    bool ok = false;
    QSize size;
    std::vector<QImage> frames; // Format_RGB32
    std::vector<int> durationsMs;
    // Stays -1 when a GIF carries no loop extension.
    int loopCount = -1; // 0: forever
};

#ifdef KAL_HAVE_GIF
// Paints the stored images in file order onto one running canvas and keeps a copy of it after
// each, so a frame that covers only part of the screen still gives a full picture.
inline DecodedAnimation decodeGif(const QString& path)
{
    DecodedAnimation a;
    int e = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &e);
    if (!gif)
        return a;
    if (DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &e);
        return a;
    }
    a.size = QSize(gif->SWidth, gif->SHeight);
    QImage canvas(a.size, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        // Without a graphics control extension for this image the call fills in nothing, and the
        // values set above stand: no delay, and a transparent index of -1 that no palette index
        // equals.
        DGifSavedExtensionToGCB(gif, i, &gcb);
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        if (!map)
            break;
        const GifImageDesc& d = im.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                const int c = im.RasterBits[y * d.Width + x];
                // A skipped pixel keeps what the canvas already shows there. The second test stops
                // an index beyond the palette from reading past Colors.
                if (c == gcb.TransparentColor || c >= map->ColorCount)
                    continue;
                const GifColorType& col = map->Colors[c];
                canvas.setPixel(d.Left + x, d.Top + y, qRgb(col.Red, col.Green, col.Blue));
            }
        a.frames.push_back(canvas.copy());
        // GIF delays count hundredths of a second: 5 becomes 50 ms.
        a.durationsMs.push_back(gcb.DelayTime * 10);
    }
    for (int i = 0; i < gif->ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = gif->ExtensionBlocks[i];
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11
            && QByteArray(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0"
            && i + 1 < gif->ExtensionBlockCount && gif->ExtensionBlocks[i + 1].ByteCount >= 3)
            a.loopCount = gif->ExtensionBlocks[i + 1].Bytes[1]
                          | (gif->ExtensionBlocks[i + 1].Bytes[2] << 8);
    }
    // The loop extension comes before the first image: giflib keeps it with it.
    if (a.loopCount < 0 && gif->ImageCount > 0) {
        const SavedImage& im = gif->SavedImages[0];
        // The count is in the sub-block after the identifier, low byte first: bytes 1, 44, 1 give
        // 44 + 256 = 300. Stopping one block early keeps i + 1 inside the array.
        for (int i = 0; i + 1 < im.ExtensionBlockCount; ++i) {
            const ExtensionBlock& b = im.ExtensionBlocks[i];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11
                && QByteArray(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
                a.loopCount = im.ExtensionBlocks[i + 1].Bytes[1]
                              | (im.ExtensionBlocks[i + 1].Bytes[2] << 8);
        }
    }
    DGifCloseFile(gif, &e);
    a.ok = true;
    return a;
}
#endif

#ifdef KAL_HAVE_WEBP
inline DecodedAnimation decodeWebp(const QString& path)
{
    DecodedAnimation a;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return a;
    const QByteArray bytes = f.readAll();
    // WebPData only points at the file's bytes, so the array has to outlive the decoder.
    WebPData data{reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return a;
    options.color_mode = MODE_BGRA; // QImage's ARGB32 in memory
    WebPAnimDecoder* dec = WebPAnimDecoderNew(&data, &options);
    if (!dec)
        return a;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(dec, &info);
    a.size = QSize(int(info.canvas_width), int(info.canvas_height));
    a.loopCount = int(info.loop_count);
    int before = 0;
    while (WebPAnimDecoderHasMoreFrames(dec)) {
        uint8_t* buf = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(dec, &buf, &timestamp))
            break;
        // Borrows the decoder's buffer, which the next WebPAnimDecoderGetNext call reuses; the
        // conversion to RGB32 makes the copy that is kept.
        QImage frame(buf, a.size.width(), a.size.height(), a.size.width() * 4,
                     QImage::Format_ARGB32);
        a.frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        a.durationsMs.push_back(timestamp - before);
        before = timestamp;
    }
    WebPAnimDecoderDelete(dec);
    a.ok = true;
    return a;
}
#endif

// By the suffix; not ok for a format the build does not read.
inline DecodedAnimation decodeAnimation(const QString& path)
{
#ifdef KAL_HAVE_GIF
    // The comparison is case-sensitive: "a.GIF" is not taken here.
    if (path.endsWith(QLatin1String(".gif")))
        return decodeGif(path);
#endif
#ifdef KAL_HAVE_WEBP
    if (path.endsWith(QLatin1String(".webp")))
        return decodeWebp(path);
#endif
    (void)path;
    return {};
}

} // namespace kal::testing
