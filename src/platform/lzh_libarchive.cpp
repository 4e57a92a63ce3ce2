// LZH archives through libarchive. libarchive decodes the data; the member
// names are read from the archive's own headers, because libarchive only
// hands out names converted to the locale and has no call for the raw bytes.

#include "lzh.h"

#include "appstate.h"
#include "inputfile.h"
#include "runtimelib.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kReadBlock = 256 * 1024;
constexpr size_t kWriteBuffer = 1024 * 1024;
constexpr size_t kDirectWrite = 64 * 1024;
// Names sit near the start of a header; a longer extended-header chain is
// not followed past this much.
constexpr qsizetype kHeaderWindow = 256 * 1024;
// Nearly every header fits in this; only a longer one reads the window.
constexpr qsizetype kFirstWindow = 4 * 1024;
// Headers read at most, of members of any kind: far more than an archive
// of pictures or sounds holds, and still quick (libarchive looks the time
// zone up again for each member's time).
constexpr int kMaxMembers = 16384;

// ---- raw member names ----------------------------------------------------

// Bounds-checked view of the bytes read at a header's position; notes a
// look past their end, which more bytes read might have answered.
struct Bytes {
    const uchar* p = nullptr;
    qsizetype n = 0;
    mutable bool pastEnd = false;

    bool has(qint64 off, qint64 len) const
    {
        if (off >= 0 && len >= 0 && off <= n && len <= n - off)
            return true;
        pastEnd = pastEnd || (off >= 0 && len >= 0);
        return false;
    }
    uint u8(qsizetype off) const { return p[off]; }
    uint u16(qsizetype off) const { return p[off] | (uint(p[off + 1]) << 8); }
    quint32 u32(qsizetype off) const { return u16(off) | (quint32(u16(off + 2)) << 16); }
    QByteArray bytes(qsizetype off, qsizetype len) const
    {
        return QByteArray(reinterpret_cast<const char*>(p + off), len);
    }
};

struct NameFields {
    QByteArray name;   // level 0: the whole path
    QByteArray dir;    // 0xFF-separated directory (ext 0x02)
    QByteArray wname;  // UTF-16LE name (ext 0x44), used only without 0x01
    QByteArray wdir;   // UTF-16LE directory (ext 0x45), 0xFFFF-separated
    quint32 codepage = 0;
};

void TakeExtension(const Bytes& h, uint type, qsizetype off, qsizetype len, NameFields& f)
{
    switch (type) {
    case 0x01: f.name = h.bytes(off, len); break;
    case 0x02: f.dir = h.bytes(off, len); break;
    case 0x44: f.wname = h.bytes(off, len); break;
    case 0x45: f.wdir = h.bytes(off, len); break;
    case 0x46:
        if (len == 4)
            f.codepage = h.u32(off);
        break;
    default: break;
    }
}

// Extended headers: type byte, data, then the size of the next one
// (2 bytes, 4 at level 3). Each size counts the whole extended header.
void WalkExtensions(const Bytes& h, qsizetype pos, quint32 size, int width, qint64 end, NameFields& f)
{
    while (size != 0) {
        const qint64 len = size;
        if (len < 1 + width || pos + len > end || !h.has(pos, len))
            return;
        TakeExtension(h, h.u8(pos), pos + 1, len - 1 - width, f);
        const qsizetype next = pos + len - width;
        size = width == 2 ? h.u16(next) : h.u32(next);
        pos += len;
    }
}

bool LooksLikeHeader(const Bytes& h)
{
    return h.has(0, 22) && h.u8(2) == '-' && h.u8(3) == 'l' && h.u8(6) == '-' && h.u8(20) <= 3;
}

bool ParseNameFields(const Bytes& h, NameFields& f)
{
    if (!LooksLikeHeader(h))
        return false;
    const uint level = h.u8(20);
    if (level == 0 || level == 1) {
        const qsizetype headerSize = h.u8(0) + 2;
        const qsizetype nameLen = h.u8(21);
        if (22 + nameLen > headerSize || !h.has(0, headerSize))
            return false;
        f.name = h.bytes(22, nameLen);
        // Its extended headers have no total size: each one's own bounds it.
        if (level == 1 && headerSize >= 27)
            WalkExtensions(h, headerSize, h.u16(headerSize - 2), 2, std::numeric_limits<qint64>::max(), f);
        return true;
    }
    if (level == 2) {
        if (!h.has(0, 26))
            return false;
        WalkExtensions(h, 26, h.u16(24), 2, h.u16(0), f);
        return true;
    }
    if (!h.has(0, 32) || h.u16(0) != 4)
        return false;
    WalkExtensions(h, 32, h.u32(28), 4, h.u32(24), f);
    return true;
}

