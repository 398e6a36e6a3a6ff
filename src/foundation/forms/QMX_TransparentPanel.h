#pragma once
// Containers for layered layouts: a panel, a scroll box and a splitter, each
// with an optional border. Only the splitter draws it (a frame in the
// button-shadow colour); the panel and scroll box keep it for their users.

#include <QFrame>
#include <QScrollArea>
#include <QSplitter>

#include <functional>

class QPainter;

class TQMX_TransparentPanel : public QFrame {
    Q_OBJECT

public:
    explicit TQMX_TransparentPanel(QWidget* Parent = nullptr);

    // The panel leaves its background unpainted.
    bool Ignore_WM_ERASEBKGND() const { return FIgnore_WM_ERASEBKGND; }
    void SetIgnore_WM_ERASEBKGND(bool Value);
    bool Border() const { return Fborder; }
    void SetBorder(bool Value);

private:
    bool FIgnore_WM_ERASEBKGND = false;
    bool Fborder = false;
};

class TQMX_TransparentScrollBox : public QScrollArea {
    Q_OBJECT

public:
    explicit TQMX_TransparentScrollBox(QWidget* Parent = nullptr);

    bool Border() const { return Fborder; }
    void SetBorder(bool Value) { Fborder = Value; }

private:
    bool Fborder = false;
};

class TQMX_TransparentSplitter : public QSplitter {
    Q_OBJECT

public:
    explicit TQMX_TransparentSplitter(Qt::Orientation Orientation, QWidget* Parent = nullptr);

    bool Border() const { return Fborder; }
    void SetBorder(bool Value);

    // Called after a handle painted itself (and its border).
    std::function<void(QWidget* Sender, QPainter& Painter)> OnPaint;

protected:
    QSplitterHandle* createHandle() override;

private:
    bool Fborder = false;
};
