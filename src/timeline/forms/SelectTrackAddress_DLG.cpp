/*
 * Lets the user pick a track address from a list that opens at the mouse pointer. Execute builds
 * one line per address, sizes the dialog to fit and turns the chosen row back into an address by
 * adding the lowest one, so the lines must stay ascending and without gaps. The dialog is created
 * on first use and then reused.
 */
#include "timeline/forms/SelectTrackAddress_DLG.h"

#include "foundation/forms/Global_MenuHelpers.h"
#include "timeline/forms/MehrSpur_Component.h"

#include <QApplication>
#include <QCursor>
#include <QVBoxLayout>

#include <algorithm>

// Marks the current address: 1 to 3 with current 2 gives "1", "2 *", "3". A maximum below the
// minimum gives an empty list.
QStringList TrackAddressLines(int MinAddress, int MaxAddress, int Current) {
    QStringList Lines;
    for (int A = MinAddress; A <= MaxAddress; ++A)
        Lines << (A == Current ? QString::number(A) + QStringLiteral(" *") : QString::number(A));
    return Lines;
}

// Height is capped at a third of the work area: 40 lines of 20 plus 30 make 830, cut to 360 on a
// height of 1080. Opened at y = 900, the dialog moves up to y = 720.
QRect TrackAddressDialogBounds(int Lines, int ItemHeight, int FrameHeight, int Width, const QPoint& Mouse,
                               const QRect& WorkArea) {
    int Height = Lines * ItemHeight + FrameHeight;
    if (WorkArea.height() / 3 < Height) Height = WorkArea.height() / 3;
    QRect R(Mouse, QSize(Width, Height));
    if (R.top() < WorkArea.top()) R.moveTop(WorkArea.top());
    if (R.bottom() > WorkArea.bottom()) R.moveBottom(WorkArea.bottom());
    return R;
}

TForm_SelectTrackAddressDLG::TForm_SelectTrackAddressDLG(QWidget* AOwner) : TFormZELDialog(AOwner) {
    setWindowTitle(QStringLiteral("Select address..."));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    ListBox_AvailableAddresses = new QListWidget(this);
    scButton_OK = new QPushButton(QStringLiteral("OK"), this);
    Layout->addWidget(ListBox_AvailableAddresses);
    Layout->addWidget(scButton_OK);
    // A click on a line answers at once.
    QObject::connect(ListBox_AvailableAddresses, &QListWidget::itemClicked, this,
                     [this](QListWidgetItem*) { SetModalResult(mrOk); });
    QObject::connect(scButton_OK, &QPushButton::clicked, this, [this] { SetModalResult(mrOk); });
}

void TForm_SelectTrackAddressDLG::FormCloseQuery(QObject*, bool& CanClose) { CanClose = true; }

// Hiding keeps the form alive for the next Execute.
void TForm_SelectTrackAddressDLG::FormClose(QObject*, TCloseAction& Action) { Action = caHide; }

TSelectTrackAddressDLG::TSelectTrackAddressDLG() = default;
TSelectTrackAddressDLG::~TSelectTrackAddressDLG() = default;

// Cancelling returns the current address, a null control 0.
int TSelectTrackAddressDLG::Execute(TCustomSpurControl* ASpur) {
    if (!ASpur) return 0;
    const int Current = ASpur->Address();
    if (!FForm) FForm = std::make_unique<TForm_SelectTrackAddressDLG>();
    QListWidget* List = FForm->ListBox_AvailableAddresses;
    List->clear();
    List->addItems(TrackAddressLines(ASpur->MinAddress(), ASpur->MaxAddress(), Current));
    const int ItemHeight =
        List->count() > 0 ? std::max(List->visualItemRect(List->item(0)).height(), 1) : List->fontMetrics().height();
    QRect WorkArea;
    const QPoint Mouse = QCursor::pos();
    if (!GetWorkAreaRectAtPoint(Mouse, WorkArea)) WorkArea = QRect(0, 0, 1920, 1080);
    const int Frame = FForm->height() - List->height();
    FForm->setGeometry(
        TrackAddressDialogBounds(List->count(), ItemHeight, std::max(Frame, 0), FForm->width(), Mouse, WorkArea));
    // With a minimum of 5, address 7 is row 2.
    List->setCurrentRow(Current - ASpur->MinAddress());
    if (FForm->ShowModal() == mrOk && List->currentRow() >= 0) return List->currentRow() + ASpur->MinAddress();
    return Current;
}

TSelectTrackAddressDLG& SelectTrackAddressDLG() {
    static TSelectTrackAddressDLG Instance;
    return Instance;
}
