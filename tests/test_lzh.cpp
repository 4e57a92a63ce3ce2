// LZH layer against real archives from other LHA programs, with bsdtar and
// lhasa as the reference for member bytes, plus hand-built hostile archives.

#include "lzh.h"
#include "lzh_writer.h"
#include "wallpaper.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <unistd.h>

namespace {

// The archives the cases name are copies in tests/data/lzh; only the sweep over
// every archive of other LHA programs reads the shared corpus beside the clone.
QString Fixture(const QString& rel)
{
    return QStringLiteral(LX_TEST_DATA "/lzh/") + rel;
}

const QString kCorpus = QStringLiteral(LX_SHARED_DATA "/lzh");

// An exitCode of -1 stands for a tool that did not start or that crashed, so a check for 0 or 1
// also rejects a tool that is not installed.
struct ToolResult {
    int exitCode = -1;
    QByteArray out;
};

// Runs a command line tool to its end and collects what it prints. Its environment gets a UTF-8
// locale of its own, so the non-ASCII member names in args and in the listings read the same
// whatever locale the caller has.
ToolResult RunTool(const QString& program, const QStringList& args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolResult r;
    if (!p.waitForStarted(10000))
        return r;
    // Closing its input gives a tool that reads standard input an end of file instead of a wait
    // for data.
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.out = p.readAllStandardOutput();
    // A crashed process has no meaningful exit code, so it is folded into -1, the value a failed
    // start leaves.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

// Names in most LZH headers carry no charset. This tells libarchive to read them as CP932, so that
// its UTF-8 output can be compared with the decoded names used here. The options have to come
// before the archive's operands, hence the list other arguments are appended to.
const QStringList kBsdtarCp932{QStringLiteral("--options"), QStringLiteral("lha:hdrcharset=CP932")};

// bsdtar takes member names as patterns.
QString BsdtarLiteral(QString name)
{
    // A backslash goes in front of each character that bsdtar's matching would treat as special:
    // "a[1].bmp" becomes "a\[1].bmp", which matches that one name and not "a1.bmp".
    QString out;
    for (QChar c : name) {
        if (c == u'\\' || c == u'*' || c == u'?' || c == u'[')
            out += u'\\';
        out += c;
    }
    return out;
}

QStringList BsdtarMember(const QString& archive, const QString& member)
{
    // -q: the first entry of that name only, as the layer picks it.
    return kBsdtarCp932 + QStringList{QStringLiteral("-q"), QStringLiteral("-xOf"), archive, BsdtarLiteral(member)};
}

// "<95C7>\\x.wav": text with hex bytes in angle brackets.
QByteArray Raw(const char* text)
{
    // Copies plain characters and turns each bracketed run into bytes: "<81>.bmp" gives the five
    // bytes 81 2E 62 6D 70. Every '<' must have its closing '>', and a literal '<' cannot be
    // written.
    QByteArray out;
    const QByteArray s(text);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '<') {
            out += s[i];
            continue;
        }
        const qsizetype end = s.indexOf('>', i);
        out += QByteArray::fromHex(s.mid(i + 1, end - i - 1));
        // Leaves i on the '>', which the loop's own increment then steps over.
        i = end;
    }
    return out;
}

// The expected names go through this decoding, also those with bytes CP932 does not define, so a
// test asks for whatever such bytes decode to instead of spelling it out. The decoder keeps state,
// and a fresh one for each call stops a lone lead byte at the end of one name from spilling into
// the next.
QString Cp932(const QByteArray& b)
{
    QStringDecoder dec("CP932");
    return dec(b);
}

// A file that cannot be opened reads as empty. A caller for whom that would hide a failure has to
// check for content as well.
QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncation matters to the loops that write one path again and again: without it, a shorter copy
// would keep the tail of the longer one before it.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Hidden and System are included so that a leftover temporary file or a dangling symlink counts as
// an entry too. The list is sorted by name, and it is empty for a path that is missing or not a
// directory.
QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// ---- a small writer for stored (-lh0-) members -------------------------

quint16 Crc16(const QByteArray& b)
{
    // The CRC-16 that LHA keeps for member data and for level 2 headers: start value 0, lowest bit
    // first, polynomial 0xA001. The single byte 01 gives C0C1. It works bit by bit, which is fast
    // enough for the few bytes the cases store.
    quint16 crc = 0;
    for (char ch : b) {
        // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
        // which would flip the whole high byte of the CRC.
        crc ^= uchar(ch);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? quint16((crc >> 1) ^ 0xA001) : quint16(crc >> 1);
    }
    return crc;
}

// Low byte first, as LZH headers store numbers: 0x1234 is written as 34 12. Bits above the
// sixteenth are dropped without notice, so the sizes passed in must stay below 65536.
void Le16(QByteArray& b, uint v)
{
    b += char(v & 0xFF);
    b += char((v >> 8) & 0xFF);
}

void Le32(QByteArray& b, quint32 v)
{
    Le16(b, v & 0xFFFF);
    Le16(b, v >> 16);
}

// One member to be written without compression. The cases fill it by position, as {level, name,
// dir, data}, so the order of the fields matters. At level 0 dir is not written at all. For levels
// 0 and 1 the name has to be short, because the whole base header is counted in one byte: at most
// 233 bytes of name at level 0 and 230 at level 1.
struct Stored {
    int level = 2;
    QByteArray name;  // level 0: the whole path
    QByteArray dir;   // levels 1, 2: 0xFF-separated directory
    QByteArray data;
};

// Extended headers, each followed by the size of the next one.
QByteArray ExtChain(const QList<QByteArray>& exts)
{
    // A size counts the type byte, the payload and the two bytes of the size that follows.
    // Extended headers of 3 and 6 bytes give 3 bytes, the number 8, 6 bytes, the number 0: 13
    // bytes in all. The 0 ends the chain. The size of the first one is not in here; the caller
    // puts it at the end of the base header.
    QByteArray out;
    for (qsizetype i = 0; i < exts.size(); ++i) {
        out += exts[i];
        Le16(out, i + 1 < exts.size() ? uint(exts[i + 1].size() + 2) : 0);
    }
    return out;
}

