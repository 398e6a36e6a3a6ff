#pragma once
// TForm_Editor is a window that shows one tab sheet (TDateiSheet) per open
// document; the main multitrack editor window derives from it. Sheets are
// found by their document's file name, compared without regard to case, and
// ordered by their tab captions.
//
// Main thread only.

#include "foundation/forms/Form_ZEL.h"

#include <QRect>
#include <QRegion>
#include <QString>
#include <QTabWidget>
#include <QWidget>

#include <functional>
#include <vector>

class QMenu;
class QPainter;

class TForm_Editor;

// Asked before a sheet closes; CanClose starts true.
using TCloseQueryEvent = std::function<void(QObject* Sender, bool& CanClose)>;
// Lets the owner change a text (the title suffix).
using TModifyStringEvent = std::function<void(QObject* Sender, QString& AString)>;
// A mouse button went down on a sheet (button, position in the sheet).
using TSheetMouseEvent = std::function<void(QObject* Sender, Qt::MouseButton Button, const QPoint& Position)>;

// Paints Area as horizontal bands of cPaintBandHeight rows, each pass clipped
// to its band: the raster engine then keeps every fill on the calling thread
// (it hands a fill of 96 rows and more to its worker threads). The bands are
// as high as that allows: each band draws the whole frame again, clipped.
inline constexpr int cPaintBandHeight = 95;
void PaintInBands(QPainter& Painter, const QRect& Area, const std::function<void(QPainter&)>& Paint);
// The rectangles of Region with each one that lies right below another of the
// same left edge and width joined to it: the same pixels, in fewer and
// taller rectangles.
std::vector<QRect> JoinedColumns(const QRegion& Region);

// The editor's tab widget: it draws its frame as QTabWidget does, in bands.
class TFileTabWidget : public QTabWidget {
public:
    using QTabWidget::QTabWidget;

protected:
    void paintEvent(QPaintEvent* Event) override;
};

// The tab sheet of one document. The "Tag" property -1 keeps the sheet's
// caption and hint as they are.
class TDateiSheet : public QWidget {
    Q_OBJECT

public:
    // An editor as owner lends the sheet its mouse-down handler and, when it
    // opens by itself, its popup menu.
    explicit TDateiSheet(QWidget* AOwner = nullptr);

    const QString& DateiName() const { return FDateiName; }
    void SetDateiName(const QString& Value) { FDateiName = Value; }

    TCloseQueryEvent OnCloseQuery;
    TSheetMouseEvent OnMouseDown;
    QMenu* PopupMenu = nullptr;

protected:
    void mousePressEvent(QMouseEvent* Event) override;
    void contextMenuEvent(QContextMenuEvent* Event) override;

private:
    QString FDateiName;
};

class TForm_Editor : public TFormZEL {
    Q_OBJECT

public:
    explicit TForm_Editor(QWidget* AOwner = nullptr);
    ~TForm_Editor() override;

    void FormWillBeClosed() override;

    // The new sheet, made active; null when a sheet of that name was open
    // (it is selected instead) or the sheet could not be made.
    virtual TDateiSheet* Sheet_Open(const QString& DName);
    virtual bool Sheet_Close(const QString& DName);
    // Closes the active sheet; false when it refused or is no document sheet.
    virtual bool Close_ActiveSheet();
    // Closes sheets until one refuses or none is left.
    virtual bool Close_AllSheets();
    // The active sheet changed; nothing in the base.
    virtual void Verbinde();
    // Shows the active document in the tab caption and the page control's hint.
    virtual void DisplayTitel(QObject* Sender);

    // Makes the sheet of that name active (searching from the last page).
    bool SelectDatei(const QString& DName);
    bool IsSheet_Open(const QString& DName);
    // False when NewName is open already or DName is not.
    bool Rename_Sheet(const QString& DName, const QString& NewName);
    // The child of that class (or a descendant) with the highest index on the
    // active page or on Page; null when none.
    QWidget* GetActiveControl(const QMetaObject& ControlType);
    QWidget* GetPageControl(QWidget* Page, const QMetaObject& ControlType);
    TDateiSheet* GetDateSheet(int Index);
    int DateiSheetCount() const;

    // The window caption at the form's creation.
    const QString& TitelVorspann() const { return FTitelVorspann; }
    TModifyStringEvent OnModifyTitel;
    // The form's popup menu; with AutoPopup false it opens on a right-button
    // release over the form, its editor panel or its page control.
    void SetPopupMenu(QMenu* Menu, bool AutoPopup);
    QMenu* PopupMenu() const { return FPopupMenu; }
    TSheetMouseEvent OnMouseDown;

    QWidget* Panel_BaseContent = nullptr;
    QWidget* Panel_EditorBase = nullptr;
    QTabWidget* PageControl_Dateien = nullptr;

protected:
    void FormCreate(QObject* Sender) override;
    void FormCloseQuery(QObject* Sender, bool& CanClose) override;
    void FormClose(QObject* Sender, TCloseAction& Action) override;
    // Opens the form's popup menu for a right-button release; true when it did.
    bool FormMouseUp(QObject* Sender, Qt::MouseButton Button);
    void PageControl_DateienChange();

    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    TDateiSheet* FindSheet(const QString& DName) const;
    // Places the sheet among the tabs ordered by caption.
    void SortIn(TDateiSheet* Sheet);
    void SetActivePage(QWidget* Page);
    void ActivateLastVisiblePage();
    bool CloseSheet(TDateiSheet* Sheet);
    void RemovePage(QWidget* Page);

    QString FTitelVorspann;
    QMenu* FPopupMenu = nullptr;
    bool FPopupMenuAutoPopup = true;
    bool FDestroying = false;
    // Page changes made by the form itself fire no change handler.
    int FOwnPageChange = 0;
};
