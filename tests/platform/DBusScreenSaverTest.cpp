#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

#include "platform/ScreenSaverDBus.h"

namespace {

// A session bus of our own: a dbus-daemon child with a configuration that can start no
// services, stopped when the test ends.
class PrivateBus {
public:
    bool Start(QString* why) {
        const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (daemon.isEmpty()) {
            *why = QStringLiteral("dbus-daemon is not installed");
            return false;
        }
        if (!FDir.isValid()) {
            *why = QStringLiteral("no temporary folder");
            return false;
        }
        QFile config(FDir.filePath(QStringLiteral("bus.conf")));
        if (!config.open(QIODevice::WriteOnly)) {
            *why = QStringLiteral("cannot write the bus configuration");
            return false;
        }
        config.write(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:dir=");
        config.write(FDir.path().toUtf8());
        config.write("</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                     "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                     "<allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        FDaemon.start(daemon, {QStringLiteral("--config-file=") + config.fileName(),
                               QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        QElapsedTimer clock;
        clock.start();
        while (!FDaemon.canReadLine() && clock.elapsed() < 20000 &&
               FDaemon.state() != QProcess::NotRunning)
            FDaemon.waitForReadyRead(1000);
        Address = QString::fromUtf8(FDaemon.readLine()).trimmed();
        if (Address.isEmpty()) {
            *why = QStringLiteral("dbus-daemon printed no address");
            return false;
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", Address.toUtf8());
        return true;
    }
    ~PrivateBus() {
        if (FDaemon.state() == QProcess::NotRunning) return;
        FDaemon.terminate();
        if (!FDaemon.waitForFinished(10000)) {
            FDaemon.kill();
            FDaemon.waitForFinished(10000);
        }
    }

    QString Address;

private:
    QTemporaryDir FDir;
    QProcess FDaemon;
};

// The desktop's screen saver as far as we use it: it hands out cookies and takes them back.
class FakeScreenSaver : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QStringList Calls() const {
        QMutexLocker lock(&FMutex);
        return FCalls;
    }
    int Held() const {
        QMutexLocker lock(&FMutex);
        return FHeld.size();
    }

public slots:
    uint Inhibit(const QString& application, const QString& reason) {
        QMutexLocker lock(&FMutex);
        FCalls << QStringLiteral("Inhibit %1|%2").arg(application, reason);
        FHeld << ++FNext;
        return FNext;
    }
    void UnInhibit(uint cookie) {
        QMutexLocker lock(&FMutex);
        FCalls << QStringLiteral("UnInhibit %1").arg(cookie);
        FHeld.removeOne(cookie);
    }

private:
    mutable QMutex FMutex;
    QStringList FCalls;
    QList<uint> FHeld;
    uint FNext = 40;
};

class DBusScreenSaver : public ::testing::Test {
protected:
    void SetUp() override {
        QString why;
        if (!FBus.Start(&why)) GTEST_SKIP() << why.toStdString();
        FClient = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(FBus.Address, QStringLiteral("client")));
        ASSERT_TRUE(FClient->isConnected());
    }
    void TearDown() override {
        FClient.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (FService) {
            FService->unregisterService(QStringLiteral("org.freedesktop.ScreenSaver"));
            FService.reset();
            QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        }
        if (FThread.isRunning()) {
            FThread.quit();
            FThread.wait();
        }
        delete FFake;
    }

    // The service answers from a thread of its own, as another process would; a service
    // left on this thread cannot answer while we wait for it, as if it hung.
    void Serve(bool answers) {
        FFake = new FakeScreenSaver;
        if (answers) {
            FFake->moveToThread(&FThread);
            FThread.start();
        }
        FService = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(FBus.Address, QStringLiteral("service")));
        ASSERT_TRUE(FService->registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), FFake,
                                             QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(FService->registerService(QStringLiteral("org.freedesktop.ScreenSaver")));
    }

    PrivateBus FBus;
    std::unique_ptr<QDBusConnection> FClient;
    std::unique_ptr<QDBusConnection> FService;
    QThread FThread;
    FakeScreenSaver* FFake = nullptr;
};

TEST_F(DBusScreenSaver, OffHoldsOneInhibitionUntilOn) {
    Serve(true);
    auto saver = platform::CreateDBusScreenSaver(*FClient);
    EXPECT_TRUE(saver->IsActive());

    saver->SetActive(false);
    EXPECT_FALSE(saver->IsActive());
    EXPECT_EQ(FFake->Held(), 1);
    saver->SetActive(false);
    EXPECT_EQ(FFake->Held(), 1) << "a second switch-off asks for nothing more";

    saver->SetActive(true);
    EXPECT_TRUE(saver->IsActive());
    EXPECT_EQ(FFake->Held(), 0);
    saver->SetActive(true);
    EXPECT_EQ(FFake->Calls(),
              QStringList({QStringLiteral("Inhibit Corvelle|Copying a CD in real time"),
                           QStringLiteral("UnInhibit 41")}));
}

TEST_F(DBusScreenSaver, EndingTheProgramReleasesTheInhibition) {
    Serve(true);
    {
        auto saver = platform::CreateDBusScreenSaver(*FClient);
        saver->SetActive(false);
        ASSERT_EQ(FFake->Held(), 1);
    }
    EXPECT_EQ(FFake->Held(), 0);
}

TEST_F(DBusScreenSaver, WithoutTheServiceNothingHappens) {
    auto saver = platform::CreateDBusScreenSaver(*FClient);
    EXPECT_FALSE(saver->IsActive());
    saver->SetActive(false);
    EXPECT_FALSE(saver->IsActive());
    // A service that appears later finds no inhibition it was never asked for.
    Serve(true);
    EXPECT_TRUE(saver->IsActive());
    saver->SetActive(true);
    EXPECT_TRUE(FFake->Calls().isEmpty());
}

TEST_F(DBusScreenSaver, HungServiceCostsOnlyTheTimeout) {
    Serve(false);
    auto saver = platform::CreateDBusScreenSaver(*FClient, 300);
    QElapsedTimer clock;
    clock.start();
    saver->SetActive(false);
    EXPECT_LT(clock.elapsed(), 20000);
    // No answer, no cookie: the saver still counts as active and may be switched off later.
    EXPECT_TRUE(saver->IsActive());
}

TEST(DBusScreenSaverNoBus, NoBusMeansNoScreenSaver) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString address = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"));
    {
        const QDBusConnection none = QDBusConnection::connectToBus(address, QStringLiteral("none"));
        ASSERT_FALSE(none.isConnected());
        auto saver = platform::CreateDBusScreenSaver(none);
        EXPECT_FALSE(saver->IsActive());
        saver->SetActive(false);
        saver->SetActive(true);
        EXPECT_FALSE(saver->IsActive());
    }
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

} // namespace

#include "DBusScreenSaverTest.moc"