QByteArray ToCp932(const QString& s)
{
    QStringEncoder enc("CP932");
    return enc.isValid() ? QByteArray(enc(s)) : s.toLatin1();
}

QByteArray Utf16ToCp932(const QByteArray& le, char16_t sep)
{
    QString s;
    for (qsizetype i = 0; i + 1 < le.size(); i += 2) {
        const char16_t c = char16_t(uchar(le[i]) | (uchar(le[i + 1]) << 8));
        s += QChar(c == sep ? u'\\' : c);
    }
    return ToCp932(s);
}

// "/" (0x2F) is never a Shift-JIS trail byte and 0xFF never part of a
// character, so both become "\" byte by byte. A 0x5C trail byte stays.
QByteArray WithBackslashes(QByteArray b, bool ffIsSeparator)
{
    for (char& c : b) {
        if (c == '/' || (ffIsSeparator && uchar(c) == 0xFF))
            c = '\\';
    }
    return b;
}

// Names stored under another codepage are handed on as CP932, the encoding
// every caller decodes.
QByteArray FromCodepage(const QByteArray& b, quint32 codepage)
{
    const char* name = codepage == 65001 ? "UTF-8"
                     : codepage == 1252  ? "windows-1252"
                     : codepage == 437   ? "IBM437"
                                         : nullptr;
    if (!name)
        return b;
    QStringDecoder dec(name);
    if (!dec.isValid())
        return b;
    return ToCp932(dec(b));
}

QByteArray ComposeRawName(const NameFields& f)
{
    QByteArray name = !f.name.isEmpty() || f.wname.isEmpty() ? WithBackslashes(f.name, false)
                                                              : Utf16ToCp932(f.wname, 0xFFFF);
    QByteArray dir = !f.dir.isEmpty() || f.wdir.isEmpty() ? WithBackslashes(f.dir, true)
                                                           : Utf16ToCp932(f.wdir, 0xFFFF);
    if (f.codepage != 0 && f.codepage != 932) {
        name = FromCodepage(name, f.codepage);
        dir = FromCodepage(dir, f.codepage);
    }
    QByteArray raw = name;
    if (!dir.isEmpty()) {
        while (dir.endsWith('\\'))
            dir.chop(1);
        raw = dir + '\\' + name;
    }
    const qsizetype nul = raw.indexOf('\0');
    return nul < 0 ? raw : raw.left(nul);
}

// The header is read in a small window first: reading the large one for
// each of a hundred thousand small members took seconds.
bool ReadRawName(int fd, qint64 pos, QByteArray& raw)
{
    if (pos < 0)
        return false;
    for (const qsizetype window : {kFirstWindow, kHeaderWindow}) {
        QByteArray buf(window, Qt::Uninitialized);
        const ssize_t got = pread(fd, buf.data(), size_t(buf.size()), off_t(pos));
        if (got <= 0)
            return false;
        const Bytes h{reinterpret_cast<const uchar*>(buf.constData()), qsizetype(got)};
        NameFields f;
        const bool parsed = ParseNameFields(h, f);
        if (h.pastEnd && got == window && window < kHeaderWindow)
            continue;  // the header goes on beyond this window
        if (!parsed)
            return false;
        raw = ComposeRawName(f);
        return true;
    }
    return false;
}

// One decoder for all the names of an archive: opening one costs more than
// reading a member's header.
QString FileNameOfRaw(QStringDecoder& dec, const QByteArray& raw)
{
    dec.resetState();
    return FileNameOf(dec.isValid() ? QString(dec(raw)) : QString::fromLatin1(raw));
}

// ---- reading with libarchive --------------------------------------------

// The libarchive calls used here, resolved when the first archive is read.
struct ArchiveApi {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_support_format_lha) read_support_format_lha;
    decltype(&archive_read_set_options) read_set_options;
    decltype(&archive_read_open_fd) read_open_fd;
    decltype(&archive_read_free) read_free;
    decltype(&archive_read_next_header) read_next_header;
    decltype(&archive_read_header_position) read_header_position;
    decltype(&archive_read_data_block) read_data_block;
    decltype(&archive_entry_filetype) entry_filetype;
    decltype(&archive_entry_size) entry_size;
    decltype(&archive_entry_size_is_set) entry_size_is_set;
};

