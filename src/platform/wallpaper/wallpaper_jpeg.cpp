// A JPEG's markers walked before it is decoded. The decoder goes over the
// whole picture once per scan and keeps every coefficient of a picture that
// comes in several scans: a small file of thousands of scans takes many
// seconds, a large progressive one hundreds of megabytes besides the image.

#include "wallpaper_backend.h"

#include <QIODevice>

#include <cstring>
#include <vector>

namespace {

// Encoders write about ten scans for a progressive picture, a few dozen
// at most; each scan beyond costs the decoder a pass over the picture.
constexpr int MaxScans = 100;
constexpr qint64 BlockBytes = 64 * 2; // a block's coefficients, 16 bits each

// Buffered reading, with a fast path for finding the next marker.
class MarkerReader {
public:
    explicit MarkerReader(QIODevice& device) : device_(device) {}

    int byte()
    {
        if (at_ == buffer_.size() && !fill())
            return -1;
        return uchar(buffer_[at_++]);
    }
    int word()
    {
        const int high = byte();
        const int low = byte();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }
    bool skip(qint64 bytes)
    {
        while (bytes > 0) {
            if (at_ == buffer_.size() && !fill())
                return false;
            const qint64 step = qMin<qint64>(bytes, buffer_.size() - at_);
            at_ += step;
            bytes -= step;
        }
        return true;
    }
    // The next marker's code, past entropy-coded data and fill bytes: an
    // 0xFF followed by neither a stuffed zero nor a restart marker. -1 at
    // the end of the file.
    int nextMarker()
    {
        for (;;) {
            if (at_ == buffer_.size() && !fill())
                return -1;
            const void* ff = std::memchr(buffer_.constData() + at_, 0xff, size_t(buffer_.size() - at_));
            if (!ff) {
                at_ = buffer_.size();
                continue;
            }
            at_ = static_cast<const char*>(ff) - buffer_.constData() + 1;
            int code = byte();
            while (code == 0xff)
                code = byte();
            if (code < 0)
                return -1;
            if (code != 0 && (code < 0xd0 || code > 0xd7))
                return code;
        }
    }

private:
    bool fill()
    {
        buffer_ = device_.read(64 * 1024);
        at_ = 0;
        return !buffer_.isEmpty();
    }

    QIODevice& device_;
    QByteArray buffer_;
    qsizetype at_ = 0;
};

struct Frame {
    qint64 width = 0, height = 0;
    int maxH = 1, maxV = 1;
    std::vector<int> h, v;

    bool read(MarkerReader& in)
    {
        in.byte(); // sample precision
        height = in.word();
        width = in.word();
        const int count = in.byte();
        if (height < 0 || width < 0 || count <= 0)
            return false;
        for (int i = 0; i < count; ++i) {
            in.byte(); // component id
            const int sampling = in.byte();
            if (in.byte() < 0 || sampling < 0)
                return false;
            h.push_back(qMax(1, sampling >> 4));
            v.push_back(qMax(1, sampling & 15));
            maxH = qMax(maxH, h.back());
            maxV = qMax(maxV, v.back());
        }
        return true;
    }

    // What the decoder keeps of a picture in several scans: every block of
    // every component, padded to whole units as it allocates them.
    qint64 coefficientBytes() const
    {
        const auto blocks = [](qint64 size, int factor, int max) {
            const qint64 samples = (size * factor + max - 1) / max;
            const qint64 count = (samples + 7) / 8;
            return (count + factor - 1) / factor * factor;
        };
        qint64 bytes = 0;
        for (size_t i = 0; i < h.size(); ++i)
            bytes += blocks(width, h[i], maxH) * blocks(height, v[i], maxV) * BlockBytes;
        return bytes;
    }
};

bool IsFrameMarker(int code)
{
    // SOF0 to SOF15, but DHT (C4), JPG (C8) and DAC (CC) share the range.
    return code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
}

} // namespace

bool JpegWithinBounds(QIODevice& device, qint64 maxBytes)
{
    MarkerReader in(device);
    if (in.byte() != 0xff || in.byte() != 0xd8)
        return false;
    Frame frame;
    int scans = 0;
    for (;;) {
        const int code = in.nextMarker();
        if (code < 0 || code == 0xd9) // the decoder stops at the end as well
            break;
        if (code == 0xd8 || code == 0x01)
            continue; // no length follows
        const int length = in.word();
        if (length < 2)
            return false;
        if (IsFrameMarker(code)) {
            if (!frame.h.empty() || !frame.read(in))
                return false;
            const qint64 rest = length - 8 - 3 * qint64(frame.h.size());
            if (rest < 0 || !in.skip(rest))
                return false;
        } else if (!in.skip(length - 2)) {
            break;
        }
        if (code == 0xda && ++scans > MaxScans)
            return false;
    }
    // The decoded picture at four bytes a pixel, and the coefficients as well
    // when they come in more than one scan.
    const qint64 image = frame.width * frame.height * 4;
    return image <= maxBytes && (scans <= 1 || frame.coefficientBytes() <= maxBytes - image);
}
