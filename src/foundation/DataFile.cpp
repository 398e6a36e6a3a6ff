/*
 * Keeps shared documents alive through a list of reference addresses and enters each document in
 * the list of its kind. The constructor joins the owner's list and the destructor leaves it.
 * Release drops one reference and deletes the document when none remains, while the list's
 * destructor deletes whatever is still listed. Because a dying document locks itself first and the
 * list second, the list gives up its own lock before it deletes one.
 */
#include "foundation/DataFile.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TDataFile
// ---------------------------------------------------------------------------

TDataFile::TDataFile(TDataFileList* AOwner) : Owner(AOwner) {
    if (Owner) Owner->Add(this);
}

TDataFile::~TDataFile() {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    if (Owner) Owner->Remove(this);
    Owner = nullptr;
}

void TDataFile::SetDataFileName(const QString& Value) {
    if (FDataFileName != Value) FDataFileName = Value;
}

QString TDataFile::GetDataFileName() { return FDataFileName; }

void TDataFile::Release(TDataFileReference AReference) {
    {
        std::lock_guard<std::recursive_mutex> guard(Access_CS);
        RemoveReference(AReference);
        // Deciding under the same lock as the removal: two last releases on
        // two threads cannot both see an empty list and both free.
        if (!References.empty() || FFreeing) return;
        // Stays set while the delete below runs, so a Release called again during destruction
        // returns early and does not delete twice.
        FFreeing = true;
    }
    // Stands outside the block because the guard has to unlock Access_CS before the mutex is
    // destroyed together with the object.
    delete this;
}

int TDataFile::AddReference(TDataFileReference AReference) {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    References.push_back(AReference);
    return int(References.size());
}

int TDataFile::RemoveReference(TDataFileReference AReference) {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    const auto it = std::find(References.begin(), References.end(), AReference);
    // Erases the first match only: a user that called AddReference twice still holds one reference
    // afterwards.
    if (it != References.end()) References.erase(it);
    return int(References.size());
}

TDataFileReference TDataFile::GetReference(int Index) {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    if (Index < 0 || Index >= int(References.size())) return nullptr;
    return References[size_t(Index)];
}

int TDataFile::ReferenceCount() {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    return int(References.size());
}

bool TDataFile::CanClose() { return ReferenceCount() <= 0; }

// ---------------------------------------------------------------------------
// TDataFileList
// ---------------------------------------------------------------------------

TDataFileList::TDataFileList() = default;

TDataFileList::~TDataFileList() {
    for (;;) {
        TDataFile* item = nullptr;
        {
            std::lock_guard<std::recursive_mutex> guard(Access_CS);
            if (FDataFiles.empty()) break;
            item = FDataFiles.front();
            if (!item) {
                FDataFiles.erase(FDataFiles.begin());
                continue;
            }
        }
        // The document leaves the list in its destructor.
        delete item;
        std::lock_guard<std::recursive_mutex> guard(Access_CS);
        // A document whose Owner is null or another list does not take itself out of this one;
        // without this step the loop would delete it a second time. Only the address is compared,
        // as the object is gone.
        if (!FDataFiles.empty() && FDataFiles.front() == item) FDataFiles.erase(FDataFiles.begin());
    }
}

int TDataFileList::Add(TDataFile* Item) {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    const auto it = std::find(FDataFiles.begin(), FDataFiles.end(), Item);
    // A document already listed keeps its place, so it is never listed and freed twice.
    if (it != FDataFiles.end()) return int(it - FDataFiles.begin());
    FDataFiles.push_back(Item);
    return int(FDataFiles.size()) - 1;
}

int TDataFileList::Remove(TDataFile* Item) {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    const auto it = std::find(FDataFiles.begin(), FDataFiles.end(), Item);
    if (it == FDataFiles.end()) return -1;
    // Computed before the erase, which makes the iterator invalid.
    const int index = int(it - FDataFiles.begin());
    FDataFiles.erase(it);
    return index;
}

bool TDataFileList::HandlesFile(const QString& /*FileName*/) { return false; }

TDataFile* TDataFileList::FindDataFile(const QString& aFileName) {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    // The first match in list order wins. Names are read without the documents' own locks, since
    // taking one under the list lock would reverse the lock order.
    for (TDataFile* item : FDataFiles)
        if (item && item->DataFileName().compare(aFileName, Qt::CaseInsensitive) == 0) return item;
    return nullptr;
}

int TDataFileList::GetDataFileCount() {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    return int(FDataFiles.size());
}

TDataFile* TDataFileList::GetDataFile(int Index) {
    std::lock_guard<std::recursive_mutex> guard(Access_CS);
    if (Index < 0 || Index >= int(FDataFiles.size())) return nullptr;
    return FDataFiles[size_t(Index)];
}
