// What a long list costs the audio files window: a playlist of 100 000 entries (a few short
// files, each many times) added through the window, and the program started again with it as
// its stored list. Prints how long the window's thread was held before the list showed, how
// long the files took to be measured behind it, and what removing a row of it costs.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <memory>
#include <sndfile.h>
#include <vector>

#include "app/Application.h"
#include "app/dmMain.h"
#include "files/dmFiles.h"
#include "platform/SimPlatform.h"

namespace {

constexpr int Entries = 100000;

bool WriteWave(const QString& path, int frames) {
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) return false;
    const std::vector<short> samples(size_t(frames) * 2, 100);
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

double Seconds(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e9;
}

// Until the window has measured every file.
double Measured() {
    QElapsedTimer timer;
    timer.start();
    if (!QTest::qWaitFor([] { return !frmFiles->Measuring(); }, 600000)) return -1;
    return Seconds(timer);
}

bool Quit(TApplication& program) {
    frmMain->close();
    if (!QTest::qWaitFor([&] { return program.Terminated(); }, 10000)) return false;
    program.Finish();
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
    platform::InstallSimPlatform(dir.path(), 1000.0);

    QByteArray list = "#EXTM3U\n";
    for (int f = 0; f < 4; ++f) {
        const QString name = QStringLiteral("song %1.wav").arg(f);
        if (!WriteWave(dir.filePath(name), 4410 * (f + 1))) return 1;
    }
    for (int i = 0; i < Entries; ++i)
        list += "song " + QByteArray::number(i % 4) + ".wav\n";
    const QString playlist = dir.filePath(QStringLiteral("long.m3u"));
    QFile out(playlist);
    if (!out.open(QIODevice::WriteOnly) || out.write(list) != list.size()) return 1;
    out.close();

    auto program = std::make_unique<TApplication>();
    if (!program->Start()) return 1;
    QElapsedTimer held;
    held.start();
    frmFiles->AddFiles({playlist});
    const double shown = Seconds(held);
    const double measured = Measured();
    std::printf("%d playlist entries added: the window's thread held %.3f s, the files measured "
                "%.3f s after\n",
                frmFiles->RowCount(), shown, measured);
    QElapsedTimer removing;
    removing.start();
    frmFiles->RemoveRows(1, 1);
    std::printf("one row removed from them: %.3f s\n", Seconds(removing));
    if (!Quit(*program)) return 1;

    program = std::make_unique<TApplication>();
    QElapsedTimer start;
    start.start();
    if (!program->Start()) return 1;
    const double started = Seconds(start);
    const double remeasured = Measured();
    std::printf("start-up with the stored list of %d entries: %.3f s, the files measured %.3f s "
                "after\n",
                frmFiles->RowCount(), started, remeasured);
    if (!Quit(*program)) return 1;
    program.reset();
    platform::Platform::Uninstall();
    return 0;
}