// Null when libarchive or one of its calls is missing: no archive opens then.
const ArchiveApi* Lib()
{
    return ResolvedOnce<ArchiveApi>(LX_ARCHIVE_SONAME, [](void* lib, ArchiveApi& a) {
        return Resolve(lib, a.read_new, "archive_read_new") &&
               Resolve(lib, a.read_support_format_lha, "archive_read_support_format_lha") &&
               Resolve(lib, a.read_set_options, "archive_read_set_options") &&
               Resolve(lib, a.read_open_fd, "archive_read_open_fd") &&
               Resolve(lib, a.read_free, "archive_read_free") &&
               Resolve(lib, a.read_next_header, "archive_read_next_header") &&
               Resolve(lib, a.read_header_position, "archive_read_header_position") &&
               Resolve(lib, a.read_data_block, "archive_read_data_block") &&
               Resolve(lib, a.entry_filetype, "archive_entry_filetype") &&
               Resolve(lib, a.entry_size, "archive_entry_size") &&
               Resolve(lib, a.entry_size_is_set, "archive_entry_size_is_set");
    });
}

// libarchive converts every name into the locale's charset and gives up on
// the whole archive when one name does not convert. Reading the names as
// ISO-8859-1 into UTF-8 always converts, so this thread is held in a UTF-8
// locale while libarchive runs, whatever the process locale is.
class Utf8Locale {
public:
    Utf8Locale() : loc_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr)))
    {
        if (loc_)
            old_ = uselocale(loc_);
    }
    ~Utf8Locale()
    {
        if (loc_) {
            uselocale(old_);
            freelocale(loc_);
        }
    }
    Utf8Locale(const Utf8Locale&) = delete;
    Utf8Locale& operator=(const Utf8Locale&) = delete;

private:
    locale_t loc_;
    locale_t old_ = nullptr;
};

class Reader {
public:
    explicit Reader(const QString& path)
    {
        fd_ = OpenInputFile(path);
        if (fd_ < 0)
            return;
        if (!Lib())
            return;
        a_ = Lib()->read_new();
        if (!a_)
            return;
        Lib()->read_support_format_lha(a_);
        Lib()->read_set_options(a_, "lha:hdrcharset=ISO-8859-1");
        opened_ = Lib()->read_open_fd(a_, fd_, kReadBlock) == ARCHIVE_OK;
    }
    ~Reader()
    {
        if (a_)
            Lib()->read_free(a_);
        if (fd_ >= 0)
            ::close(fd_);
    }
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    bool opened() const { return opened_; }
    archive* handle() const { return a_; }
    archive_entry* entry() const { return entry_; }

    // Moves to the next regular-file member and gives its raw name and its
    // decoded file name; false at the end, when the archive cannot be read
    // on, or after kMaxMembers headers.
    bool nextFile(QByteArray& raw, QString& fileName)
    {
        while (opened_ && headers_++ < kMaxMembers) {
            const int r = Lib()->read_next_header(a_, &entry_);
            if (r == ARCHIVE_EOF || r < ARCHIVE_FAILED)
                return false;
            if (r == ARCHIVE_FAILED || Lib()->entry_filetype(entry_) != AE_IFREG)
                continue;  // an unusable entry does not spoil the ones after it
            if (ReadRawName(fd_, Lib()->read_header_position(a_), raw)) {
                fileName = FileNameOfRaw(names_, raw);
                return true;
            }
        }
        return false;
    }

    // Reads the first header only: an archive whose start cannot be read is
    // not an archive.
    bool firstHeaderReadable()
    {
        return opened_ && Lib()->read_next_header(a_, &entry_) >= ARCHIVE_FAILED;
    }

private:
    Utf8Locale locale_;  // first in, last out
    int fd_ = -1;
    archive* a_ = nullptr;
    archive_entry* entry_ = nullptr;
    bool opened_ = false;
    int headers_ = 0;
    QStringDecoder names_{"CP932"};
};

QRegularExpression WildcardRegex(const QString& pattern)
{
    const QString p = pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern;
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(p),
                              QRegularExpression::CaseInsensitiveOption);
}

// ---- writing the extracted member ----------------------------------------