// Builds levels 0 and 1, which share their layout up to the data CRC. exts and firstExt are only
// filled for a level 1 member with a directory; otherwise they are empty and 0.
QByteArray Level01(const Stored& m, const QByteArray& exts, quint32 firstExt)
{
    // Room for the header size and the checksum, which can only be filled in once the rest is
    // there.
    QByteArray h(2, '\0');
    h += "-lh0-";
    // At level 1 this field covers the extended headers as well as the data, so that a reader can
    // skip to the next member from the base header alone. At level 0 exts is empty and the sum is
    // just the data.
    Le32(h, quint32(m.data.size() + exts.size()));
    Le32(h, quint32(m.data.size()));
    Le32(h, 0x2A214C00);  // a DOS date and time
    h += char(0x20);
    h += char(m.level);
    h += char(m.name.size());
    h += m.name;
    Le16(h, Crc16(m.data));
    // Only level 1 has the system byte and the size of the first extended header; a level 0 header
    // ends with the data CRC.
    if (m.level == 1) {
        h += 'M';
        Le16(h, firstExt);
    }
    // The size leaves out its own byte and the checksum byte. A level 0 member named "a.bmp" has a
    // header of 29 bytes and so stores 27.
    h[0] = char(h.size() - 2);
    // The checksum is the low byte of the sum over everything from the third byte on. It covers
    // the base header only, not the extended headers after it, and must be computed after the last
    // field is in place.
    uint sum = 0;
    for (qsizetype i = 2; i < h.size(); ++i)
        sum += uchar(h[i]);
    h[1] = char(sum & 0xFF);
    return h + exts + m.data;
}

// A level 2 base header has no field for the name: name and directory both travel as extended
// headers, of type 1 and type 2.
QByteArray Level2(const Stored& m)
{
    // The first extended header has type 0 and holds the header's own CRC, two bytes that stay
    // zero until the end. It must stay first, since the CRC is patched in at a fixed offset.
    QList<QByteArray> exts{QByteArray(3, '\0'), '\x01' + m.name};
    if (!m.dir.isEmpty())
        exts += '\x02' + m.dir;
    const QByteArray chain = ExtChain(exts);
    QByteArray h;
    // The total header size, this field included: 26 bytes of base header plus the chain. A member
    // "a.bmp" without a directory has a chain of 13 bytes and stores 39.
    Le16(h, uint(26 + chain.size()));
    h += "-lh0-";
    // Unlike at level 1, the packed size counts the data alone, because the header size above
    // already covers the extended headers.
    Le32(h, quint32(m.data.size()));
    Le32(h, quint32(m.data.size()));
    Le32(h, 981173106);  // a Unix time
    h += char(0x20);
    h += char(2);
    Le16(h, Crc16(m.data));
    h += 'M';
    Le16(h, uint(exts[0].size() + 2));
    h += chain;
    const quint16 crc = Crc16(h);  // with the CRC field still zero
    // The base header takes bytes 0 to 25, byte 26 is the type of the first extended header, and
    // its CRC follows at 27 and 28, low byte first.
    h[27] = char(crc & 0xFF);
    h[28] = char(crc >> 8);
    return h + m.data;
}

// Any level other than 1 and 2 is written in the level 0 layout, with the level number stored as
// given.
QByteArray Member(const Stored& m)
{
    if (m.level == 2)
        return Level2(m);
    if (m.level == 1 && !m.dir.isEmpty()) {
        const QByteArray chain = ExtChain({'\x02' + m.dir});
        // The size of the only extended header: the directory plus its type byte and the two
        // closing size bytes. A directory of 6 bytes gives 9.
        return Level01(m, chain, uint(m.dir.size() + 3));
    }
    return Level01(m, QByteArray(), 0);
}

QByteArray Archive(const QList<Stored>& members)
{
    QByteArray out;
    for (const Stored& m : members)
        out += Member(m);
    // A header size of zero marks the end of the archive.
    return out + '\0';
}

// Restores the process locale after a case that changes it.
struct LocaleGuard {
    // The copy is needed because a later setlocale call may overwrite the string it returned. It
    // is taken at construction, so the guard has to be declared before the case sets its own
    // locale.
    QByteArray saved = setlocale(LC_ALL, nullptr);
    ~LocaleGuard() { setlocale(LC_ALL, saved.constData()); }
};

// Unmounts when the scope ends, also when a failed check returns early. It must be declared after
// the QTemporaryDir that holds the mount point: destructors run in reverse order, and the
// directory can only be removed once nothing is mounted in it.
struct Unmount {
    QString path;
    ~Unmount()
    {
        if (!path.isEmpty())
            RunTool(QStringLiteral("umount"), {path});
    }
};

}  // namespace

// Qt Test runs each slot once for every row its _data slot adds, or just once where there is none.
// A failed QVERIFY or QCOMPARE returns from the function it stands in, so clean-up here is left to
// destructors and not to closing statements.
class TestLzh : public QObject {
    Q_OBJECT

private slots:
    void matchesReferenceTools_data();
    void matchesReferenceTools();
    void undecodableArchivesFail_data();
    void undecodableArchivesFail();
    void rawNames_data();
    void rawNames();
    void patterns_data();
    void patterns();
    void processLocaleDoesNotMatter_data();
    void processLocaleDoesNotMatter();
    void unreadableInputs_data();
    void unreadableInputs();
    void crcErrorFails();
    void truncatedCopiesNeverLeavePartialFiles();
    void mutatedArchivesNeverCrash();
    void hostileNamesStayInDir_data();
    void hostileNamesStayInDir();
    void plantedTargetIsReplaced_data();
    void plantedTargetIsReplaced();
    void badDestinations_data();
    void badDestinations();
    void fullDiskKeepsOldTarget();
    void manyMembersAreBounded_data();
    void manyMembersAreBounded();
    void longHeadersKeepTheirNames_data();
    void longHeadersKeepTheirNames();
};

