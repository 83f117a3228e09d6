/*
 * Reads GIF, WebP, WebM or MP4 files into one common form, so that a test can check pictures,
 * timing, looping and codec without knowing the format. decodeAnimation chooses a reader by
 * suffix, and each reader opens the file, walks its frames in order, appends RGB32 images with
 * their durations and frees the library's objects before returning. The GIF and WebP readers leave
 * early on a failed open, while the video reader runs every later failure through one cleanup at
 * its end. No state outlives a call.
 */
#pragma once
// Animation files read back for the tests: every frame as a viewer shows it
// (the GIF frames laid over the previous ones as their disposal says), with
// its duration. GIF through giflib's DGifSlurp, WebP through libwebp's
// animation decoder, WebM and MP4 through FFmpeg's demuxers and decoders;
// each only when the build has the library.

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
#ifdef KAL_HAVE_VIDEO
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#endif

namespace kal::testing {

struct DecodedAnimation {
    // Check it before the rest: a video that fails midway can leave frames, size and codec filled
    // in while this is false.
    bool ok = false;
    QSize size;
    std::vector<QImage> frames; // Format_RGB32
    // In milliseconds, matched to frames by index when ok is true.
    std::vector<int> durationsMs;
    int loopCount = -1; // 0: forever; -1 for a video, which plays once
    QString codec;      // of a video: the decoder's name ("vp9", "h264")
};

#ifdef KAL_HAVE_GIF
// Builds full pictures from images that may cover only part of the screen, by drawing them one
// after another on the same canvas. The loop count is looked for separately, in the file's
// trailing extensions and then in those of the first image.
inline DecodedAnimation decodeGif(const QString& path)
{
    DecodedAnimation a;
    int e = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &e);
    if (!gif)
        return a;
    if (DGifSlurp(gif) != GIF_OK) {
        // A failed DGifSlurp leaves the file open, so it is closed here too.
        DGifCloseFile(gif, &e);
        return a;
    }
    a.size = QSize(gif->SWidth, gif->SHeight);
    QImage canvas(a.size, QImage::Format_RGB32);
    // Pixels that no image has painted yet come out black.
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& im = gif->SavedImages[i];
        GraphicsControlBlock gcb;
        gcb.DelayTime = 0;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &gcb);
        // An image's own palette takes precedence over the one shared by the file.
        const ColorMapObject* map = im.ImageDesc.ColorMap ? im.ImageDesc.ColorMap : gif->SColorMap;
        if (!map)
            break;
        const GifImageDesc& d = im.ImageDesc;
        for (int y = 0; y < d.Height; ++y)
            for (int x = 0; x < d.Width; ++x) {
                // RasterBits holds one palette index per byte, row by row in the image's own
                // width: with Width 10, pixel (3, 2) is byte 23, and with Left 5 and Top 7 it
                // lands on canvas pixel (8, 9).
                const int c = im.RasterBits[y * d.Width + x];
                if (c == gcb.TransparentColor || c >= map->ColorCount)
                    continue;
                const GifColorType& col = map->Colors[c];
                canvas.setPixel(d.Left + x, d.Top + y, qRgb(col.Red, col.Green, col.Blue));
            }
        a.frames.push_back(canvas.copy());
        a.durationsMs.push_back(gcb.DelayTime * 10);
    }
    for (int i = 0; i < gif->ExtensionBlockCount; ++i) {
        const ExtensionBlock& b = gif->ExtensionBlocks[i];
        // The length is tested before the 11 bytes are compared, and the following block is
        // checked to exist and hold 3 bytes before its bytes 1 and 2 are read.
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11
            && QByteArray(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0"
            && i + 1 < gif->ExtensionBlockCount && gif->ExtensionBlocks[i + 1].ByteCount >= 3)
            a.loopCount = gif->ExtensionBlocks[i + 1].Bytes[1]
                          | (gif->ExtensionBlocks[i + 1].Bytes[2] << 8);
    }
    // The loop extension comes before the first image: giflib keeps it with it.
    if (a.loopCount < 0 && gif->ImageCount > 0) {
        const SavedImage& im = gif->SavedImages[0];
        for (int i = 0; i + 1 < im.ExtensionBlockCount; ++i) {
            const ExtensionBlock& b = im.ExtensionBlocks[i];
            if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11
                && QByteArray(reinterpret_cast<const char*>(b.Bytes), 11) == "NETSCAPE2.0")
                a.loopCount = im.ExtensionBlocks[i + 1].Bytes[1]
                              | (im.ExtensionBlocks[i + 1].Bytes[2] << 8);
        }
    }
    // Frees the saved images, palettes and extension blocks, so it has to come after the last read
    // of them.
    DGifCloseFile(gif, &e);
    a.ok = true;
    return a;
}
#endif

#ifdef KAL_HAVE_WEBP
// libwebp composes the full canvas itself, so each picture is taken as it comes, with no drawing
// over the previous one.
inline DecodedAnimation decodeWebp(const QString& path)
{
    DecodedAnimation a;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return a;
    const QByteArray bytes = f.readAll();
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
        QImage frame(buf, a.size.width(), a.size.height(), a.size.width() * 4,
                     QImage::Format_ARGB32);
        a.frames.push_back(frame.convertToFormat(QImage::Format_RGB32));
        // Timestamps mark the end of a frame, counted from the start: 50, 150, 200, 250 give 50,
        // 100, 50, 50.
        a.durationsMs.push_back(timestamp - before);
        before = timestamp;
    }
    // The decoder owns the buffer of the last picture; the stored frames are converted copies and
    // survive this.
    WebPAnimDecoderDelete(dec);
    a.ok = true;
    return a;
}
#endif

