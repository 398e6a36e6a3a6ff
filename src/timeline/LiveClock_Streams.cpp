// Live clock streams and their slaves.

#include "timeline/LiveClock_Streams.h"

#include "foundation/Global_Log.h"
#include "timeline/GlobalMedia_Manager.h"

#include <cmath>

// Set by the first manager's constructor while still null, so a second manager living beside it
// does not replace it.
TLiveClockStreamManager* GlobalLiveClockStreamManager = nullptr;

namespace {

// Whole message: this command, then "address;id;status;rate;base;offset", then the end tag. The
// manager takes the address, the stream the ID and the slave the remaining four fields.
const QString cLiveClockSlaveStatusCommand = QStringLiteral("^SendLiveClockSlaveStatus\u00B0");
const QString cLiveClockEndTag = QStringLiteral("\u00B0||\u00B0");
const QLatin1Char cLiveClockSpacer(';');

// The text up to the next ";" (all of it when there is none), removed from
// Text together with the ";".
QString TakeLiveClockField(QString& Text) {
    // "3;1.5;0" returns "3" and leaves "1.5;0". The last field empties Text, and further calls
    // return empty fields, which then fail their number conversion.
    const int at = Text.indexOf(cLiveClockSpacer);
    QString field = at < 0 ? Text : Text.left(at);
    Text = at < 0 ? QString() : Text.mid(at + 1);
    return field;
}

void LogLiveClock(const QString& Text) {
    GlobalApplicationHintText(Text, true, QStringLiteral("ZEL Global Media manager"), false);
}

}  // namespace

// ---------------------------------------------------------------------------
// Slave
// ---------------------------------------------------------------------------

TLiveClockStream_Slave::TLiveClockStream_Slave(TLiveClockStream* Parent, const QString& ID)
    : FParent(Parent), FID(ID) {}

// Accepts null. The slave may be destroyed inside this call, so the parent clears the caller's
// pointer; the parent stream must still exist.
void TLiveClockStream_Slave::ReleaseRef(TLiveClockStream_Slave*& StreamSlave) {
    if (StreamSlave) StreamSlave->FParent->SlaveClockStream_Release(StreamSlave);
}

// A slave has no lock of its own: its values are guarded by the parent stream's FGetSet_CS, here
// and in the getters below.
int64_t TLiveClockStream_Slave::Position() const {
    std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
    return FPosition;
}

double TLiveClockStream_Slave::SpeedRate() const {
    std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
    return FSpeedRate;
}

TMediaStatus TLiveClockStream_Slave::Status() const {
    std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
    return FStatus;
}

int64_t TLiveClockStream_Slave::BasePosition() const {
    std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
    return FBasePosition;
}

int64_t TLiveClockStream_Slave::Offset() const {
    std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
    return FOffset;
}

// Records the stream position at which the new rate begins. An unchanged rate returns early, so
// the recorded offset and base stay as they are.
void TLiveClockStream_Slave::SetSpeedRate(double Value) {
    {
        std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
        if (Value == FSpeedRate) return;
        FSpeedRate = Value;
        FOffset = FParent->PositionLocked();
        FBasePosition = FPosition;
    }
    ZELNET_Sync_SendStatus();
}

// Only a change to msPlaying takes a new offset and base; pausing or stopping keeps those of the
// last start. The lock taken here is given back before the status is sent.
void TLiveClockStream_Slave::SetStatus(TMediaStatus Value) {
    {
        std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
        if (Value == FStatus) return;
        FStatus = Value;
        if (Value == msPlaying) {
            FOffset = FParent->PositionLocked();
            FBasePosition = FPosition;
        }
    }
    ZELNET_Sync_SendStatus();
}

bool TLiveClockStream_Slave::ZELNET_Sync_SendStatus() { return FParent->ZELNET_SyncLiveClockSlaves_SendStatus(this); }

// Lets a send through only when more than 1000 ms have passed since the last one let through;
// exactly 1000 is still refused. The time is noted before sending, so a failed send also uses up
// its interval.
bool TLiveClockStream_Slave::ZELNET_Sync_SendStatus_Periodically() {
    const int64_t now = FParent->TickCountMS();
    if (now - FLastTime_ZELNET_Sync_SendStatus_Periodically <= 1000) return false;
    FLastTime_ZELNET_Sync_SendStatus_Periodically = now;
    return ZELNET_Sync_SendStatus();
}

// Playing at rate 1.5 from base 0, started at stream position 2 s, gives "3;1.5;0;20000000". The
// lock is held for the whole text so that the four values belong together.
QString TLiveClockStream_Slave::ZELNET_Sync_SendStr() const {
    std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
    return QString::number(int(FStatus)) + cLiveClockSpacer + QString::number(FSpeedRate, 'g', 15) + cLiveClockSpacer +
           QString::number(FBasePosition) + cLiveClockSpacer + QString::number(FOffset);
}