// Every regular member of every archive bsdtar can read comes out with the
// bytes bsdtar gives; where bsdtar cannot extract it, extraction fails too.
void TestLzh::matchesReferenceTools_data()
{
    // The tool column also decides how its exit code is judged. "missing" fails at once, "bsdtar"
    // with an error means our extraction must fail too, "bsdtar-rc1" may exit with 0 or 1, and
    // "lhasa" has to exit with 0.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("toolArgs");

    // Without the corpus, one row that fails and names the folder.
    if (!QFileInfo(kCorpus).isDir())
        QTest::newRow("shared corpus") << kCorpus << QString() << QStringLiteral("missing") << QStringList();
    const QString utf16 = QDir(kCorpus).filePath("libarchive/test_read_format_lha_filename_utf16.lzh");
    QDirIterator it(kCorpus, {QStringLiteral("*.lzh")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList archives;
    while (it.hasNext())
        archives << it.next();
    // Directory iteration has no fixed order; sorting keeps the rows in the same order from run to
    // run.
    archives.sort();
    for (const QString& archive : archives) {
        if (archive == utf16)
            continue;  // its CP932 names differ from bsdtar's Unicode ones; rows below
        // Two listings, since neither is enough: the short one gives the bare path, the long one
        // starts with the file type. They are joined by line number, which is why the line counts
        // must agree below.
        const ToolResult names = RunTool("bsdtar", kBsdtarCp932 + QStringList{"-tf", archive});
        const ToolResult longList = RunTool("bsdtar", kBsdtarCp932 + QStringList{"-tvf", archive});
        // An archive that bsdtar cannot list gives no reference, so it adds no rows.
        if (names.exitCode != 0 || longList.exitCode != 0)
            continue;
        const QStringList paths = QString::fromUtf8(names.out).split(u'\n', Qt::SkipEmptyParts);
        const QStringList lines = QString::fromUtf8(longList.out).split(u'\n', Qt::SkipEmptyParts);
        QVERIFY(paths.size() == lines.size());
        QStringList seen;
        for (qsizetype i = 0; i < paths.size(); ++i) {
            // Extraction goes by the last part of the path, ignoring case, and takes the first
            // match. With "a/X.TXT" followed by "b/x.txt" the second cannot be reached by name, so
            // only the first gets a row. Directories and links, whose line does not start with
            // '-', get none.
            const QString last = paths[i].section(u'/', -1);
            if (!lines[i].startsWith(u'-') || seen.contains(last, Qt::CaseInsensitive))
                continue;
            seen << last;
            const QString tag = QDir(kCorpus).relativeFilePath(archive) + " " + paths[i];
            QTest::newRow(qPrintable(tag)) << archive << last << "bsdtar" << BsdtarMember(archive, paths[i]);
        }
    }

    const QString edge0 = Fixture("generated/sjis_edge_h0.lzh");
    const QString edge1 = Fixture("generated/sjis_edge_h1.lzh");
    const QString edge2 = Fixture("generated/sjis_edge_h2.lzh");
    auto lhasa = [](const QString& a, const char* pattern) { return QStringList{"pq", a, pattern}; };
    QTest::newRow("edge h0 kana") << edge0 << Cp932(Raw("<83418343>.BMP")) << "lhasa" << lhasa(edge0, "????.bmp");
    QTest::newRow("edge h0 bad lead") << edge0 << Cp932(Raw("<81>.bmp")) << "lhasa" << lhasa(edge0, "?.bmp");
    QTest::newRow("edge h0 after bad") << edge0 << "ok.wav" << "lhasa" << lhasa(edge0, "ok.wav");
    QTest::newRow("edge h1 bad lead") << edge1 << Cp932(Raw("<81>.bmp")) << "lhasa" << lhasa(edge1, "?.bmp");
    QTest::newRow("edge h1 after bad") << edge1 << "ok.wav" << "lhasa" << lhasa(edge1, "ok.wav");
    QTest::newRow("edge h2 undefined") << edge2 << Cp932(Raw("<80A0>.bmp")) << "lhasa" << lhasa(edge2, "??.bmp");
    QTest::newRow("edge h2 after bad") << edge2 << "ok.wav" << "lhasa" << lhasa(edge2, "ok.wav");
    // The two readers name this archive's members differently. Where bsdtar shows six accented
    // letters, the layer gives six underscores, so each row pairs the layer's name with bsdtar's.
    QTest::newRow("utf16 placeholder") << utf16 << "______.txt" << "bsdtar"
                                       << BsdtarMember(utf16, QStringLiteral("ÜÖÄüöä/äöüÄÖÜ.txt"));
    QTest::newRow("utf16 kana") << utf16 << "テスト.txt" << "bsdtar"
                                << BsdtarMember(utf16, QStringLiteral("ÜÖÄüöä/テスト.txt"));
    const QString symlink = Fixture("libarchive/test_read_format_lha_symlink_missing_target.lzh");
    // bsdtar extracts these members but exits 1 for another entry: "bsdtar-rc1".
    QTest::newRow("after a bad symlink") << symlink << "second" << "bsdtar-rc1" << BsdtarMember(symlink, "second");
    const QString oversize = Fixture("libarchive/test_read_format_lha_oversize_header.lzh");
    QTest::newRow("before an oversize header") << oversize << "file2" << "bsdtar-rc1" << BsdtarMember(oversize, "file2");
}

// Extracts one member with the layer and with the tool, and compares the bytes. Each row gets a
// new directory, so what is found there comes from this one call.
void TestLzh::matchesReferenceTools()
{
    QFETCH(QString, archive);
    QFETCH(QString, fileName);
    QFETCH(QString, tool);
    QFETCH(QStringList, toolArgs);
    if (tool == QLatin1String("missing"))
        QFAIL(qPrintable(QStringLiteral("missing folder %1 (the shared test archives beside the clone)").arg(archive)));

    const bool partial = tool == QLatin1String("bsdtar-rc1");
    const ToolResult ref = RunTool(partial ? QStringLiteral("bsdtar") : tool, toolArgs);
    QTemporaryDir dir;
    const bool ok = LzhExtractMember(archive, fileName, dir.path(), MaxPictureFileBytes);
    // The reference cannot extract this member, so the layer must refuse it as well and leave no
    // partial or temporary file behind.
    if (ref.exitCode != 0 && tool == QLatin1String("bsdtar")) {
        QVERIFY(!ok);
        QVERIFY(Entries(dir.path()).isEmpty());
        return;
    }
    QVERIFY(ref.exitCode == 0 || (partial && ref.exitCode == 1));
    // An empty reference is refused because it would equal the empty result ReadAll gives for a
    // file it cannot open.
    QVERIFY(!ref.out.isEmpty());
    QVERIFY(ok);
    // Exactly one entry also shows that no temporary file stays beside the target.
    QCOMPARE(Entries(dir.path()), QStringList{fileName});
    QCOMPARE(ReadAll(dir.filePath(fileName)), ref.out);
}

// Methods and header variants libarchive cannot decode, and a cut archive.
void TestLzh::undecodableArchivesFail_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("fileName");
    // Whether the headers can be read although the data cannot. Where this is true, the failure
    // has to come from the extraction and not from opening.
    QTest::addColumn<bool>("opens");

    QTest::newRow("lh1") << Fixture("lhasa/lharc113/lh1.lzh") << "GPL-2" << true;
    QTest::newRow("lh2") << Fixture("lhasa/unlha32/lh2.lzh") << "LICENSE.MIT" << true;
    QTest::newRow("truncated") << Fixture("lhasa/regression/truncated.lzh") << "GPL-2" << true;
    QTest::newRow("lhx") << Fixture("lhasa/unlha32/h2_lhx.lzh") << "gpl-2" << false;
    QTest::newRow("x68k h1") << Fixture("lhasa/lha_x68k_213/h1_subdir.lzh") << "HELLO.TXT" << false;
    QTest::newRow("x68k h2") << Fixture("lhasa/lha_x68k_213/h2_subdir.lzh") << "HELLO.TXT" << false;
    QTest::newRow("morphos") << Fixture("lhasa/morphos_lha_2717/h1_subdir.lzh") << "hello.txt" << false;
}

void TestLzh::undecodableArchivesFail()
{
    QFETCH(QString, archive);
    QFETCH(QString, fileName);
    QFETCH(bool, opens);

    LzhArchive a;
    QCOMPARE(a.open(archive), opens);
    QTemporaryDir dir;
    QVERIFY(!LzhExtractMember(archive, fileName, dir.path(), MaxPictureFileBytes));
    QVERIFY(Entries(dir.path()).isEmpty());
}

void TestLzh::rawNames_data()
{
    // The expected name is the whole path in CP932 bytes with backslashes between its parts,
    // whatever separator the archive uses.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("rawName");

    // A trail byte of 0x5C equals the backslash. Splitting the bytes of 表示.bmp, 95 5C 8E A6 and so
    // on, at 0x5C would yield a directory "95" and a file starting with 8E A6, so names have to be
    // decoded before they are split.
    const QByteArray wav = Raw("<95C78E86>\\<835C83748367>.wav");  // 壁紙\ソフト.wav, ソ ends in 0x5C
    const QByteArray hyouji = Raw("<955C8EA6>.bmp");                 // 表示.bmp, 表 ends in 0x5C
    for (const char* level : {"h0", "h1", "h2"}) {
        const QString jlha = Fixture(QStringLiteral("generated/jlha_sjis_%1.lzh").arg(level));
        const QString stored = Fixture(QStringLiteral("generated/stored_sjis_%1.lzh").arg(level));
        const QString edge = Fixture(QStringLiteral("generated/sjis_edge_%1.lzh").arg(level));
        QTest::addRow("jlha %s wav", level) << jlha << "*.wav" << wav;
        QTest::addRow("jlha %s subdir bmp", level) << jlha << "*.bmp" << QByteArray("dir\\sub\\PIC.BMP");
        QTest::addRow("stored %s 5C trail", level) << stored << "表示.bmp" << hyouji;
        QTest::addRow("stored %s first", level) << stored << "*" << QByteArray("readme.txt");
        QTest::addRow("edge %s kana", level) << edge << "*.bmp" << Raw("<83418343>.BMP");
        // A name that cannot be decoded comes earlier in this archive; the search must go on past
        // it.
        QTest::addRow("edge %s past bad name", level) << edge << "*.wav" << QByteArray("ok.wav");
        const QString explzh = Fixture(QStringLiteral("lhasa/explzh_723/%1_subdir.lzh").arg(level));
        QTest::addRow("explzh %s subdir", level) << explzh << "*" << QByteArray("subdir\\subdir2\\hello.txt");
        const QString lhmelt = Fixture(QStringLiteral("lhasa/lhmelt_16536/%1_subdir.lzh").arg(level));
        QTest::addRow("lhmelt %s leading separator", level) << lhmelt << "*" << QByteArray("\\subdir\\subdir2\\hello.txt");
    }
    QTest::newRow("edge h0 bad lead") << Fixture("generated/sjis_edge_h0.lzh") << "?.bmp" << Raw("<81>.bmp");
    // The pattern is itself decoded from the undefined bytes, so it matches only if the layer
    // decodes them the same way.
    QTest::newRow("edge h2 undefined") << Fixture("generated/sjis_edge_h2.lzh") << Cp932(Raw("<80A0>.bmp"))
                                       << Raw("<80A0>.bmp");
    QTest::newRow("lh7 h0") << Fixture("generated/jlha_sjis_h0_lh7.lzh") << "*" << wav;
    QTest::newRow("lh6 h1") << Fixture("generated/jlha_sjis_h1_lh6.lzh") << "*.bmp" << QByteArray("dir\\sub\\PIC.BMP");
    // Directory entries stand before the files here, and "*" must pass over them.
    QTest::newRow("dirs first") << Fixture("generated/jlha_sjis_dirs_h1.lzh") << "*" << wav;
    QTest::newRow("level 3") << Fixture("lhasa/lha_os2_208/h3_subdir.lzh") << "*" << QByteArray("subdir\\subdir2\\HELLO.TXT");
    QTest::newRow("level 3 lh5") << Fixture("lhasa/lha_os2_208/h3_lh5.lzh") << "*" << QByteArray("GPL-2");
    QTest::newRow("lha 2.13 level 1") << Fixture("lhasa/lha213/subdir.lzh") << "*" << QByteArray("SUBDIR\\SUBDIR2\\HELLO.TXT");
    QTest::newRow("level 0 with /") << Fixture("lhasa/regression/unixsep.lzh") << "*" << QByteArray("SUBDIR\\SUBDIR2\\HELLO.TXT");
    QTest::newRow("absolute") << Fixture("lhasa/regression/abspath.lzh") << "*" << QByteArray("\\tmp\\absolute_path.txt");
    // The raw name reports the path as it is, dots and all. Keeping it inside the target directory
    // is the job of the extraction, which hostileNamesStayInDir checks.
    QTest::newRow("dot dot") << Fixture("lhasa/regression/dotdot.lzh") << "*" << QByteArray("..\\evil1.txt");
    QTest::newRow("dot dot in dir") << Fixture("lhasa/regression/dotdot.lzh") << "evil2.txt"
                                    << QByteArray("foo\\..\\..\\evil2.txt");
    QTest::newRow("symlinks skipped") << Fixture("libarchive/test_read_format_lha_header0.lzh") << "*1" << QByteArray("file1");
    QTest::newRow("level 3 libarchive") << Fixture("libarchive/test_read_format_lha_header3.lzh") << "*2" << QByteArray("file2");
    const QString cp932 = Fixture("libarchive/test_read_format_lha_filename_cp932.lzh");
    QTest::newRow("codepage 932") << cp932 << "*" << Raw("<8ABF8E9A>.txt");
    QTest::newRow("codepage 932 5C trail") << cp932 << "表.txt" << Raw("<955C>.txt");
    const QString utf16 = Fixture("libarchive/test_read_format_lha_filename_utf16.lzh");
    QTest::newRow("utf16 archive placeholders") << utf16 << "*" << QByteArray("______\\______.txt");
    QTest::newRow("utf16 archive kana") << utf16 << "テスト.txt" << Raw("______\\<836583588367>.txt");
}

void TestLzh::rawNames()
{
    QFETCH(QString, archive);
    QFETCH(QString, pattern);
    QFETCH(QByteArray, rawName);

    LzhArchive a;
    QVERIFY(a.open(archive));
    LzhMember m;
    QVERIFY(a.findFirst(pattern, m));
    // Compared as hex, so that a mismatch shows the differing bytes even where they are not
    // printable.
    QCOMPARE(m.rawName.toHex(' '), rawName.toHex(' '));
}

void TestLzh::patterns_data()
{
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("found");  // the decoded last part; empty when none

    const QString multiple = Fixture("lhasa/regression/multiple.lzh");
    const QString sjis = Fixture("generated/jlha_sjis_h1.lzh");
    const QString header0 = Fixture("libarchive/test_read_format_lha_header0.lzh");
    QTest::newRow("first of several") << multiple << "file2*" << "file2-1.txt";
    QTest::newRow("upper-case pattern") << multiple << "*.TXT" << "file1.txt";
    QTest::newRow("exact name") << multiple << "FILE3.txt" << "file3.txt";
    QTest::newRow("one-character wildcard") << multiple << "file?.txt" << "file1.txt";
    // "*.*" also finds a name without a dot, as on DOS and Windows.
    QTest::newRow("star dot star") << header0 << "*.*" << "file1";
    QTest::newRow("no match") << multiple << "*.bmp" << "";
    QTest::newRow("bmp in subdir, upper-case name") << sjis << "*.bmp" << "PIC.BMP";
    QTest::newRow("kanji name") << sjis << "表示.*" << "表示.bmp";
    QTest::newRow("wav under kanji dir") << sjis << "*.WAV" << "ソフト.wav";
    QTest::newRow("dir name is not a file") << Fixture("generated/jlha_sjis_dirs_h1.lzh") << "壁紙" << "";
    QTest::newRow("directory only") << Fixture("lhasa/regression/dir.lzh") << "*" << "";
    QTest::newRow("symlink is not a file") << header0 << "symlink*" << "";
    // The archive does hold dir\sub\PIC.BMP, but patterns are matched against the last part of a
    // path only.
    QTest::newRow("pattern sees no directory part") << sjis << "dir*" << "";
}

void TestLzh::patterns()
{
    QFETCH(QString, archive);
    QFETCH(QString, pattern);
    QFETCH(QString, found);

    LzhArchive a;
    QVERIFY(a.open(archive));
    LzhMember m;
    QCOMPARE(a.findFirst(pattern, m), !found.isEmpty());
    // The member is looked at only after a find. The name is decoded first and split afterwards,
    // because a 0x5C byte may be half of a character.
    if (!found.isEmpty())
        QCOMPARE(Cp932(m.rawName).section(u'\\', -1), found);
}

// Non-ASCII names without a codepage header, undecodable bytes and
// codepage/UTF-16 headers all read the same whatever the process locale.
void TestLzh::processLocaleDoesNotMatter_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("fileName");
    // Left empty where the expected bytes are to come from bsdtar.
    QTest::addColumn<QByteArray>("content");

    for (const char* loc : {"C", "C.UTF-8"}) {
        QTest::addRow("%s sjis h0", loc) << QByteArray(loc) << Fixture("generated/stored_sjis_h0.lzh") << "表示.bmp" << QByteArray("hyouji");
        QTest::addRow("%s sjis h2", loc) << QByteArray(loc) << Fixture("generated/stored_sjis_h2.lzh") << "ソフト.wav" << QByteArray("wave");
        QTest::addRow("%s bad lead", loc) << QByteArray(loc) << Fixture("generated/sjis_edge_h1.lzh") << "ok.wav" << QByteArray("okwav");
        QTest::addRow("%s undefined", loc) << QByteArray(loc) << Fixture("generated/sjis_edge_h2.lzh") << "ok.wav" << QByteArray("okwav");
        QTest::addRow("%s cp932", loc) << QByteArray(loc) << Fixture("libarchive/test_read_format_lha_filename_cp932.lzh")
                                       << "表.txt" << QByteArray();
        QTest::addRow("%s utf16", loc) << QByteArray(loc) << Fixture("libarchive/test_read_format_lha_filename_utf16.lzh")
                                       << "テスト.txt" << QByteArray();
    }
}