class BufferedFd {
public:
    explicit BufferedFd(int fd) : fd_(fd) { buf_.reserve(kWriteBuffer); }

    bool append(const char* p, size_t n)
    {
        if (buf_.size() + n > kWriteBuffer && !flush())
            return false;
        if (buf_.empty() && n >= kDirectWrite)
            return writeAll(p, n);  // already a large write; skip the copy
        buf_.insert(buf_.end(), p, p + n);
        return true;
    }
    bool flush()
    {
        const bool ok = writeAll(buf_.data(), buf_.size());
        buf_.clear();
        return ok;
    }
    qint64 written() const { return written_ + qint64(buf_.size()); }

private:
    bool writeAll(const char* p, size_t n)
    {
        while (n > 0) {
            const ssize_t k = ::write(fd_, p, n);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                return false;
            p += k;
            n -= size_t(k);
            written_ += k;
        }
        return true;
    }

    int fd_;
    std::vector<char> buf_;
    qint64 written_ = 0;
};

// Copies the current member's data, at most cap bytes. A CRC error shows up
// as ARCHIVE_WARN at the end of the member and counts as a failure, like any
// short member or one longer than the cap.
bool CopyMemberData(Reader& r, int fd, qint64 cap)
{
    BufferedFd out(fd);
    for (;;) {
        const void* block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int rc = Lib()->read_data_block(r.handle(), &block, &size, &offset);
        if (rc == ARCHIVE_EOF)
            break;
        if (rc != ARCHIVE_OK || offset != out.written() || qint64(size) > cap - out.written())
            return false;
        if (!out.append(static_cast<const char*>(block), size))
            return false;
    }
    if (!out.flush())
        return false;
    return !Lib()->entry_size_is_set(r.entry()) || Lib()->entry_size(r.entry()) == out.written();
}

bool IsPlainFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

// Writes the member into a new file beside the target and renames it over
// the target, so whatever stood there (a file, a link) is replaced, never
// written through, and a failure leaves the old target alone.
bool ExtractCurrent(Reader& r, const QByteArray& dir, const QByteArray& target, qint64 maxBytes)
{
    // The header's size first: a member too large to be used is never
    // written, and data beyond what the header names is not written either.
    const bool sized = Lib()->entry_size_is_set(r.entry());
    const qint64 size = sized ? qint64(Lib()->entry_size(r.entry())) : maxBytes;
    if (size < 0 || size > maxBytes)
        return false;
    QByteArray tmpl = dir + "/.lx_lzh_XXXXXX";
    const int fd = mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = CopyMemberData(r, fd, size);
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmpl.constData(), target.constData()) == 0;
    if (!ok)
        ::unlink(tmpl.constData());
    return ok;
}

}  // namespace

struct LzhArchive::Impl {
    QString path;
};

LzhArchive::LzhArchive() = default;
LzhArchive::~LzhArchive() = default;

bool LzhArchive::open(const QString& path)
{
    close();
    Reader r(path);
    if (!r.firstHeaderReadable())
        return false;
    d = std::make_unique<Impl>();
    d->path = path;
    return true;
}

bool LzhArchive::findFirst(const QString& pattern, LzhMember& member)
{
    if (!d)
        return false;
    const QRegularExpression re = WildcardRegex(pattern);
    if (!re.isValid())
        return false;
    Reader r(d->path);
    QByteArray raw;
    QString name;
    while (r.nextFile(raw, name)) {
        if (re.match(name).hasMatch()) {
            member.rawName = raw;
            return true;
        }
    }
    return false;
}

void LzhArchive::close()
{
    d.reset();
}

bool LzhExtractMember(const QString& archivePath, const QString& fileName, const QString& dir,
                      qint64 maxBytes)
{
    if (!IsPlainFileName(fileName))
        return false;
    QByteArray dirBytes = QFile::encodeName(dir);
    while (dirBytes.size() > 1 && dirBytes.endsWith('/'))
        dirBytes.chop(1);
    struct stat st {};
    if (dirBytes.isEmpty() || stat(dirBytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    const QByteArray target = (dirBytes == "/" ? QByteArray() : dirBytes) + '/' + QFile::encodeName(fileName);

    Reader r(archivePath);
    QByteArray raw;
    QString name;
    while (r.nextFile(raw, name)) {
        if (name.compare(fileName, Qt::CaseInsensitive) == 0)
            return ExtractCurrent(r, dirBytes, target, maxBytes);
    }
    return false;
}
