#include "WindowLayout.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

namespace {

// Controls of the window's own layout: named, and not parts Qt makes inside a control.
QList<QWidget*> namedControls(const QWidget* window) {
    QList<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_")))
            continue;
        controls << w;
    }
    return controls;
}

QString rectText(const QRect& r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

QStringList controlGeometries(const QWidget* window) {
    QStringList lines;
    for (const QWidget* w : namedControls(window)) {
        // Placed by a layout inside their control (a navigator's buttons), not by the window's layout.
        const QLayout* layout = w->parentWidget() ? w->parentWidget()->layout() : nullptr;
        if (layout && layout->indexOf(w) >= 0)
            continue;
        lines << w->objectName() + u' ' + rectText(w->geometry());
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

QStringList controlsCut(const QWidget* window) {
    QStringList cut;
    for (const QWidget* w : namedControls(window)) {
        const bool worked = qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLineEdit*>(w) ||
                            qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractItemView*>(w);
        if (!worked || !w->isVisibleTo(window))
            continue;
        // What of the control its parents leave visible, up to the window.
        QRect visible(w->mapTo(window, QPoint(0, 0)), w->size());
        for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            visible &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
            if (p == window)
                break;
        }
        const QRect whole(w->mapTo(window, QPoint(0, 0)), w->size());
        if (visible != whole || whole.isEmpty())
            cut << w->objectName() + QStringLiteral(": ") + rectText(whole);
    }
    return cut;
}
