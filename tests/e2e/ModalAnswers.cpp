#include "ModalAnswers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

constexpr int kTickMs = 15;

} // namespace

ModalAnswers::ModalAnswers() {
    QTimer::singleShot(kTickMs, this, [this] { tick(); });
}

ModalAnswers::~ModalAnswers() {
    stopped_ = true;
}

void ModalAnswers::expect(const QString& what, Matches matches, Answer answer) {
    expected_.push_back({what, std::move(matches), std::move(answer)});
}

void ModalAnswers::expectMessage(const QString& textStart, const QString& pictureName) {
    expect(
        QStringLiteral("сообщение «%1…»").arg(textStart),
        [textStart](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            return box && box->text().startsWith(textStart);
        },
        [this, pictureName](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            shown_ << box->text();
            picture(box, pictureName);
            pressDefaultButton(box);
        });
}

void ModalAnswers::waitUntilAnswered(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!expected_.empty() && !deadline.hasExpired())
        QTest::qWait(kTickMs);
    if (expected_.empty())
        return;
    ADD_FAILURE() << "still awaited: " << expected_.front().what.toStdString();
    // The road can't go on as planned: the rest of the test must fail rather than hang on a window that
    // nobody answers.
    expected_.clear();
    while (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTest::qWait(kTickMs);
    }
}

// A fresh timer each time: Qt does not deliver a timer again while its earlier delivery still runs, and
// an answer runs for long (the program's own loops inside it).
void ModalAnswers::tick() {
    if (stopped_)
        return;
    QTimer::singleShot(kTickMs, this, [this] { tick(); });
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    const bool beingAnswered = std::any_of(answering_.begin(), answering_.end(),
                                           [modal](const QPointer<QWidget>& w) { return w == modal; });
    if (beingAnswered)
        return;
    if (!expected_.empty() && expected_.front().matches(modal)) {
        Expected next = std::move(expected_.front());
        expected_.pop_front();
        answering_.emplace_back(modal);
        next.answer(modal);
        answering_.pop_back();
        return;
    }
    answerUnexpected(modal);
}

void ModalAnswers::answerUnexpected(QWidget* modal) {
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        const bool tolerated = std::any_of(tolerated_.begin(), tolerated_.end(), [box](const QString& start) {
            return box->text().startsWith(start);
        });
        if (tolerated) {
            shown_ << box->text();
            pressDefaultButton(box);
            return;
        }
        unexpected_ << box->text() +
                           (box->detailedText().isEmpty() ? QString() : u'\n' + box->detailedText());
        picture(box, QStringLiteral("unexpected-message"));
        pressDefaultButton(box);
    }
}

void pressDefaultButton(QMessageBox* box) {
    QAbstractButton* button = box->defaultButton();
    if (!button)
        button = box->buttons().value(0);
    QTest::mouseClick(button, Qt::LeftButton);
}

void ModalAnswers::picture(QWidget* window, const QString& name) {
    const QString folder = qEnvironmentVariable("MTIMPORT_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    static int taken = 0;
    QWidget* top = window->window();
    // Painted as the clerk sees it: exposed, laid out and drawn.
    if (QTest::qWaitForWindowExposed(top, 2000))
        QTest::qWait(200);
    QPixmap pixmap;
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        // The desktop around the window too, so that a message shows over the window it belongs to.
        QRect shown;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                shown |= w->frameGeometry();
        pixmap = top->screen()->grabWindow(0, shown.x(), shown.y(), shown.width(), shown.height());
    } else {
        pixmap = top->grab();
    }
    QDir().mkpath(folder);
    pixmap.save(
        QDir(folder).filePath(QStringLiteral("%1-%2.png").arg(++taken, 2, 10, QChar(u'0')).arg(name)));
}
