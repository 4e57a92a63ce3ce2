#pragma once
// Writes small LZH archives of stored (-lh0-) members for test fixtures,
// level 0 or level 2 headers, names given as raw bytes.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>

namespace lzhw {

inline quint16 crc16(const QByteArray& data)
{
    quint16 crc = 0;
    for (char c : data) {
        crc ^= quint8(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

inline void le16(QByteArray& b, quint32 v)
{
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}

inline void le32(QByteArray& b, quint32 v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}

inline QByteArray level0(const QByteArray& name, const QByteArray& data)
{
    QByteArray h;
    h += "-lh0-";
    le32(h, quint32(data.size()));
    le32(h, quint32(data.size()));
    le32(h, 0x5A210000); // a DOS date and time
    h += char(0x20);
    h += char(0);
    h += char(name.size());
    h += name;
    le16(h, crc16(data));
    quint8 sum = 0;
    for (char c : h)
        sum = quint8(sum + quint8(c));
    return char(h.size()) + QByteArray(1, char(sum)) + h + data;
}

inline QByteArray level2(const QByteArray& name, const QByteArray& data)
{
    QByteArray h;
    h += "-lh0-";
    le32(h, quint32(data.size()));
    le32(h, quint32(data.size()));
    le32(h, 0x60000000); // unix time
    h += char(0x20);
    h += char(2);
    le16(h, crc16(data));
    h += 'U';
    le16(h, 5); // header CRC header
    h += char(0x00);
    const int crcAt = h.size();
    le16(h, 0);
    le16(h, quint32(3 + name.size())); // file name header
    h += char(0x01);
    h += name;
    le16(h, 0); // no further header
    QByteArray all;
    le16(all, quint32(2 + h.size()));
    all += h;
    const quint16 crc = crc16(all);
    all[2 + crcAt] = char(crc & 0xFF);
    all[2 + crcAt + 1] = char(crc >> 8);
    return all + data;
}

inline bool write(const QString& path, const QList<QPair<QByteArray, QByteArray>>& members,
                  int level = 0)
{
    QByteArray archive;
    for (const auto& m : members)
        archive += level == 2 ? level2(m.first, m.second) : level0(m.first, m.second);
    archive += char(0);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(archive) == archive.size();
}

} // namespace lzhw

namespace lzhw {

// One stored member of zeros that the header gives as origSize bytes while
// compSize bytes follow, written sparse: a 1 GiB member costs no disk. The
// CRC of zeros is 0.
inline bool writeSparse(const QString& path, const QByteArray& name, quint32 origSize,
                        quint32 compSize)
{
    QByteArray h = level0(name, QByteArray());
    // Sizes at 7 (compressed) and 11 (original); the header sum covers
    // bytes 2 onwards.
    QByteArray sizes;
    le32(sizes, compSize);
    le32(sizes, origSize);
    h.replace(7, 8, sizes);
    quint8 sum = 0;
    for (qsizetype i = 2; i < h.size(); ++i)
        sum = quint8(sum + quint8(h[i]));
    h[1] = char(sum);
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(h) == h.size()
        && f.resize(h.size() + qint64(compSize)) && f.seek(h.size() + qint64(compSize))
        && f.write(QByteArray(1, '\0')) == 1;
}

} // namespace lzhw