void TestLzh::processLocaleDoesNotMatter()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, archive);
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);

    // Reference bytes first: the tools run in their own UTF-8 locale.
    const QString member = archive.contains("utf16") ? QStringLiteral("ÜÖÄüöä/テスト.txt") : fileName;
    // The QVERIFY after this stops the case if bsdtar gave nothing, as an empty reference proves
    // nothing.
    if (content.isEmpty())
        content = RunTool("bsdtar", BsdtarMember(archive, member)).out;
    QVERIFY(!content.isEmpty());

    LocaleGuard guard;
    // setlocale returns null for a locale the system does not have, and the row then fails here
    // instead of passing under the wrong one.
    QVERIFY(setlocale(LC_ALL, locale.constData()));
    LzhArchive a;
    QVERIFY(a.open(archive));
    LzhMember m;
    QVERIFY(a.findFirst(fileName, m));
    QCOMPARE(Cp932(m.rawName).section(u'\\', -1), fileName);
    QTemporaryDir dir;
    QVERIFY(LzhExtractMember(archive, fileName, dir.path(), MaxPictureFileBytes));
    QCOMPARE(ReadAll(dir.filePath(fileName)), content);
    // The layer may switch the locale for its own work, but the process must have the same one as
    // before when it returns.
    QCOMPARE(QByteArray(setlocale(LC_ALL, nullptr)), locale);
}

