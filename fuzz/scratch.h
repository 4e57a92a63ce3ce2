#pragma once
// What every fuzz target shares: a private folder for the files the readers
// open, and a hard stop that libFuzzer reports with its input.

#include "testfiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtGlobal>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// One folder for the whole run; the readers take paths, not memory. In
// memory where possible: the store syncs each file it writes.
inline const QTemporaryDir& Scratch()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/lx-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/lx-fuzz-XXXXXX"));
    return dir;
}

// Qt's warnings about each broken input drown libFuzzer's report.
inline void QuietQt()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

inline QString ScratchFile(const QString& name, const uint8_t* data, size_t size)
{
    const QString path = Scratch().path() + u'/' + name;
    if (!writeFile(path, QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

// A broken promise of the code under test (a non-empty text from the
// check): libFuzzer keeps the input.
inline void AbortOn(const QString& problem)
{
    if (problem.isEmpty())
        return;
    std::fprintf(stderr, "check failed: %s\n", qPrintable(problem));
    std::abort();
}
