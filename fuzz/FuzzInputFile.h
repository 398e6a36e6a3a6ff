#pragma once
// The readers work on files: each fuzz input is stored in one file of a
// private temporary folder that lives as long as the process.

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

inline QString StoreFuzzInput(const uint8_t* Data, size_t Size, const QString& Name) {
    static QTemporaryDir dir;
    const QString path = dir.filePath(Name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(reinterpret_cast<const char*>(Data), qint64(Size));
    return path;
}