void TestLzh::unreadableInputs_data()
{
    QTest::addColumn<QByteArray>("bytes");  // written to a file; "<dir>" or "<none>" for those paths

    const QByteArray good = Archive({{2, "a.bmp", "", "data"}});
    // Byte 1 of a level 0 header is its checksum and byte 27 of a level 2 header belongs to its
    // CRC. XOR with a value that is not zero is certain to change them, while everything else in
    // the archive stays valid.
    QByteArray badSum = Archive({{0, "a.bmp", "", "data"}});
    badSum[1] = char(badSum[1] ^ 0x55);
    QByteArray badCrc = good;
    badCrc[27] = char(badCrc[27] ^ 0x55);
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("only the end mark") << QByteArray(1, '\0');
    QTest::newRow("text") << QByteArray("this is not an archive\n");
    QTest::newRow("zeros") << QByteArray(4096, '\0');
    // Less than the 26 bytes of the fixed part of a level 2 header.
    QTest::newRow("header cut short") << good.left(20);
    QTest::newRow("level 0 header sum wrong") << badSum;
    QTest::newRow("level 2 header CRC wrong") << badCrc;
    QTest::newRow("a directory") << QByteArray("<dir>");
    QTest::newRow("missing file") << QByteArray("<none>");
}

void TestLzh::unreadableInputs()
{
    QFETCH(QByteArray, bytes);

    QTemporaryDir tmp;
    const QString path = tmp.filePath("x.lzh");
    if (bytes == "<dir>")
        QVERIFY(QDir().mkdir(path));
    else if (bytes != "<none>")
        QVERIFY(WriteFile(path, bytes));
    LzhArchive a;
    QVERIFY(!a.open(path));
    LzhMember m;
    // Searching an archive that did not open has to report no match, not crash or return an old
    // member.
    QVERIFY(!a.findFirst("*", m));
    QVERIFY(QDir().mkdir(tmp.filePath("out")));
    QVERIFY(!LzhExtractMember(path, "a.bmp", tmp.filePath("out"), MaxPictureFileBytes));
    QVERIFY(Entries(tmp.filePath("out")).isEmpty());
}

