// Bilinear enlargement in bands: a screen-sized picture is megabytes, and
// sending it to the desktop takes about as long as drawing it, so the bands
// are drawn on several threads while the finished ones are sent.

#include "wallpaper_backend.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr int BandRows = 32;

// Where each destination column or row samples: two neighbours and the
// weight of the second, in 1/256. Pixel centres map onto pixel centres.
struct Taps {
    std::vector<int> first, second;
    std::vector<uint> weight;

    Taps(int from, int count, int size)
    {
        first.resize(size_t(size));
        second.resize(size_t(size));
        weight.resize(size_t(size));
        for (int i = 0; i < size; ++i) {
            const double at = std::clamp((i + 0.5) * count / size - 0.5, 0.0, double(count - 1));
            const int low = int(at);
            first[size_t(i)] = from + low;
            second[size_t(i)] = from + std::min(low + 1, count - 1);
            weight[size_t(i)] = uint((at - low) * 256 + 0.5);
        }
    }
};

// Two channels at a time: 0x00ff00ff holds red and blue, the shifted word
// alpha and green.
inline QRgb Mix(QRgb a, QRgb b, uint w)
{
    const uint v = 256 - w;
    const uint rb = (((a & 0xff00ffu) * v + (b & 0xff00ffu) * w) >> 8) & 0xff00ffu;
    const uint ag = (((a >> 8) & 0xff00ffu) * v + ((b >> 8) & 0xff00ffu) * w) & 0xff00ff00u;
    return rb | ag;
}

// Two rows mixed byte by byte: written so that the compiler mixes many
// bytes at once. No sum exceeds 255 * 256, so 16 bits hold it.
void Blend(const QRgb* upper, const QRgb* lower, uint weight, uchar* out, size_t width)
{
    const auto* a = reinterpret_cast<const uchar*>(upper);
    const auto* b = reinterpret_cast<const uchar*>(lower);
    const auto w = uint16_t(weight), v = uint16_t(256 - weight);
    for (size_t i = 0; i < 4 * width; ++i)
        out[i] = uchar(uint16_t(a[i] * v + b[i] * w) >> 8);
}

// One source row, enlarged across; false when it cannot be read.
bool Widen(const PictureRows& picture, int row, const Taps& xs, std::vector<QRgb>& scratch, std::vector<QRgb>& out)
{
    const QRgb* in = picture.row(row, scratch.data());
    if (!in)
        return false;
    for (size_t x = 0; x < out.size(); ++x)
        out[x] = Mix(in[xs.first[x]], in[xs.second[x]], xs.weight[x]);
    return true;
}

// Each source row is widened once and then mixed into the rows below it.
bool DrawRows(const PictureRows& picture, const Taps& xs, const Taps& ys, int top, int rows, QImage& band)
{
    const size_t width = size_t(band.width());
    std::vector<QRgb> upper(width), lower(width), scratch(size_t(picture.size.width()));
    int upperRow = -1, lowerRow = -1;
    for (int y = 0; y < rows; ++y) {
        const size_t row = size_t(top + y);
        const int wantUpper = ys.first[row], wantLower = ys.second[row];
        if (wantUpper == lowerRow) {
            std::swap(upper, lower);
            std::swap(upperRow, lowerRow);
        }
        if (wantUpper != upperRow) {
            if (!Widen(picture, wantUpper, xs, scratch, upper))
                return false;
            upperRow = wantUpper;
        }
        if (wantLower != lowerRow) {
            if (!Widen(picture, wantLower, xs, scratch, lower))
                return false;
            lowerRow = wantLower;
        }
        Blend(upper.data(), lower.data(), ys.weight[row], band.scanLine(y), width);
    }
    return true;
}

} // namespace

bool EnlargeInBands(const QImage& picture, const QRect& source, QSize size,
    const std::function<bool(const QImage& band, int top, int rows)>& take)
{
    const bool alpha = picture.hasAlphaChannel();
    const QImage pixels = picture.convertToFormat(alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    const PictureRows rows { pixels.size(), alpha, [&pixels](int y, QRgb*) {
                                return reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
                            } };
    return EnlargeInBands(rows, source, size, take);
}

bool EnlargeInBands(const PictureRows& pixels, const QRect& source, QSize size,
    const std::function<bool(const QImage& band, int top, int rows)>& take)
{
    const QImage::Format format = pixels.alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const Taps xs(source.x(), source.width(), size.width());
    const Taps ys(source.y(), source.height(), size.height());
    const int bands = (size.height() + BandRows - 1) / BandRows;
    // Sending is the slower half: three drawing threads keep ahead of it,
    // and more only contend with the sender and the display server.
    const int workers = std::clamp(int(std::thread::hardware_concurrency()) - 1, 1, 3);
    // A ring of band buffers: a worker waits for its slot to have been sent.
    const int ringSize = 2 * workers;
    std::vector<QImage> ring;
    for (int i = 0; i < std::min(ringSize, bands); ++i) {
        ring.emplace_back(size.width(), BandRows, format);
        if (ring.back().isNull())
            return false;
    }

    std::mutex lock;
    std::condition_variable changed;
    int next = 0, sent = 0;
    bool stop = false;
    // Per band: 0 not yet drawn, 1 drawn, -1 a row could not be read.
    std::vector<signed char> done(size_t(bands), 0);
    const auto work = [&] {
        std::unique_lock<std::mutex> held(lock);
        while (!stop && next < bands) {
            const int band = next++;
            changed.wait(held, [&] { return stop || sent > band - ringSize; });
            if (stop)
                break;
            held.unlock();
            const int top = band * BandRows;
            const bool drawn
                = DrawRows(pixels, xs, ys, top, std::min(BandRows, size.height() - top), ring[size_t(band % ringSize)]);
            held.lock();
            done[size_t(band)] = drawn ? 1 : -1;
            stop = stop || !drawn;
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < workers; ++i)
        threads.emplace_back(work);

    bool taken = true;
    for (int band = 0; band < bands && taken; ++band) {
        std::unique_lock<std::mutex> held(lock);
        changed.wait(held, [&] { return done[size_t(band)] != 0 || stop; });
        if (done[size_t(band)] != 1) {
            taken = false;
            break;
        }
        held.unlock();
        const int top = band * BandRows;
        taken = take(ring[size_t(band % ringSize)], top, std::min(BandRows, size.height() - top));
        held.lock();
        sent = band + 1;
        changed.notify_all();
    }
    {
        const std::lock_guard<std::mutex> held(lock);
        stop = true;
        changed.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    return taken;
}
