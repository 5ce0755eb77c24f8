#include "platform/ScreenSaverDBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <optional>

namespace platform {

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// Calls are built as plain messages: a QDBusInterface would introspect the service in its
// constructor, and that call has no timeout of ours.
class DBusScreenSaver : public ScreenSaver {
public:
    DBusScreenSaver(const QDBusConnection& bus, int timeoutMs) : FBus(bus), FTimeout(timeoutMs) {}

    ~DBusScreenSaver() override {
        // The bus would drop our inhibition when the connection closes anyway; saying so
        // ourselves keeps the promise that it lasts no longer than the program.
        SetActive(true);
    }

    bool IsActive() override { return !FCookie && ServicePresent(); }

    void SetActive(bool active) override {
        if (active) {
            if (!FCookie) return;
            QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                               QStringLiteral("UnInhibit"));
            call << *FCookie;
            FCookie.reset();
            if (FBus.isConnected()) FBus.call(call, QDBus::Block, FTimeout);
            return;
        }
        if (FCookie) return;
        // Asking first keeps the bus from starting a screen saver service just for us.
        if (!ServicePresent()) return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Inhibit"));
        call << QStringLiteral("Corvelle") << QStringLiteral("Copying a CD in real time");
        const QDBusMessage reply = FBus.call(call, QDBus::Block, FTimeout);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return;
        bool ok = false;
        const uint cookie = reply.arguments().constFirst().toUInt(&ok);
        if (ok) FCookie = cookie;
    }

private:
    bool ServicePresent() {
        if (!FBus.isConnected()) return false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        call << kService;
        const QDBusMessage reply = FBus.call(call, QDBus::Block, FTimeout);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1 &&
               reply.arguments().constFirst().toBool();
    }

    QDBusConnection FBus;
    int FTimeout;
    std::optional<uint> FCookie;
};

} // namespace

std::unique_ptr<ScreenSaver> CreateDBusScreenSaver(const QDBusConnection& bus, int timeoutMs) {
    return std::make_unique<DBusScreenSaver>(bus, timeoutMs);
}

} // namespace platform
