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
    QString path() const { return path_; }
    // Section names and a section's keys, in file order.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Parsing and writing, exposed for tests.
    static QString escape(const QString& value);
    static QString unescape(const QString& raw);

private:
    // Keys in file order for writing, and where each one is for reading.
    struct Section {
        QString name;
        QList<QPair<QString, QString>> keys;
        QHash<QString, qsizetype> at;
        void put(const QString& key, const QString& value);
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;
    Section& findOrAdd(const QString& section);
    void parse(const QByteArray& bytes);
    QString path_;
    QList<Section> sections_;
    QHash<QString, qsizetype> sectionAt_;
    // The content as last read or committed (shared until changed).
    QList<Section> savedSections_;
    QHash<QString, qsizetype> savedSectionAt_;
    bool readWhole_ = true;
};

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString ConfigHomeDirectory();
// $XDG_CONFIG_HOME (or ~/.config) / app / app.ini
QString IniPathFor(const QString& app);
