// Video through FFmpeg's libraries: coming next.
#include "platform/animationencoders.h"
namespace kal {
bool videoEncoderAvailable(bool) { return false; }
std::unique_ptr<AnimationEncoder> makeVideoEncoder(QIODevice&, QSize, int, bool, QString* err)
{
    if (err)
        *err = QStringLiteral("pas de codeur vidéo");
    return nullptr;
}
} // namespace kal