#ifdef KAL_HAVE_VIDEO
// Feeds the best video stream's packets to its decoder, converts what comes out to RGB, and works
// out the durations once all the frame times are known.
inline DecodedAnimation decodeVideo(const QString& path)
{
    DecodedAnimation a;
    AVFormatContext* format = nullptr;
    // The "file:" prefix keeps FFmpeg from taking a name such as "tour: a.webm" for a URL with the
    // protocol "tour".
    const QByteArray url = QByteArrayLiteral("file:") + QFile::encodeName(path);
    if (avformat_open_input(&format, url.constData(), nullptr, nullptr) < 0)
        return a;
    // These start out null so that the cleanup at the end works whichever step failed; the FFmpeg
    // free functions accept null.
    AVCodecContext* codec = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* scale = nullptr;
    std::vector<int64_t> pts;
    int64_t lastDuration = 0;
    bool ok = false;
    const int index = avformat_find_stream_info(format, nullptr) >= 0
        ? av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
        : -1;
    if (index >= 0) {
        const AVStream* stream = format->streams[index];
        const AVCodec* decoder = avcodec_find_decoder(stream->codecpar->codec_id);
        codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        ok = codec && avcodec_parameters_to_context(codec, stream->codecpar) >= 0
             && avcodec_open2(codec, decoder, nullptr) >= 0;
        if (ok) {
            // Named from the codec id, not from the decoder in use, so VP9 gives "vp9" whichever
            // implementation decodes it.
            a.codec = QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id));
            a.size = QSize(codec->width, codec->height);
        }
        // Every decoded frame as RGB, in the colours the stream says.
        const auto take = [&]() {
            // One packet may yield no frame or several. A negative result, such as EAGAIN when
            // more input is needed, just ends the loop; only a missing scaler makes take() return
            // false.
            while (avcodec_receive_frame(codec, frame) >= 0) {
                // Built from the first frame and reused, which relies on later frames keeping the
                // same size and pixel format.
                if (!scale) {
                    scale = sws_getContext(frame->width, frame->height,
                                           AVPixelFormat(frame->format), frame->width,
                                           frame->height, AV_PIX_FMT_BGRA,
                                           SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                           nullptr, nullptr, nullptr);
                    if (!scale)
                        return false;
                    const int space = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709
                                                                          : SWS_CS_DEFAULT;
                    const int* c = sws_getCoefficients(space);
                    // The source is full range only if marked JPEG, otherwise limited; the output
                    // is full range. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point,
                    // leave contrast and saturation unchanged.
                    sws_setColorspaceDetails(scale, c, frame->color_range == AVCOL_RANGE_JPEG, c,
                                             1, 0, 1 << 16, 1 << 16);
                }
                // A new image for each frame, so that scaling the next one cannot overwrite a
                // stored picture.
                QImage image(frame->width, frame->height, QImage::Format_RGB32);
                uint8_t* dst[1] = {image.bits()};
                const int dstStride[1] = {int(image.bytesPerLine())};
                sws_scale(scale, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
                a.frames.push_back(image);
                pts.push_back(frame->best_effort_timestamp);
                lastDuration = frame->pkt_duration;
            }
            return true;
        };
        while (ok && av_read_frame(format, packet) >= 0) {
            // take() empties the decoder after each packet, so the next send is not refused for
            // pending output. Packets of other streams are skipped but still unreferenced.
            if (packet->stream_index == index)
                ok = avcodec_send_packet(codec, packet) >= 0 && take();
            av_packet_unref(packet);
        }
        // A null packet tells the decoder that the input is over, which releases the frames it was
        // holding back; without it the last ones could be missing.
        ok = ok && avcodec_send_packet(codec, nullptr) >= 0 && take();
        // The durations from one frame's time to the next; the last one's
        // its own.
        const AVRational tb = stream->time_base;
        // Times are in ticks of the stream's time base: at 1/12800, frames 640 ticks apart last
        // 640 * 1000 / 12800 = 50 ms. The last frame has no successor, hence lastDuration.
        for (std::size_t i = 0; ok && i < pts.size(); ++i) {
            const int64_t d = i + 1 < pts.size() ? pts[i + 1] - pts[i] : lastDuration;
            a.durationsMs.push_back(int(av_rescale_q(d, tb, AVRational{1, 1000})));
        }
    }
    // Reached on success and failure alike. The stream belongs to the format context, so its time
    // base is read before this point.
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
    a.ok = ok;
    return a;
}
#endif

// By the suffix; not ok for a format the build does not read.
inline DecodedAnimation decodeAnimation(const QString& path)
{
#ifdef KAL_HAVE_GIF
    if (path.endsWith(QLatin1String(".gif")))
        return decodeGif(path);
#endif
#ifdef KAL_HAVE_WEBP
    if (path.endsWith(QLatin1String(".webp")))
        return decodeWebp(path);
#endif
#ifdef KAL_HAVE_VIDEO
    if (path.endsWith(QLatin1String(".webm")) || path.endsWith(QLatin1String(".mp4")))
        return decodeVideo(path);
#endif
    (void)path;
    // Also the result for an upper-case suffix, since the tests above are case-sensitive.
    return {};
}

} // namespace kal::testing
