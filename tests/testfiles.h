#pragma once
// Small files the tests make and read: bitmaps, waves, raw bytes.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>
#include <QtEndian>

inline QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A bitmap of one colour; returns its path.
inline QString makeBitmap(const QString& path, QColor color, QSize size = {64, 48})
{
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    img.save(path, "BMP");
    return path;
}

struct Format {
    int bits = 16;
    int channels = 1;
    int rate = 22050;
    bool isFloat = false;

    int frameBytes() const { return bits / 8 * channels; }
    qsizetype bytesFor(int ms) const { return qsizetype(rate) * ms / 1000 * frameBytes(); }
};

template <typename T>
void Put(QByteArray& out, T value)
{
    char raw[sizeof(T)];
    qToLittleEndian(value, raw);
    out.append(raw, sizeof(T));
}

inline QByteArray WaveBytes(const Format& f, const QByteArray& pcm)
{
    QByteArray out("RIFF");
    Put<quint32>(out, quint32(36 + pcm.size()));
    out += "WAVEfmt ";
    Put<quint32>(out, 16);
    Put<quint16>(out, f.isFloat ? 3 : 1);
    Put<quint16>(out, quint16(f.channels));
    Put<quint32>(out, quint32(f.rate));
    Put<quint32>(out, quint32(f.rate * f.frameBytes()));
    Put<quint16>(out, quint16(f.frameBytes()));
    Put<quint16>(out, quint16(f.bits));
    out += "data";
    Put<quint32>(out, quint32(pcm.size()));
    return out + pcm;
}

// 16-bit samples of a ramp that neither silence nor noise looks like.
inline QByteArray RampSamples(int count)
{
    QByteArray pcm;
    for (int i = 0; i < count; ++i)
        Put<qint16>(pcm, qint16((i % 97) * 311 - 15000));
    return pcm;
}

// A variable of this process set for a scope; afterwards it is as it was,
// unset included.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name))
    {
        qputenv(name, value);
    }
    ~ScopedEnv()
    {
        if (wasSet_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    bool wasSet_;
    QByteArray old_;
};
