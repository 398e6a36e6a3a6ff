#pragma once
// TFormZELPJLinkClient: the tool window "PJLink Client". One client frame
// per projector, each on a tab of its own (client 0 always stays); the
// number of clients is kept in the settings. The main pass runs its idle
// work, which runs the frames'; the PJLink remote commands reach the
// projectors through SendData.

#include "control/forms/AdapterPages.h"
#include "foundation/forms/Form_ZEL_ToolsWindow.h"

#include <QString>

#include <cstdint>
#include <vector>

class QAction;
class QMenu;
class QTabWidget;
class TFrame_ZEL_PJLinkClient;

class TFormZELPJLinkClient : public TFormZELToolsWindow, public TAdapterPages {
    Q_OBJECT

public:
    explicit TFormZELPJLinkClient(QWidget* AOwner = nullptr);
    ~TFormZELPJLinkClient() override;

    // The frame of client Index; null out of range.
    TFrame_ZEL_PJLinkClient* Adapter(int Index) const;
    int AdaptersCount() const { return int(AdapterFrames.size()); }
    // At least 1; surplus clients are freed from the end without saving.
    void SetAdaptersCount(int Value);

    void IdleAction(QObject* Sender, int64_t IdleTime) override;
    // Whether a page's projector connection is in use.
    bool AnyAdapterActive() const;
    // A PJLink remote command's text (".PJLINK_POWER_ON[1,3]") or a raw
    // command line, to the listed or all connected clients.
    void SendData(const QString& Data);
    // Saves the number of clients and each client's settings, then frees
    // the clients; once only. The program runs it before the interpreter
    // (which owns the inputs presets) goes.
    void FormWillBeClosed() override;
    bool Closed() const { return FClosed; }
    QMenu* PopupMenu() const override { return PopupMenu_Adapters; }

    TFrame_ZEL_PJLinkClient* Frame_ZEL_PJLinkClient_Main = nullptr;

private:
    void HintOutput(const QString& Text);

    std::vector<TFrame_ZEL_PJLinkClient*> AdapterFrames;
    int64_t NextCaptionUpdateTime = 0;
    bool FClosed = false;
};
