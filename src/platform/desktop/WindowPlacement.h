#pragma once

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

class QWidget;

// The windows' font: "MS Sans Serif" where the desktop has it, else Liberation Sans, else the system's
// sans-serif.
QFont windowFont(int pixelSize);

// Gives a window its font and size and centres it on the desktop.
void placeWindow(QWidget* window, const QSize& size, const QFont& font);

// How each edge of a control follows its parent when the parent is larger or smaller than it was laid
// out: the share of the parent's change in width (left, right) or height (top, bottom) by which the edge
// moves. 0 keeps the edge where it was laid out, 1 keeps its distance to the parent's far edge.
struct EdgeFollow {
    double left = 0, top = 0, right = 0, bottom = 0;
};
// The usual cases: the control grows with its parent; moves with its bottom edge; grows in width only.
inline constexpr EdgeFollow kGrow{0, 0, 1, 1};
inline constexpr EdgeFollow kStickToBottom{0, 1, 1, 1};
inline constexpr EdgeFollow kGrowWide{0, 0, 1, 0};

// Lays the controls of a window with fixed positions out again whenever the window is resized: each
// control's edges follow its parent's change from the size at which the control was added. At that size
// every control is exactly where it was laid out.
class WindowAnchors : public QObject {
public:
    explicit WindowAnchors(QWidget* window);

    // Takes the control's present geometry and its parent's present size as the laid-out ones. Add a
    // parent before its children: controls are laid out in the order they were added.
    void add(QWidget* control, EdgeFollow follow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOut();

    struct Anchor {
        QPointer<QWidget> control;
        QRect laidOut;
        QSize parentLaidOut;
        EdgeFollow follow;
    };
    QList<Anchor> anchors_;
};
