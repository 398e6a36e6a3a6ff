#include "mainwindow/About_Dialog.h"

#include "foundation/Global_Helpers.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

QString ApplicationVersionText() { return QStringLiteral("6.00"); }

TAboutDialog::TAboutDialog(QWidget* Parent) : QDialog(Parent) {
    setObjectName(QStringLiteral("TAboutDialog"));
    setWindowTitle(QStringLiteral("About"));
    auto* layout = new QVBoxLayout(this);
    Label_Info = new QLabel(this);
    Label_Info->setObjectName(QStringLiteral("Label_Info"));
    Label_Info->setAlignment(Qt::AlignCenter);
    Label_Info->setText(GetApplicationTitleText() + QStringLiteral("\nVersion: ") + ApplicationVersionText());
    layout->addWidget(Label_Info);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

QString TAboutDialog::InfoText() const { return Label_Info->text(); }

#include "moc_About_Dialog.cpp"
