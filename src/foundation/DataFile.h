#pragma once
// Documents shared by several users (projects, curves, wave and image files)
// and the locked list of the open documents of one kind.
//
// A document lives while it has references: a user calls AddReference when it
// starts using the document and Release when it stops; the Release that
// leaves no reference frees the document. Callers drop their pointer after
// Release.
//
// Lock order: document lock, then list lock (a document leaving its list
// holds its own lock); list operations never take a document lock.

#include <QString>

#include <mutex>
#include <vector>

class TDataFileList;

// A user of a document; only its address matters.
using TDataFileReference = const void*;

class TDataFile {
public:
    // Joins AOwner's list (AOwner may be null).
    explicit TDataFile(TDataFileList* AOwner);
    virtual ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    virtual void SetDataFileName(const QString& Value);
    virtual QString GetDataFileName();
    // Removes AReference; the call that leaves no reference frees the
    // document. Exactly one caller frees it, whatever the threads.
    virtual void Release(TDataFileReference AReference);

    // Both answer the reference count afterwards. A reference is listed
    // once for every AddReference; removing one that is not listed changes
    // nothing.
    int AddReference(TDataFileReference AReference);
    int RemoveReference(TDataFileReference AReference);
    // Null for an index outside 0..count-1.
    TDataFileReference GetReference(int Index);
    int ReferenceCount();
    // No reference remains.
    bool CanClose();

    TDataFileList* ParentFileList() const { return Owner; }
    QString DataFileName() { return GetDataFileName(); }

protected:
    // Guards the file's owner and its references.
    // Recursive: Release calls RemoveReference under it.
    std::recursive_mutex Access_CS;
    QString FDataFileName;

private:
    std::vector<TDataFileReference> References;
    TDataFileList* Owner;
    // Set under Access_CS by the one Release that frees the document.
    bool FFreeing = false;
};

class TDataFileList {
public:
    TDataFileList();
    // Frees the documents still listed, from the front.
    virtual ~TDataFileList();
    TDataFileList(const TDataFileList&) = delete;
    TDataFileList& operator=(const TDataFileList&) = delete;

    // Appends Item unless listed; answers its index.
    virtual int Add(TDataFile* Item);
    // Answers the former index, or -1.
    virtual int Remove(TDataFile* Item);
    // The file is of this list's kind (none in the base).
    virtual bool HandlesFile(const QString& FileName);

    // The document whose DataFileName equals aFileName without regard to
    // case, or null.
    TDataFile* FindDataFile(const QString& aFileName);
    int GetDataFileCount();
    // Null for an index outside 0..count-1.
    TDataFile* GetDataFile(int Index);

protected:
    // Guards the list of data files.
    // Kept recursive: removing a file under it frees it, and its destructor calling back into
    // the list is not ruled out.
    std::recursive_mutex Access_CS;

private:
    std::vector<TDataFile*> FDataFiles;
};
