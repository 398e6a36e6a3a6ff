#pragma once
// TFindFile lists the files of a folder, optionally of all its sub folders,
// by a file mask and a set of attributes.
//
// Normal files are always found; hidden, system and volume entries and
// folders only when their attribute is in Attributes. On this system a name
// starting with "." is hidden, an entry that is neither a regular file nor a
// folder (device, pipe, socket, dangling link) is a system entry, a regular
// file has the archive attribute and an entry its owner may not write is
// read-only. Masks use "*" and "?" and ignore case; "*.*" matches every name.

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

// Search attributes; each is the file-attribute bit of the same meaning.
enum TAttrOption : uint32_t {
    ffReadOnly = 0x01,
    ffHidden = 0x02,
    ffSystem = 0x04,
    ffVolumeID = 0x08,
    ffDirectory = 0x10,
    ffArchive = 0x20,
};
using TAttrOptions = uint32_t;

class TFindFile : public QObject {
public:
    using TNotifyEvent = std::function<void(TFindFile* Sender)>;
    using TNewPathEvent = std::function<void(TFindFile* Sender, const QString& NewPath, bool& Abort)>;

    explicit TFindFile(QObject* AOwner = nullptr);

    // Folder to search; nothing is searched while it is empty. Stored "\"
    // paths are read.
    QString Directory;
    // File mask.
    QString Filter = QStringLiteral("*.*");
    TAttrOptions Attributes = ffReadOnly | ffHidden | ffSystem | ffArchive;
    // Also search all sub folders, breadth first: the files of the folder
    // come first, then those of its sub folders level by level.
    bool Recurse = false;

    TNotifyEvent BeforeExecute;
    TNotifyEvent AfterExecute;
    // Called for every folder (with a final "/") before it is searched;
    // setting Abort stops the search.
    TNewPathEvent OnNewPath;

    // Full names of the entries found, in the order found.
    const QStringList& Files() const { return FFiles; }
    // Copies the list.
    void SetFiles(const QStringList& Files) { FFiles = Files; }
    // Entries whose attributes are exactly the folder attribute, and all others.
    int TotalDir() const { return FTotalDir; }
    int TotalFile() const { return FTotalFile; }
    // Sum of the sizes of the entries found.
    int64_t TotalSpace() const { return FTotalSpace; }

    void Execute();

private:
    // Searches one folder; false when the search was aborted.
    bool SearchFolder(const QString& Folder);

    QStringList FFiles;
    int FTotalDir = 0;
    int FTotalFile = 0;
    int64_t FTotalSpace = 0;
};
