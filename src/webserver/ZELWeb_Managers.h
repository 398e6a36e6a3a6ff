#pragma once
// The two texts that tell a browser page what it can show and trigger:
// the control states in force at the play position ("ZELWebControlStates")
// and the commands each visual object offers ("ZELWebCommands").

#include <QString>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

class TZELWebControlStates_Manager {
public:
    // Rebuilds the text; true when it differs (letter case aside) from the
    // last text that was reported.
    bool IdleAction();
    const QString& ZELWebControlStates() const { return FZELWebControlStates; }

private:
    QString FZELWebControlStates;
    QString FZELWebControlStates_Old;
};

class TZELWebCommands_Manager {
public:
    struct TRecord {
        QString ID;
        QString MediaType;
        QString Commands;
        QString Comment_Object;
        QString Comment_Dataset;
        QString SendString() const;
    };

    // ChangeTag is the server's change tag, raised by every update.
    explicit TZELWebCommands_Manager(std::atomic<int32_t>* ChangeTag) : FChangeTag(ChangeTag) {}

    int AddOrUpdateObjectByID(const QString& aID, const QString& aMediaType, const QString& aCommands,
                              const QString& aComment);
    int AddOrUpdateCommandsForObjectByID(const QString& aID, const QString& aCommands, const QString& aComment);
    bool RemoveCommandByID(const QString& aID);
    void ClearAllWebCommands();
    void UpdateFromObjectDevices();
    // "<ZELWebCommands_Dynamic>" + one element per record with commands + end tag.
    QString WebCommands();
    // Every command text of the records (for the web command check).
    QString AllCommandsText();

    // Guards the records.
    // Recursive: WebCommands calls UpdateFromObjectDevices, which calls AddOrUpdateObjectByID and
    // RemoveCommandByID, under it.
    std::recursive_mutex FAccess_CS;

private:
    TRecord& findOrAdd(const QString& aID);
    void incTag();
    std::atomic<int32_t>* FChangeTag;
    std::map<QString, TRecord> FRecords;  // sorted by ID
};