// Writes the fields directly instead of through the setters, which would replace the received base
// and offset with local ones and send a status in reply. Every field is taken off even when it is
// rejected, so the following ones stay aligned.
bool TLiveClockStream_Slave::ZELNET_Sync_ProcessStr(QString& SendStr) {
    std::lock_guard<std::recursive_mutex> lock(FParent->FGetSet_CS);
    bool ok = false;
    const QString statusText = TakeLiveClockField(SendStr);
    const int status = statusText.trimmed().toInt(&ok);
    if (ok && status >= msClosed && status <= msRecording)
        FStatus = TMediaStatus(status);
    else if (ok)
        LogLiveClock(QStringLiteral("Live clock slave \"") + FID + QStringLiteral("\": status ") +
                     statusText.trimmed() + QStringLiteral(" out of range, ignored"));
    const double rate = TakeLiveClockField(SendStr).trimmed().toDouble(&ok);
    if (ok && std::isfinite(rate)) FSpeedRate = rate;
    const qlonglong base = TakeLiveClockField(SendStr).trimmed().toLongLong(&ok);
    if (ok) FBasePosition = base;
    const qlonglong offset = TakeLiveClockField(SendStr).trimmed().toLongLong(&ok);
    if (ok) FOffset = offset;
    return true;
}

// ---------------------------------------------------------------------------
// Stream
// ---------------------------------------------------------------------------

TLiveClockStream::TLiveClockStream(TLiveClockStreamManager* Parent, int Address)
    : FParentLiveClockStreamManager(Parent), FAddress(Address), FTimeGetTimeOffset(TickCountMS()) {}

// Destroys the slaves whatever their reference count, so pointers from Add or Get must be released
// before the stream goes.
TLiveClockStream::~TLiveClockStream() {
    std::lock_guard<std::mutex> lock(FSlaveAddRemove_CS);
    FSlaveClockStreamList.clear();
}

// Position, SetPosition and SetSpeedRate subtract or store these ticks, so they must all read the
// same clock.
int64_t TLiveClockStream::TickCountMS() const {
    return FParentLiveClockStreamManager ? FParentLiveClockStreamManager->TickCountMS() : GlobalGetTickCount();
}

// The caller must hold FGetSet_CS. Elapsed milliseconds times rate times 10000 gives 100-ns units:
// 250 ms at rate 2.0 on a base of 1000000 is 5000000 + 1000000 = 6000000, or 0.6 s.
int64_t TLiveClockStream::PositionLocked() const {
    return std::llround(double(TickCountMS() - FTimeGetTimeOffset) * FSpeedRate * 10000.0) +
           FTimeGetTimeDynamicBasePosition;
}

int64_t TLiveClockStream::Position() const {
    std::lock_guard<std::recursive_mutex> lock(FGetSet_CS);
    return PositionLocked();
}

// Base and tick offset change together; with the old offset, the time already elapsed would be
// added to the new position.
void TLiveClockStream::SetPosition(int64_t Value) {
    std::lock_guard<std::recursive_mutex> lock(FGetSet_CS);
    FPosition = Value;
    FTimeGetTimeDynamicBasePosition = Value;
    FTimeGetTimeOffset = TickCountMS();
}

double TLiveClockStream::SpeedRate() const {
    std::lock_guard<std::recursive_mutex> lock(FGetSet_CS);
    return FSpeedRate;
}

void TLiveClockStream::SetSpeedRate(double Value) {
    std::lock_guard<std::recursive_mutex> lock(FGetSet_CS);
    // The position reached at the old rate becomes the base before the rate changes. After 1000 ms
    // at 1.0 the clock stands at 10000000; changing only the rate to 2.0 would make it jump to
    // 20000000.
    FTimeGetTimeDynamicBasePosition = PositionLocked();
    FSpeedRate = Value;
    FTimeGetTimeOffset = TickCountMS();
}

// One slave per ID: a second Add with the same ID shares the first object. Each Add and each
// successful Get needs its own Release.
bool TLiveClockStream::SlaveClockStream_Add(const QString& ID, TLiveClockStream_Slave*& StreamSlave) {
    std::lock_guard<std::mutex> lock(FSlaveAddRemove_CS);
    // A new ID gets an empty pointer here, which the next line fills.
    auto& slot = FSlaveClockStreamList[ID];
    if (!slot) slot = std::make_unique<TLiveClockStream_Slave>(this, ID);
    slot->RefCount_Inc();
    StreamSlave = slot.get();
    return true;
}

