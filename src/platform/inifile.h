#pragma once
// The per-user settings store: one INI file per application name under
// $XDG_CONFIG_HOME/<App>/<App>.ini. Writes stay in memory until commit(),
// which replaces the file atomically (new file, fsync, rename). A file that
// cannot be read whole is never replaced.

#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>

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
    QString path() const { return path_; }
    // Section names and a section's keys, in file order.
    QStringList sections() const;
    QStringList keys(const QString& section) const;

    // Parsing and writing, exposed for tests.
    static QString escape(const QString& value);
    static QString unescape(const QString& raw);

private:
    struct Section {
        QString name;
        QList<QPair<QString, QString>> keys;
    };
    Section* find(const QString& section);
    const Section* find(const QString& section) const;
    QString path_;
    QList<Section> sections_;
    bool readWhole_ = true;
};

// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString ConfigHomeDirectory();
// $XDG_CONFIG_HOME (or ~/.config) / app / app.ini
QString IniPathFor(const QString& app);
