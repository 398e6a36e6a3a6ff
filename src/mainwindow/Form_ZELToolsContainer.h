#pragma once
// TFormZELToolsContainer is the window "Tools": one page control whose pages
// hold the docked tool windows (log, explorer, network and server windows:
// every TFormZELToolsWindow). Its pages follow the alphabetical order of the
// docked windows' captions, a usable page is always active, the short cuts of
// the active page's window run from anywhere in the container, and a change
// of its docking or of the active page asks for the window layout to be
// saved. A tab dragged out of the tab row floats its window again, unless the
// drag starts within a second of a page change (a click on a tab).
//
// Docked windows stay owned by whoever made them: the container hands every
// docked window back (floating, hidden) before its own end.
//
// Main thread only. Log lines use the source "ZEL Tools".

#include "foundation/forms/Form_ZEL.h"

#include <QPointer>

#include <cstdint>

class QTabWidget;
class QWheelEvent;

class TFormZELToolsContainer : public TFormZEL {
    Q_OBJECT

public:
    explicit TFormZELToolsContainer(QWidget* AOwner = nullptr);
    ~TFormZELToolsContainer() override;

    // Docks Form as a page (a form docked already only becomes visible
    // there); the page is active afterwards when Form is shown.
    void DockForm(QWidget* Form);
    // Floats Form again with its top left at GlobalPos (a form that is not
    // docked here is left alone).
    void UndockForm(QWidget* Form, const QPoint& GlobalPos);
    // The docked window of a page, or null.
    QWidget* PageForm(int Index) const;
    // The page index of a docked window, -1 when it is not docked here.
    int PageIndexOf(const QWidget* Form) const;

    // Orders the pages by their windows' captions (case-sensitive; equal
    // captions keep their order); the active page stays active.
    void SortPages();
    bool TabsVisible() const;
    void SetTabsVisible(bool Value);
    // The active page (-1: none) and its change from outside (no layout
    // save is asked for).
    int ActivePage() const;
    void SetActivePage(int Index);

    void IdleAction(QObject* Sender, int64_t IdleTime) override;

    QTabWidget* PageControl_ToolsWindow = nullptr;
    bool Needs_SortPages = true;

    // A wheel turn over the container goes to the active page's window,
    // unless a focused list or tree under the mouse takes it.
    void ForwardWheelToActivePage(QWheelEvent* Event);

    // A tab of Index is dragged out to GlobalPos: floats its window unless
    // FormStartDock refuses. True when it floated.
    bool TabDraggedOut(int Index, const QPoint& GlobalPos);

protected:
    void FormCreate(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;

private:
    // The user changed the active page.
    void PageControl_ToolsWindowChange();
    // Runs the short cut of a key in the active page's window; true when a
    // menu item ran.
    bool FormShortCut(const QKeyEvent* Event);
    void RemoveEmptyPages();
    int PageIndexOfPage(const QWidget* Page) const;
    static void logTools(const QString& Text);

    bool FormCloseQueryRekursion = false;
    bool FWheelForwarding = false;
    // Page changes the container makes itself are no user's changes.
    int FInternalPageChange = 0;
};
