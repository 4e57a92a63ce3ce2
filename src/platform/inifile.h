#pragma once
// The per-user settings store: one INI file per application name under
// $XDG_CONFIG_HOME/<App>/<App>.ini. Writes stay in memory until commit(),
// which replaces the file atomically (new file, fsync, rename). A file that
// cannot be read whole is never replaced.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class IniFile {
public:
    explicit IniFile(const QString& path);
    // Empty QString (isNull) when the section or key does not exist.
    QString value(const QString& section, const QString& key) const;
    void setValue(const QString& section, const QString& key, const QString& value);
    void remove(const QString& section, const QString& key);
    // Writes the whole file; false (and the old file kept) on any failure,
    // and always while a file stands there that cannot be read whole.
    bool commit();
    // Reads the file again, dropping uncommitted changes.
    void reload();
    // Drops the changes since the last read or commit, without reading: what
    // the file held then is what it still holds after a failed commit.
    void revert();
    // True when a file stood there at the last read that could not be read
    // whole (or could not be reached): it is then never replaced.
    bool unreadable() const { return !readWhole_; }
    // True when the file held nothing but blanks at the last read, or was missing.
    bool blank() const { return raw_.trimmed().isEmpty(); }
    // Writes what the file held at the last read or commit to another file.
    bool copyTo(const QString& path) const;
    // From now on the file is never replaced, as one that cannot be read.
    void keepAsIs() { readWhole_ = false; }
    QString path() const { return path_; }
    // Section names and a section's keys, in file order.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Parsing and writing, exposed for tests.
    static QString escape(const QString& value);
    static QString unescape(const QString& raw);

private:
    // Keys in file order for writing, and where each one is for reading.
    struct Keys {
        QList<QPair<QString, QString>> list;
        QHash<QString, qsizetype> at;
        void put(const QString& key, const QString& value);
        void remove(const QString& key);
    };
    // A section as read is only where its lines are in raw_, and is written
    // back as it was; it is parsed into keys when it changes. So a store of
    // many sections costs little more than its bytes.
    struct Section {
        QString name;
        qsizetype from = 0; // its header line
        qsizetype to = 0;   // the next header, or the end
        std::unique_ptr<Keys> changed;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;
    Section& findOrAdd(const QString& section);
    Keys& keysOf(Section& s);
    // Calls f(key, value) for each key line of a section as read, in order.
    template <typename F>
    void forEachLine(const Section& s, F&& f) const;
    void parse();
    QString path_;
    // The file as last read or committed; what stands before its first
    // section (comments) is written back as it was.
    QByteArray raw_;
    qsizetype lead_ = 0;
    std::vector<Section> sections_;
    QHash<QString, qsizetype> sectionAt_;
    bool readWhole_ = true;
};

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString ConfigHomeDirectory();
// $XDG_CONFIG_HOME (or ~/.config) / app / app.ini
QString IniPathFor(const QString& app);
