// What the editions' tests share: the delivered archive read as the exporters read it, and an
// edition's exporter run on a copy of it, as the build runs it.
#pragma once

#include "content/archive_file.h"
#include "content/cp1251.h"
#include "content/dictionary.h"
#include "content/sections.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <string>
#include <utility>
#include <vector>

inline std::string cp1251(const QString& text)
{
    return content::encodeCp1251(text.toStdU16String()).value();
}

inline QString utf8(const std::string& bytes)
{
    return QString::fromStdString(content::cp1251ToUtf8(bytes));
}

inline QString archivePath()
{
    return QString::fromLocal8Bit(qgetenv("TARVELIN_ARCHIVE"));
}

inline std::string loadSection(int code)
{
    const QString name = QString::fromLatin1(content::sectionOfCode(code)->fileName.data());
    return content::loadTextFile(QDir(archivePath()).filePath(name).toStdString(), 1 << 20);
}

// Every entry that the editions hold: the letters, the Latin words and the smileys.
inline std::vector<content::Entry> archiveEntries()
{
    constexpr int kLatin = 28;
    std::vector<content::Entry> all;
    for (const content::Section& section : content::sections()) {
        if (section.code > kLatin)
            continue;
        const auto entries = content::parseEntries(loadSection(section.code));
        all.insert(all.end(), entries.begin(), entries.end());
    }
    return all;
}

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
