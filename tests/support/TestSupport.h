#pragma once
// Shared fixtures for the unit tests.

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace zeltest {

// A fresh per-user data root for one test: MIREVO_DATA_ROOT points at a new
// temporary folder for the lifetime of the object and is restored afterwards.
// With Parent the folder is made below it (the test main's root named from
// outside), else in the system's temporary folder.
class ScopedDataRoot {
public:
    explicit ScopedDataRoot(const QString& Parent = QString());
    ~ScopedDataRoot();
    ScopedDataRoot(const ScopedDataRoot&) = delete;
    ScopedDataRoot& operator=(const ScopedDataRoot&) = delete;

    QString path() const { return m_dir.path(); }
    // Absolute path of a file or folder below the root.
    QString filePath(const QString& relative) const { return m_dir.filePath(relative); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
    bool m_hadPrevious = false;
};

// Folder of committed fixtures (tests/data).
QString testDataDir();

// Folder of the build tree (for outputs a person may want to look at).
QString buildDir();

// Where a test writes the picture Name of a window or drawing:
// <build>/screenshots/<Name>.png (the folder is created).
QString screenshotPath(const QString& Name);

}  // namespace zeltest