void TestLzh::crcErrorFails()
{
    QByteArray bytes = ReadAll(Fixture("generated/stored_sjis_h2.lzh"));
    const qsizetype at = bytes.indexOf("hyouji");
    QVERIFY(at > 0);
    // Only the data changes and its length stays the same, so the headers remain valid and the
    // member's CRC is the one thing that can reveal the damage.
    bytes[at] = 'H';
    QTemporaryDir tmp;
    QVERIFY(WriteFile(tmp.filePath("crc.lzh"), bytes));
    QVERIFY(QDir().mkdir(tmp.filePath("out")));
    QVERIFY(!LzhExtractMember(tmp.filePath("crc.lzh"), "表示.bmp", tmp.filePath("out"), MaxPictureFileBytes));
    QVERIFY(Entries(tmp.filePath("out")).isEmpty());
    // The damaged member does not hide the ones before it.
    QVERIFY(LzhExtractMember(tmp.filePath("crc.lzh"), "readme.txt", tmp.filePath("out"), MaxPictureFileBytes));
    QCOMPARE(ReadAll(tmp.filePath("out/readme.txt")), QByteArray("hello"));
}

// A copy cut at any length either fails and leaves nothing, or yields the
// member complete.
void TestLzh::truncatedCopiesNeverLeavePartialFiles()
{
    struct Case {
        const char* archive;
        QString fileName;
    };
    const Case cases[] = {{"generated/jlha_sjis_h0_lh7.lzh", "PIC.BMP"},
                          {"generated/jlha_sjis_h1_lh6.lzh", "ソフト.wav"},
                          {"generated/stored_sjis_h2.lzh", "表示.bmp"},
                          {"lhasa/explzh_723/h0_lh5.lzh", "gpl-2"}};
    QTemporaryDir tmp;
    for (const Case& c : cases) {
        const QByteArray full = ReadAll(Fixture(c.archive));
        QVERIFY2(!full.isEmpty(), c.archive);
        // The complete archive supplies the expected bytes and shows that the member can be
        // extracted before any cutting starts. The file is removed again so that it cannot be
        // taken for a later result.
        QVERIFY(LzhExtractMember(Fixture(c.archive), c.fileName, tmp.path(), MaxPictureFileBytes));
        const QByteArray want = ReadAll(tmp.filePath(c.fileName));
        QVERIFY(QFile::remove(tmp.filePath(c.fileName)));
        const QString cut = tmp.filePath("cut.lzh");
        const QString out = tmp.filePath("out");
        QVERIFY(QDir().mkdir(out));
        // Small archives are cut at every length and larger ones at every seventh, which bounds
        // the number of extractions.
        const qsizetype step = full.size() > 1000 ? 7 : 1;
        for (qsizetype len = 0; len < full.size(); len += step) {
            QVERIFY(WriteFile(cut, full.left(len)));
            // Success is allowed, since a cut behind the member loses only later members or the
            // end mark. The content then has to be complete.
            if (LzhExtractMember(cut, c.fileName, out, MaxPictureFileBytes)) {
                QCOMPARE(ReadAll(out + "/" + c.fileName), want);
                QVERIFY(QFile::remove(out + "/" + c.fileName));
            }
            // Checked after the good file has been removed, so one check covers both outcomes:
            // neither a failed nor a successful call may leave anything else.
            QVERIFY2(Entries(out).isEmpty(), qPrintable(QStringLiteral("%1 cut at %2").arg(c.archive).arg(len)));
        }
        QVERIFY(QDir(out).removeRecursively());
    }
}

// Random damage: never a crash, and never anything in the directory but
// the one complete target.
void TestLzh::mutatedArchivesNeverCrash()
{
    const char* archives[] = {"generated/jlha_sjis_h1.lzh", "generated/jlha_sjis_h2.lzh", "generated/stored_sjis_h0.lzh",
                              "lhasa/lha_os2_208/h3_subdir.lzh", "libarchive/test_read_format_lha_filename_utf16.lzh"};
    // A fixed seed gives the same damage in each run, so a failure can be repeated.
    QRandomGenerator rng(20010203);
    QTemporaryDir tmp;
    const QString path = tmp.filePath("m.lzh");
    const QString out = tmp.filePath("out");
    QVERIFY(QDir().mkdir(out));
    for (const char* name : archives) {
        const QByteArray full = ReadAll(Fixture(name));
        QVERIFY2(!full.isEmpty(), name);
        for (int round = 0; round < 300; ++round) {
            QByteArray bytes = full;
            // One to four bytes are overwritten with random values. A value may happen to equal
            // the old one, so some rounds may run on an undamaged copy, which the checks allow
            // for.
            const int flips = 1 + rng.bounded(4);
            for (int i = 0; i < flips; ++i)
                bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
            QVERIFY(WriteFile(path, bytes));
            LzhArchive a;
            LzhMember m;
            if (!a.open(path) || !a.findFirst("*", m))
                continue;
            // The damaged name may hold either separator or blanks at its ends, so it is cut down
            // to the last part in order to ask for this member.
            const QString fileName = Cp932(m.rawName).section(u'\\', -1).section(u'/', -1).trimmed();
            const bool ok = LzhExtractMember(path, fileName, out, MaxPictureFileBytes);
            const QStringList left = Entries(out);
            // Success must leave exactly the named file, and failure nothing. Which of the two
            // happens depends on the damage and is not fixed here.
            QVERIFY(left == (ok ? QStringList{fileName} : QStringList{}));
            for (const QString& f : left)
                QFile::remove(out + "/" + f);
        }
    }
}

