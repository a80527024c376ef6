#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>

class QMessageBox;

// Answers the program's modal windows when they open, as the clerk does: each expected window is met in
// turn by its own action (keys and clicks on its controls). The program's reactions run unchanged: it
// shows its windows with exec() and waits, and the answers come from timers of the running event loop.
//
// A message box nobody expected is written down and closed with its own button, so that the road goes on
// and the test says what the program said.
class ModalAnswers : public QObject {
public:
    using Matches = std::function<bool(QWidget*)>;
    using Answer = std::function<void(QWidget*)>;

    ModalAnswers();
    ~ModalAnswers() override;

    // The next modal window that matches is answered by the action (which may open further windows and
    // wait for them: answers of those are expected inside it).
    void expect(const QString& what, Matches matches, Answer answer);
    // A message box whose text starts with the given text, answered with its default button. Its whole
    // text is kept in shownMessages(); its picture is named so.
    void expectMessage(const QString& textStart, const QString& pictureName = QStringLiteral("message"));

    // A message box that may or may not open (it depends on the desktop), answered with its default
    // button whenever it does.
    void tolerateMessage(const QString& textStart) { tolerated_ << textStart; }

    // Runs the event loop until every expected window has been answered, or fails the test after the
    // given time with what is still awaited.
    void waitUntilAnswered(int timeoutMs = 120000);

    bool allAnswered() const { return expected_.empty(); }
    const QStringList& unexpectedMessages() const { return unexpected_; }
    const QStringList& shownMessages() const { return shown_; }

    // Saves a picture of the widget's window (the whole screen under a real display) when the
    // environment names a folder in MTIMPORT_SCREENSHOTS; the name is numbered in the order taken.
    static void picture(QWidget* window, const QString& name);

private:
    struct Expected {
        QString what;
        Matches matches;
        Answer answer;
    };

    void tick();
    void answerUnexpected(QWidget* modal);

    std::deque<Expected> expected_;
    std::vector<QPointer<QWidget>> answering_;
    QStringList tolerated_;
    QStringList unexpected_;
    QStringList shown_;
    bool stopped_ = false;
};

// Presses the message box's button as the clerk does (a click on it).
void pressDefaultButton(QMessageBox* box);
