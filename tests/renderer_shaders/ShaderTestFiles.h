#pragma once
// Small effect files written into a temporary folder for the shader tests.

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace shadertest {

// Writes Text (UTF-8) as Name below Dir; returns the full path.
inline QString WriteShaderTestFile(const QTemporaryDir& Dir, const QString& Name, const QString& Text) {
    const QString path = QDir(Dir.path()).filePath(Name);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(Text.toUtf8());
    return path;
}

inline QStringList ShaderTestLines(const QString& Text) { return Text.split(u'\n'); }

}  // namespace shadertest
