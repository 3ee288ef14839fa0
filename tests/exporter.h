// Running an edition's exporter on a copy of the delivered archive, as the build runs it.
#pragma once

#include "content/sections.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <utility>

// Copies the archive's 31 files into the folder archive; false if one cannot be copied.
inline bool copyArchive(const QString& from, const QString& archive)
{
    if (!QDir().mkpath(archive))
        return false;
    for (const content::Section& section : content::sections()) {
        const QString name = QString::fromLatin1(section.fileName.data());
        if (!QFile::copy(QDir(from).filePath(name), archive + u'/' + name))
            return false;
    }
    return true;
}

// The exporter's exit code (-1 if it did not finish within 20 s) and what it said on stderr.
inline std::pair<int, QString> runExporter(const QString& program, const QStringList& arguments)
{
    QProcess exporter;
    exporter.start(program, arguments);
    const bool finished = exporter.waitForFinished(20000);
    return { finished ? exporter.exitCode() : -1, QString::fromUtf8(exporter.readAllStandardError()) };
}
