#pragma once

#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <optional>
#include <utility>
#include <vector>

#include "app/Application.h"
#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "common/SimFixture.h"
#include "run/Engine.h"

// The whole program started in this process on the simulated platform, at a time scale
// that makes the splash waits short. Its web services point at a port of this machine that
// nothing listens on, so a lookup fails at once, as without a network; a test that wants
// answers points CORVELLE_MUSICBRAINZ_URL (or CORVELLE_ACCURATERIP_URL) at a server of its own
// before it starts the program.
class ProgramTest : public SimTest {
protected:
    double Scale() const override { return 1000.0; }

    void SetUp() override {
        SimTest::SetUp();
        Keep("CORVELLE_MUSICBRAINZ_URL");
        Keep("CORVELLE_ACCURATERIP_URL");
        Keep("CORVELLE_NET_TIMEOUT_MS");
        qputenv("CORVELLE_MUSICBRAINZ_URL", ClosedPort().toUtf8());
        qputenv("CORVELLE_ACCURATERIP_URL", ClosedPort().toUtf8());
        qputenv("CORVELLE_NET_TIMEOUT_MS", "2000");
    }
    // An address on this machine where nothing listens any more.
    static QString ClosedPort() {
        QTcpServer gone;
        if (!gone.listen(QHostAddress::LocalHost, 0)) return QStringLiteral("http://127.0.0.1:1");
        return QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
    }

    // Plays the stepped clock until `done`, handling the events at every step, for at most
    // `seconds` of audio. A fast copy does not wait on the clock but on the disk and the
    // encoders: while one runs, it is given real time as well, within a generous bound.
    bool RunClockUntil(const std::function<bool()>& done, double seconds) {
        const auto check = [&] {
            QCoreApplication::processEvents();
            return done();
        };
        if (Sim().Clock().AdvanceUntil(check, static_cast<qint64>(seconds * 44100))) return true;
        // Either way, `done` says how it ended.
        (void)QTest::qWaitFor([&] { return done() || !dmData || !dmData->Engine->FastRun(); },
                              60000);
        return done();
    }

    // Fast copy off: a run of files only then plays the disc at its pace, on the clock, as a
    // cassette run does; for tests whose subject is what happens while a track records.
    static void PlayAtTheDiscsPace() {
        if (dmData->FastCopy()) frmMain->mmOptionsFastCopy->trigger();
        ASSERT_FALSE(dmData->FastCopy());
    }

    void StartProgram() {
        FProgram = std::make_unique<TApplication>();
        ASSERT_TRUE(FProgram->Start());
    }
    // Closes the control panel as the user would and waits for the program to end.
    void EndProgram() {
        ASSERT_TRUE(FProgram);
        if (!FProgram->Terminated()) CloseMainWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return FProgram->Terminated(); }, 5000));
        FProgram->Finish();
    }
    void Restart() {
        EndProgram();
        StartProgram();
    }
    void TearDown() override {
        FProgram.reset();
        for (const auto& [name, old] : FOldEnv) {
            if (old)
                qputenv(name.constData(), *old);
            else
                qunsetenv(name.constData());
        }
        FOldEnv.clear();
        SimTest::TearDown();
    }
    virtual void CloseMainWindow();

    TApplication& Program() { return *FProgram; }

private:
    std::unique_ptr<TApplication> FProgram;
    void Keep(const char* name) {
        FOldEnv.emplace_back(name, qEnvironmentVariableIsSet(name)
                                       ? std::optional<QByteArray>(qgetenv(name))
                                       : std::nullopt);
    }
    std::vector<std::pair<QByteArray, std::optional<QByteArray>>> FOldEnv;
};

#include "app/dmMain.h"

inline void ProgramTest::CloseMainWindow() {
    frmMain->close();
}
