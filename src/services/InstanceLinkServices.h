#pragma once
// What the instance link (its client and its server) answers to the layers
// below it.

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>

#include "foundation/ZEL_Services.h"

class TUndo_Manager;
enum TMediaStatus : int;

// Provider: 17 instance link
// Filled by: instance-link client
struct TInstanceLinkServices {
    // The client is switched on: no snapshots, no undo or redo, no question
    // to the user (unset: false).
    std::function<bool()> NETClientIsEnabled;
    // The client is identified by its server (unset: false).
    std::function<bool()> NETClientIsIdentified;
    // This instance runs as an instance-link client (unset: false).
    std::function<bool()> LANClientIsEnabled;
    // A file name mapped into the client's download folder (unset: the name
    // unchanged).
    std::function<QString(const QString& FileName)> AdjustFileNameToZELNETPath;
    // Sends a command text to the instance-link server when the client is
    // connected in slave mode and not to a server on this computer; true when
    // it was sent (unset: false).
    std::function<bool(const QString& Command)> SendCommandToServer;
    // A client identified by this instance's link server has not reported
    // its screen ready (unset: false).
    std::function<bool()> AnyClientScreenBusy;
    // The link server freezes and releases its clients' output with this
    // instance's freeze screen (unset: nothing).
    std::function<void(int TimeOutMS, int FadeDurationMS)> LinkedClientsBeginFreezeScreen;
    std::function<void(int FadeDurationMS)> LinkedClientsEndFreezeScreen;
    // Client: asks the server for the text data of the text object at
    // Address (any thread; unset: nothing asked).
    std::function<void(int Address)> RequestSurfaceFontTextData;
    // Server: to this instance's identified clients, from any thread (sent
    // from the main thread): the text data of the text object at Address,
    // and an interactivity input or live-correction text ("^IA_InputData=",
    // "^IA_InputLiveCorrectionData=") (unset: nothing sent).
    std::function<void(int Address, const QString& Text)> SendSurfaceFontTextDataToClients;
    std::function<void(const QString& Message)> SendInteractivityInputToClients;
    // Server: this instance closed the project of that file; its clients
    // close their copy of it too (main thread; unset: nothing sent).
    std::function<void(const QString& ProjectFileName)> SendCloseProjectToClients;
    // Server: a file the open project uses changed on disk; the clients that
    // sync media fetch it again (any thread; unset: nothing sent).
    std::function<void(const QString& FileName)> SendChangedFileToClients;

    // --- asked by the media search paths ---
    // Client: connected to a server on this computer (unset: false), its
    // download folder (unset: none), a missing file asked of the server
    // (unset: DefaultResult).
    std::function<bool()> NETClientIsConnectedToLocalServer;
    std::function<QString()> NETClientDownloadFolder;
    std::function<bool(QString& FileName, int TimeOutMS, bool ForceDownload, bool DefaultResult)> ReceiveFileFromServer;
    // The current project's undo manager replays steps of the server (unset: false).
    std::function<bool()> IsReplayingServerSteps;

    // --- asked by the undo manager ---
    // Server (NET editing): a step file was written, and the undo state
    // changed after a snapshot, an undo or a redo; the server passes both on
    // to its clients when Sender is the open project's (unset: nothing).
    std::function<void(TUndo_Manager* Sender, const QString& FileName, bool IsBeforeAction)> NETServerStepWritten;
    std::function<void(TUndo_Manager* Sender)> NETServerUndoStateChanged;

    // Client: shuts down and is freed in the main window's ordered shutdown
    // (unset: the step is logged and skipped).
    std::function<void()> ShutDownNETClient;
    // ---- Asked by the window layer ----------------------------------------
    // This instance is an identified instance-link client while the renderer
    // really runs full-screen: the progress window then stays away (unset:
    // false).
    std::function<bool()> KeepHiddenForInstanceLink;

    // --- the client's own ---
    // Sets the system's local time to the server's; false with the reason
    // when refused (no privilege). Unset: false.
    std::function<bool(const QDateTime& LocalTime, QString& Error)> SetSystemLocalTime;

    // --- asked by the transport ---
    // Server: the transport's status changes, jumps and rate changes go to
    // the linked clients. Any thread; the server sends from the main thread
    // (unset: nothing).
    std::function<void(TMediaStatus Status)> NETServerSend_NewPlaybackStatus;
    std::function<void(int64_t Position)> NETServerSend_PlayPosition;
    std::function<void(double Rate)> NETServerSend_PlaybackRate;
    // ---- Asked by the open project (filled by App_NETClient) ---------------
    // The client asks the server for the devices' on/off status after a
    // project opened in client mode (unset: nothing).
    std::function<void()> Request_DevicesONOFFStatus;
};

inline void SetInstanceLinkServices(const TInstanceLinkServices& Services) {
    TServiceSlot<TInstanceLinkServices>::Set(Services);
}
inline const TInstanceLinkServices& InstanceLinkServices() { return TServiceSlot<TInstanceLinkServices>::Get(); }
