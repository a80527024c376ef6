#include "platform/desktop/Desktop.h"

#include <QCoreApplication>
#include <cstdio>

namespace desktop {

namespace {

// No windows: a tool run from a terminal or a script sees the texts on its error stream.
class HeadlessDesktop : public DesktopService {
public:
    void showMessage(const QString& text) override { print(text); }
    bool confirm(const QString& text) override {
        print(text);
        return false;
    }
    std::optional<QString> openFile(QWidget*) override { return std::nullopt; }
    void reportError(const QString& text) override { print(text); }
    void processMessages() override { QCoreApplication::processEvents(); }
    std::optional<DatabaseLogin> askLogin(const QString&, const QString&) override { return std::nullopt; }
    void openDocument(const QString& path) override { print(path); }

private:
    static void print(const QString& text) {
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
        std::fflush(stderr);
    }
};

std::unique_ptr<DesktopService>& installed() {
    static std::unique_ptr<DesktopService> current;
    return current;
}

QString& caption() {
    static QString text;
    return text;
}

} // namespace

void setApplicationCaption(const QString& text) {
    caption() = text;
}
QString applicationCaption() {
    return caption().isEmpty() ? QCoreApplication::applicationName() : caption();
}

DesktopService& service() {
    static HeadlessDesktop headless;
    if (DesktopService* current = installed().get())
        return *current;
    return headless;
}

std::unique_ptr<DesktopService> install(std::unique_ptr<DesktopService> service) {
    std::swap(installed(), service);
    return service;
}

} // namespace desktop