// Member paths are never followed: only the last name part is written,
// directly in the directory.
void TestLzh::hostileNamesStayInDir_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("dir");
    QTest::addColumn<QByteArray>("rawName");
    QTest::addColumn<QString>("fileName");  // what is asked for; empty when nothing may be written

    // Both separators come out as backslashes in rawName, and so does the 0xFF that divides
    // directories at levels 1 and 2.
    QTest::newRow("h0 dot dot backslash") << 0 << QByteArray("..\\..\\x.bmp") << QByteArray() << QByteArray("..\\..\\x.bmp") << "x.bmp";
    QTest::newRow("h0 dot dot slash") << 0 << QByteArray("../../x.bmp") << QByteArray() << QByteArray("..\\..\\x.bmp") << "x.bmp";
    QTest::newRow("h0 absolute") << 0 << QByteArray("/etc/x.bmp") << QByteArray() << QByteArray("\\etc\\x.bmp") << "x.bmp";
    QTest::newRow("h1 dot dot dir") << 1 << QByteArray("x.bmp") << QByteArray("..\xFF..\xFF") << QByteArray("..\\..\\x.bmp") << "x.bmp";
    QTest::newRow("h2 dot dot dir") << 2 << QByteArray("x.bmp") << QByteArray("..\xFF..\xFF") << QByteArray("..\\..\\x.bmp") << "x.bmp";
    // The literal is split because "\xFFe" would be read as one longer hex escape.
    QTest::newRow("h2 absolute dir") << 2 << QByteArray("x.bmp") << QByteArray("\xFF" "etc\xFF") << QByteArray("\\etc\\x.bmp") << "x.bmp";
    QTest::newRow("h2 slash in name") << 2 << QByteArray("../x.bmp") << QByteArray() << QByteArray("..\\x.bmp") << "x.bmp";
    QTest::newRow("h2 name is dot dot") << 2 << QByteArray("..") << QByteArray("a\xFF") << QByteArray("a\\..") << "..";
    // Nothing follows the separator, so the last part is empty and there is no name to write to.
    QTest::newRow("h2 name is empty") << 2 << QByteArray("\\") << QByteArray() << QByteArray("\\") << "";
    // The explicit length of 10 carries the bytes behind the NUL into the header; without it the
    // array would end at "x.bmp". The layer's name has to stop at the NUL.
    QTest::newRow("h2 name with nul") << 2 << QByteArray("x.bmp\0../y", 10) << QByteArray() << QByteArray("x.bmp") << "x.bmp";
}

void TestLzh::hostileNamesStayInDir()
{
    QFETCH(int, level);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, dir);
    QFETCH(QByteArray, rawName);
    QFETCH(QString, fileName);

    QTemporaryDir tmp;
    // The directory lies this deep so that an escape would land where the test looks: from
    // a/b/work, "..\..\x.bmp" would end up in a and "..\x.bmp" in a/b. Both are listed at the end.
    const QString work = tmp.filePath("a/b/work");
    QVERIFY(QDir().mkpath(work));
    const QString archive = tmp.filePath("hostile.lzh");
    QVERIFY(WriteFile(archive, Archive({{level, name, dir, "payload"}})));
    QCOMPARE(RunTool("lhasa", {"t", archive}).exitCode, 0);  // another reader accepts the fixture

    LzhArchive a;
    QVERIFY(a.open(archive));
    LzhMember m;
    QVERIFY(a.findFirst("*", m));
    QCOMPARE(m.rawName, rawName);
    // An empty name and ".." name no file, so these must be refused with the directory left empty.
    const bool plain = fileName != QLatin1String("..") && !fileName.isEmpty();
    QCOMPARE(LzhExtractMember(archive, fileName, work, MaxPictureFileBytes), plain);
    QCOMPARE(Entries(work), plain ? QStringList{fileName} : QStringList{});
    if (plain)
        QCOMPARE(ReadAll(work + "/" + fileName), QByteArray("payload"));
    QCOMPARE(Entries(tmp.filePath("a/b")), QStringList{"work"});
    QCOMPARE(Entries(tmp.filePath("a")), QStringList{"b"});
    // This relies on no such file being there before the test.
    QVERIFY(!QFile::exists("/etc/x.bmp"));
}

void TestLzh::plantedTargetIsReplaced_data()
{
    QTest::addColumn<QString>("planted");  // "symlink", "file", "dangling"
    QTest::newRow("symlink to a file outside") << "symlink";
    QTest::newRow("dangling symlink") << "dangling";
    QTest::newRow("old file") << "file";
}

// Something already stands at the target's path. Extraction must put a new regular file in its
// place and not write through what it finds there.
void TestLzh::plantedTargetIsReplaced()
{
    QFETCH(QString, planted);

    QTemporaryDir tmp;
    const QString work = tmp.filePath("work");
    QVERIFY(QDir().mkdir(work));
    const QString outside = tmp.filePath("victim");
    const QString target = work + "/表示.bmp";
    // Both link rows and the plain one check this file afterwards; with "symlink" it is where a
    // write through the link would end up.
    QVERIFY(WriteFile(outside, "precious"));
    if (planted == QLatin1String("symlink"))
        QVERIFY(QFile::link(outside, target));
    else if (planted == QLatin1String("dangling"))
        QVERIFY(QFile::link(tmp.filePath("nowhere"), target));
    else
        QVERIFY(WriteFile(target, "old contents, longer than the new ones"));

    QVERIFY(LzhExtractMember(Fixture("generated/stored_sjis_h1.lzh"), "表示.bmp", work, MaxPictureFileBytes));
    QVERIFY(!QFileInfo(target).isSymLink());
    // The old file is longer than the six new bytes, so overwriting it in place without truncation
    // would show as a leftover tail here.
    QCOMPARE(ReadAll(target), QByteArray("hyouji"));
    QCOMPARE(ReadAll(outside), QByteArray("precious"));
    // Writing through the dangling link would have created this file.
    QVERIFY(!QFile::exists(tmp.filePath("nowhere")));
    QCOMPARE(Entries(work), QStringList{"表示.bmp"});
}

void TestLzh::badDestinations_data()
{
    // The rows with "ok" get an ordinary directory, so there the name alone is the reason to fail.
    QTest::addColumn<QString>("dirKind");  // "missing", "file", "target is a dir"
    QTest::addColumn<QString>("fileName");
    QTest::newRow("missing dir") << "missing" << "readme.txt";
    QTest::newRow("dir is a file") << "file" << "readme.txt";
    QTest::newRow("target is a directory") << "target is a dir" << "readme.txt";
    QTest::newRow("empty name") << "ok" << "";
    QTest::newRow("name with slash") << "ok" << "dir/readme.txt";
    QTest::newRow("name not in archive") << "ok" << "nothing.bmp";
}

