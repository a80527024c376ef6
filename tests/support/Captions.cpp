#include "Captions.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTextDocument>

namespace {

// Hidden by the program, as opposed to a page that its tab widget just doesn't show now.
bool hiddenOnPurpose(const QWidget* w, const QWidget* window) {
    for (; w && w != window; w = w->parentWidget()) {
        if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return true;
    }
    return false;
}

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QString describe(const QWidget* w, const QString& caption, int needs, int has) {
    return QStringLiteral("%1: \"%2\" needs %3 px, has %4 px").arg(nameOf(w), caption).arg(needs).arg(has);
}

int textWidth(const QFontMetrics& metrics, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The caption as drawn: without the '&' that marks a mnemonic ("&&" stands for one '&').
QString withoutMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

void checkLabel(const QLabel* label, const QWidget* window, QStringList& out) {
    if (label->text().isEmpty() || label->wordWrap())
        return;
    QString text = label->text();
    if (Qt::mightBeRichText(text)) {
        QTextDocument doc;
        doc.setHtml(text);
        text = doc.toPlainText();
    } else if (label->buddy()) {
        text = withoutMnemonic(text); // a label with a buddy shows '&' as an underlined mnemonic
    }
    const int needs = textWidth(QFontMetrics(label->font()), text);
    const QRect contents = label->contentsRect().adjusted(label->margin(), 0, -label->margin(), 0);
    const int indent = qMax(label->indent(), 0);
    if (needs + indent > contents.width()) {
        out << describe(label, text, needs + indent, contents.width());
        return;
    }
    // A text that fits its label may still run out of the parent or over a neighbour when the label's
    // own rectangle does: what counts is where the letters are drawn.
    const QWidget* parent = label->parentWidget();
    if (!parent)
        return;
    // Horizontally the advance of the text, vertically the ink of its letters on the line as the
    // label's alignment places it.
    const QFontMetrics metrics(label->font());
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;
    int lineTop = contents.top();
    if (label->alignment() & Qt::AlignBottom)
        lineTop = contents.bottom() + 1 - lines * metrics.lineSpacing();
    else if (!(label->alignment() & Qt::AlignTop))
        lineTop = contents.top() + (contents.height() - lines * metrics.lineSpacing()) / 2;
    const QRect ink = metrics.tightBoundingRect(text.section(QLatin1Char('\n'), 0, 0));
    QRect drawn(contents.left(), lineTop + metrics.ascent() + ink.top(), needs + indent,
                ink.height() + (lines - 1) * metrics.lineSpacing());
    if (label->alignment() & Qt::AlignRight)
        drawn.moveRight(contents.right());
    else if (label->alignment() & Qt::AlignHCenter)
        drawn.moveLeft(contents.left() + (contents.width() - drawn.width()) / 2);
    drawn.translate(label->pos());
    if (!parent->contentsRect().contains(drawn))
        out << describe(label, text, drawn.right() + 1, parent->contentsRect().right() + 1) +
                   QStringLiteral(" (the edge of %1)").arg(nameOf(parent));
    for (const QObject* object : parent->children()) {
        const auto* sibling = qobject_cast<const QWidget*>(object);
        if (!sibling || sibling == label || sibling->isWindow() || hiddenOnPurpose(sibling, window))
            continue;
        if (sibling->geometry().intersects(drawn) && !sibling->geometry().contains(label->geometry()))
            out << describe(label, text, needs + indent, sibling->x() - drawn.left()) +
                       QStringLiteral(" (runs into %1)").arg(nameOf(sibling));
    }
}

// Where a button's style draws its caption, and how wide the caption is.
void checkButton(const QAbstractButton* button, QStringList& out) {
    const QString text = withoutMnemonic(button->text());
    if (text.isEmpty())
        return;
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = text;
    option.icon = button->icon();
    option.iconSize = button->iconSize();
    QStyle::SubElement element;
    if (qobject_cast<const QCheckBox*>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton*>(button))
        element = QStyle::SE_RadioButtonContents;
    else if (qobject_cast<const QPushButton*>(button))
        element = QStyle::SE_PushButtonContents;
    else
        return;
    const QRect contents = button->style()->subElementRect(element, &option, button);
    int needs = textWidth(QFontMetrics(button->font()), text);
    if (!button->icon().isNull())
        needs += button->iconSize().width() + 4;
    if (element == QStyle::SE_PushButtonContents) {
        // The caption is centred in the contents rectangle and may use all of it.
        if (needs > contents.width())
            out << describe(button, text, needs, contents.width());
    } else if (contents.left() + needs > button->width()) {
        // Check boxes and radio buttons draw their caption left-aligned after the indicator.
        out << describe(button, text, needs, button->width() - contents.left());
    }
}

} // namespace

QStringList clippedCaptions(QWidget* window) {
    QStringList out;
    window->ensurePolished();
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (hiddenOnPurpose(w, window))
            continue;
        if (const auto* label = qobject_cast<const QLabel*>(w))
            checkLabel(label, window, out);
        else if (const auto* button = qobject_cast<const QAbstractButton*>(w))
            checkButton(button, out);
    }
    return out;
}
