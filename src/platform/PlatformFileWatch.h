#pragma once
// Tells whether files may have changed since they were last looked at,
// without looking at them: the system reports every change of a watched
// file, and of each folder entry on its path, as it happens.

#include <QByteArray>
#include <QString>

#include <cstdint>

#include <map>
#include <set>

class TPlatformFileWatch {
public:
    TPlatformFileWatch() = default;
    ~TPlatformFileWatch();
    TPlatformFileWatch(const TPlatformFileWatch&) = delete;
    TPlatformFileWatch& operator=(const TPlatformFileWatch&) = delete;

    // Watches the file at the absolute Path and the entries of the folders
    // on its way; false when the system cannot (nothing then stands for it).
    // A change from here on is reported by Changed.
    bool Add(const QString& Path);
    // True when any watched file or folder entry may have changed (or a
    // report was lost) since the watches were added; every watch then ends.
    bool Changed();
    // Ends every watch.
    void Reset();
    // Counts the Resets: what was watched under another number is not any more.
    uint64_t Generation() const { return FGeneration; }

private:
    int FHandle = -1;
    std::set<int> FFiles;                          // watches of files
    std::map<int, std::set<QByteArray>> FFolders;  // watch of a folder -> the names on the watched paths
    int FCount = 0;
    uint64_t FGeneration = 0;
};