void TestLzh::badDestinations()
{
    QFETCH(QString, dirKind);
    QFETCH(QString, fileName);

    QTemporaryDir tmp;
    const QString dir = tmp.filePath("d");
    if (dirKind == QLatin1String("file"))
        QVERIFY(WriteFile(dir, "x"));
    else if (dirKind != QLatin1String("missing"))
        QVERIFY(QDir().mkdir(dir));
    // The directory carries the member's own name, so the finished file cannot take its place.
    if (dirKind == QLatin1String("target is a dir"))
        QVERIFY(QDir().mkdir(dir + "/" + fileName));
    // Both levels are recorded, so the comparison catches a missing directory that was created, a
    // file put beside it and a temporary file inside it. For a missing directory or a plain file
    // the inner list is empty before and after.
    const QStringList before = Entries(tmp.path());
    const QStringList beforeInDir = Entries(dir);

    QVERIFY(!LzhExtractMember(Fixture("generated/stored_sjis_h0.lzh"), fileName, dir, MaxPictureFileBytes));
    QCOMPARE(Entries(tmp.path()), before);
    QCOMPARE(Entries(dir), beforeInDir);
}

// Needs root for a small tmpfs.
void TestLzh::fullDiskKeepsOldTarget()
{
    if (geteuid() != 0)
        QSKIP("needs root to mount a small tmpfs");
    QTemporaryDir tmp;
    const QString mnt = tmp.filePath("mnt");
    QVERIFY(QDir().mkdir(mnt));
    if (RunTool("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mnt}).exitCode != 0)
        QSKIP("cannot mount a tmpfs here");
    // From here on the mount is undone on every way out of the function.
    Unmount unmount{mnt};
    QVERIFY(WriteFile(mnt + "/LONG.TXT", "old"));

    // 1.2 MB of text into 64 KB.
    QVERIFY(!LzhExtractMember(Fixture("lhasa/lha213/lh5_long.lzh"), "LONG.TXT", mnt, MaxPictureFileBytes));
    // The write that ran out of space leaves neither a partial file nor a temporary one, and the
    // old target keeps its content because it is replaced only by a complete file.
    QCOMPARE(Entries(mnt), QStringList{"LONG.TXT"});
    QCOMPARE(ReadAll(mnt + "/LONG.TXT"), QByteArray("old"));
    // A member that fits still goes in.
    QVERIFY(LzhExtractMember(Fixture("generated/stored_sjis_h0.lzh"), "readme.txt", mnt, MaxPictureFileBytes));
    QCOMPARE(ReadAll(mnt + "/readme.txt"), QByteArray("hello"));
}


// An archive of countless empty members: the reading ends at the first
// match, and after a bounded number of members when there is none.
void TestLzh::manyMembersAreBounded_data()
{
    // Members are counted from the start of the archive: with 16383 in front the bitmap is number
    // 16384 and still read, with 16384 in front it is number 16385 and is not.
    QTest::addColumn<int>("before"); // empty members before the bitmap
    QTest::addColumn<bool>("bitmap");
    QTest::addColumn<int>("after");
    QTest::addColumn<bool>("found");
    // 16 384 members are read at most.
    QTest::newRow("a bitmap first, a million members after it") << 0 << true << 1000000 << true;
    QTest::newRow("a bitmap as the last member read") << 16383 << true << 0 << true;
    QTest::newRow("a bitmap one member too far") << 16384 << true << 0 << false;
    QTest::newRow("a million members, no bitmap") << 1000000 << false << 0 << false;
}

void TestLzh::manyMembersAreBounded()
{
    QFETCH(int, before);
    QFETCH(bool, bitmap);
    QFETCH(int, after);
    QFETCH(bool, found);
    QByteArray bytes;
    // The empty member is built once and then copied, which keeps the rows with a million of them
    // cheap.
    const QByteArray empty = lzhw::level0("empty.txt", {});
    // Reserving the full size avoids growing the array over and over; the 64 spare bytes are for
    // the end mark and the bitmap's larger size.
    bytes.reserve(qsizetype(before + after + 1) * empty.size() + 64);
    for (int i = 0; i < before; ++i)
        bytes += empty;
    if (bitmap)
        bytes += lzhw::level0("pic.bmp", "BM");
    for (int i = 0; i < after; ++i)
        bytes += empty;
    bytes += '\0';
    QTemporaryDir tmp;
    const QString path = tmp.filePath("many.lzh");
    QVERIFY(WriteFile(path, bytes));
    LzhArchive a;
    QVERIFY(a.open(path));
    LzhMember m;
    QCOMPARE(a.findFirst("*.bmp", m), found);
    // Searching and extracting must stop at the same limit, so both are held to the same
    // expectation.
    QCOMPARE(LzhExtractMember(path, "pic.bmp", tmp.path(), MaxPictureFileBytes), found);
    if (found)
        QCOMPARE(ReadAll(tmp.filePath("pic.bmp")), QByteArray("BM"));
}

// A header of several kilobytes (a deep directory) is read whole, however
// little most headers need.
void TestLzh::longHeadersKeepTheirNames_data()
{
    QTest::addColumn<int>("level");
    QTest::newRow("level 1") << 1;
    QTest::newRow("level 2") << 2;
}

void TestLzh::longHeadersKeepTheirNames()
{
    QFETCH(int, level);
    // The same path in two forms, with 0xFF after each part as the archive stores it and with
    // backslashes as rawName reports it. 1500 parts of 4 bytes make 6000 bytes, and the level 2
    // header comes to 6044: 26 fixed, 5 for the CRC, 10 for the name and 6003 for the directory.
    QByteArray dir, rawDir;
    for (int i = 0; i < 1500; ++i) {
        dir += QByteArray("dir") + char(0xFF);
        rawDir += "dir\\";
    }
    QTemporaryDir tmp;
    const QString path = tmp.filePath("deep.lzh");
    QVERIFY(WriteFile(path, Archive({{level, "pic.bmp", dir, "BM"}})));
    LzhArchive a;
    QVERIFY(a.open(path));
    LzhMember m;
    QVERIFY(a.findFirst("*.bmp", m));
    // The full path is compared, so a header that was cut off at some buffer size would show even
    // if the last part had survived.
    QCOMPARE(m.rawName, rawDir + "pic.bmp");
    QVERIFY(LzhExtractMember(path, "pic.bmp", tmp.path(), MaxPictureFileBytes));
    QCOMPARE(ReadAll(tmp.filePath("pic.bmp")), QByteArray("BM"));
}

QTEST_GUILESS_MAIN(TestLzh)
#include "test_lzh.moc"
