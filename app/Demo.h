#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

// The headless demo: the program drives its own controls as a user would. It runs the
// outputs the stored settings choose (wave files when they choose none), sends the wave files
// to CORVELLE_OUT, waits for a lookup of the disc's names under way and says where the names
// came from, presses start, waits for the run and the encoder to end, saves a picture of
// every window, prints each file made with its format and duration and whether it holds the
// disc's track, and closes the program with its exit button. It runs on a copy of the user's
// settings (the platform makes it), so nothing it ticks reaches the next interactive start.
class TDemo : public QObject {
    Q_OBJECT
public:
    TDemo();

    // CORVELLE_DEMO asks for the demo.
    static bool Wanted();
    void Start();
    // 0 when the run went through to its end and everything it made holds what it should.
    int Status() const { return FStatus; }

private:
    void Prepare();
    void WaitForNames();
    // A lookup of the disc's names is under way and the run will use them.
    bool NamesAwaited() const;
    void SayWhereNamesCameFrom();
    // The cassette plan printed, and its J-card written beside the files.
    void SayPlan();
    void PressStart();
    void Watch();
    void Finish();
    bool CheckFiles();
    // Each compressed file of the run decoded: its length, and for FLAC its samples against
    // the disc's (`disc` gives a track's, or nothing with the reason in its second argument),
    // or the source file's as the run played it when `fromFiles`.
    bool CheckCompressedFiles(int tracks,
                              const std::function<QByteArray(int track, QString& why)>& disc,
                              bool fromFiles);
    void SavePictures();

    QString FOut;
    QTimer FWatch;
    QElapsedTimer FLookupWait;
    qint64 FStartedMs = 0;
    int FIdleTicks = 0;
    bool FJCardFailed = false;
    // The stored option was off and the demo turned it on: off again before the program
    // ends, so that the user's settings stay as they were.
    bool FFastCopyWasOff = false;
    int FStatus = 1;
};
