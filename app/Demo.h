#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// The headless demo: the program drives its own controls as a user would. It ticks wave
// output, sends the files to CORVELLE_OUT, presses start, waits for the run to end, saves a
// picture of every window, prints each wave file made with its duration and whether its
// samples match the track on the disc, and closes the program with its exit button.
class TDemo : public QObject {
    Q_OBJECT
public:
    TDemo();

    // CORVELLE_DEMO asks for the demo.
    static bool Wanted();
    void Start();
    // 0 when every track the run chose was copied and matches the disc.
    int Status() const { return FStatus; }

private:
    void Prepare();
    void Watch();
    void Finish();
    bool CheckFiles();
    void SavePictures();

    QString FOut;
    QTimer FWatch;
    qint64 FStartedMs = 0;
    int FIdleTicks = 0;
    int FStatus = 1;
};
