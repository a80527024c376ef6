#include "platform/desktop/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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
