// Dies by SIGKILL in the middle of a piece of work that keeps a working file while it is at
// it, as a crash or a power cut would stop the program:
//   LeftoverChild settings <config home>   a save of the settings, before its rename
//   LeftoverChild compressed <wave> <target>   a FLAC file being encoded, at its first block
// Prints what it was doing on its way; exits 1 when the work ended by itself.

#include <QCoreApplication>
#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "compressed/Encoder.h"
#include "compressed/Job.h"
#include "platform/FileHive.h"
#include "platform/SettingsHive.h"
#include "wave/WaveFile.h"

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "settings") == 0) {
        platform::HiveFileCalls().Rename = [](const char*, const char*) -> int {
            std::raise(SIGKILL);
            return -1;
        };
        const auto hive = platform::CreateFileHive(QString::fromLocal8Bit(argv[2]));
        const auto key = hive->Open(QStringLiteral("SOFTWARE\\Velmora"));
        key->Write(QStringLiteral("Corvelle"), QStringLiteral("Main StayOnTop"),
                   QStringLiteral("1"));
        key->Close(nullptr);
        return 1;
    }
    if (argc >= 4 && std::strcmp(argv[1], "compressed") == 0) {
        {
            TWaveFormatEx format;
            format.Channels = 2;
            format.SamplesPerSec = 44100;
            format.BlockAlign = 4;
            format.AvgBytesPerSec = 44100 * 4;
            format.BitsPerSample = 16;
            TWaveFile wave(QString::fromLocal8Bit(argv[2]), format);
            const std::vector<qint16> second(44100 * 2, 1000);
            if (!wave.Append(second.data(), second.size() * 2) || !wave.Finalise()) return 2;
        }
        compressed::WorkerHooks().Block = [](const compressed::TJob&, qint16*, qint64,
                                             const std::atomic<bool>&) { std::raise(SIGKILL); };
        compressed::TJob job;
        job.Wave = QString::fromLocal8Bit(argv[2]);
        job.Target = QString::fromLocal8Bit(argv[3]);
        std::atomic<bool> cancel{false};
        compressed::RunJob(job, cancel, nullptr);
        return 1;
    }
    std::fprintf(stderr, "usage: LeftoverChild settings <folder> | compressed <wave> <target>\n");
    return 2;
}
