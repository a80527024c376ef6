#include "platform/desktop/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

QFont windowFont(int pixelSize) {
    // The layout was made for "MS Sans Serif". Where it is missing, Liberation Sans (Debian's
    // fonts-liberation2) is the closest in width of the packaged fonts: DejaVu Sans, the usual fallback,
    // is so much wider that captions are cut.
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    return font;
}

void placeWindow(QWidget* window, const QSize& size, const QFont& font) {
    window->setFont(font);
    window->resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

WindowAnchors::WindowAnchors(QWidget* window) : QObject(window) {
    window->installEventFilter(this);
}

void WindowAnchors::add(QWidget* control, EdgeFollow follow) {
    anchors_.append({control, control->geometry(), control->parentWidget()->size(), follow});
}

bool WindowAnchors::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Resize && watched == parent())
        layOut();
    return QObject::eventFilter(watched, event);
}

void WindowAnchors::layOut() {
    // Edges are placed, not sizes, so that two controls sharing an edge (one above the other, each taking
    // half of the change) never leave a gap or overlap by rounding.
    const auto shift = [](int change, double share) { return int(std::lround(change * share)); };
    for (const Anchor& a : anchors_) {
        if (!a.control)
            continue;
        const QSize change = a.control->parentWidget()->size() - a.parentLaidOut;
        const int left = a.laidOut.left() + shift(change.width(), a.follow.left);
        const int top = a.laidOut.top() + shift(change.height(), a.follow.top);
        const int right = a.laidOut.left() + a.laidOut.width() + shift(change.width(), a.follow.right);
        const int bottom = a.laidOut.top() + a.laidOut.height() + shift(change.height(), a.follow.bottom);
        a.control->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
    }
}