// Never creates a slave. The reference is taken under the list lock, so the slave cannot be erased
// between being found and being counted.
bool TLiveClockStream::SlaveClockStream_Get(const QString& ID, TLiveClockStream_Slave*& StreamSlave) {
    std::lock_guard<std::mutex> lock(FSlaveAddRemove_CS);
    const auto it = FSlaveClockStreamList.find(ID);
    if (it == FSlaveClockStreamList.end()) {
        StreamSlave = nullptr;
        return false;
    }
    it->second->RefCount_Inc();
    StreamSlave = it->second.get();
    return true;
}

// True only when this call destroyed the slave. After two Adds the first Release leaves a count of
// 1 and answers false, the second reaches 0 and erases it.
bool TLiveClockStream::SlaveClockStream_Release(TLiveClockStream_Slave*& StreamSlave) {
    if (!StreamSlave) return false;
    std::lock_guard<std::mutex> lock(FSlaveAddRemove_CS);
    TLiveClockStream_Slave* slave = StreamSlave;
    StreamSlave = nullptr;
    if (slave->RefCount_Dec() > 0) return false;
    const auto it = FSlaveClockStreamList.find(slave->FID);
    // Erases only if the entry under this ID is this very object.
    if (it == FSlaveClockStreamList.end() || it->second.get() != slave) return false;
    FSlaveClockStreamList.erase(it);
    return true;
}

int TLiveClockStream::SlaveCount() const {
    std::lock_guard<std::mutex> lock(FSlaveAddRemove_CS);
    return int(FSlaveClockStreamList.size());
}

bool TLiveClockStream::ZELNET_SyncLiveClockSlaves_Process(QString& SendStr) {
    const QString id = TakeLiveClockField(SendStr);
    TLiveClockStream_Slave* slave = nullptr;
    // The reference keeps the slave alive while its fields are written, without holding the list
    // lock meanwhile. An unknown ID answers false with only the ID taken off.
    if (!SlaveClockStream_Get(id, slave)) return false;
    slave->ZELNET_Sync_ProcessStr(SendStr);
    SlaveClockStream_Release(slave);
    return true;
}

bool TLiveClockStream::ZELNET_SyncLiveClockSlaves_SendStatus(TLiveClockStream_Slave*) { return false; }

// ---------------------------------------------------------------------------
// Manager
// ---------------------------------------------------------------------------

TLiveClockStreamManager::TLiveClockStreamManager(TGlobalMediaManager* Parent) : FParentGlobalMediaManager(Parent) {
    // Each stream reads the tick count through this manager in its constructor, so the parent's
    // clock must already work at this point.
    for (int address = 0; address < 2; ++address)
        FLiveClockStreams.push_back(std::make_unique<TLiveClockStream>(this, address));
    if (!GlobalLiveClockStreamManager) GlobalLiveClockStreamManager = this;
}

TLiveClockStreamManager::~TLiveClockStreamManager() {
    if (GlobalLiveClockStreamManager == this) GlobalLiveClockStreamManager = nullptr;
}

int64_t TLiveClockStreamManager::TickCountMS() const {
    return FParentGlobalMediaManager ? FParentGlobalMediaManager->Clock().TickCountMS() : GlobalGetTickCount();
}

TLiveClockStream* TLiveClockStreamManager::LiveClockStream(int Address) const {
    // Addresses also come from received text; a negative one has to be caught before the cast to
    // size_t.
    if (Address < 0 || Address >= int(FLiveClockStreams.size())) return nullptr;
    return FLiveClockStreams[size_t(Address)].get();
}

// With "1;A;3;1;0;0" between command and end tag, stream 1 receives "A;3;1;0;0". Without the
// command in front or without an end tag it answers false and leaves SendStr untouched.
bool TLiveClockStreamManager::ZELNET_SyncLiveClockSlaves_Process(QString& SendStr) {
    if (!SendStr.startsWith(cLiveClockSlaveStatusCommand)) return false;
    const int end = SendStr.indexOf(cLiveClockEndTag, cLiveClockSlaveStatusCommand.size());
    if (end < 0) return false;
    QString params = SendStr.mid(cLiveClockSlaveStatusCommand.size(), end - cLiveClockSlaveStatusCommand.size());
    // Removed before the fields are looked at, so a message with a bad address or unknown ID is
    // still used up and the text behind it comes to the front.
    SendStr.remove(0, end + cLiveClockEndTag.size());

    bool ok = false;
    const QString addressText = TakeLiveClockField(params);
    const int address = addressText.trimmed().toInt(&ok);
    if (TLiveClockStream* stream = ok ? LiveClockStream(address) : nullptr)
        stream->ZELNET_SyncLiveClockSlaves_Process(params);
    return true;
}
