#pragma once

// Digital play of a CD: a thread of its own reads the audio sectors of one range, a few at a
// time, and hands them to the sound output and to the CD line at the pace the output keeps,
// each play marked on the line from its first frame to its last. A fast play plays nothing
// to the output: it reads as fast as the line's listeners take the audio (the line's
// back-pressure), so that a copy to files runs at the drive's or the disk's speed.
// Commands come from the GUI thread and never wait for the drive, except Stop, which waits
// until the thread has let go of it. Completion notices are queued to the GUI thread.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/SectorSource.h"
#include "platform/SoundOut.h"

namespace platform {

class PlayEngine {
public:
    static constexpr int SectorsPerRead = 4;

    // How the play ended, called on the thread of the context given to Play.
    using Notice = std::function<void(CDNotify)>;

    // Without an output, every play is fast.
    PlayEngine(std::unique_ptr<SectorSource> source, std::unique_ptr<SoundOutput> output,
               CDLine& line);
    // Ends a play without a notice.
    ~PlayEngine();

    PlayEngine(const PlayEngine&) = delete;
    PlayEngine& operator=(const PlayEngine&) = delete;

    // Plays sectors [from, to), cut to a disc of `discSectors`. A play still running is
    // superseded. `notice` (may be empty) hears once how this play ended: Successful at its
    // end, Superseded, Aborted by Stop, Failure on a read error. It is called on the GUI
    // thread, from the event loop, and only while `context` still exists. `fast`: see above.
    void Play(qint64 from, qint64 to, qint64 discSectors, QObject* context, Notice notice,
              bool fast = false);
    // Stops the play and returns when the thread has let go of the drive. A play that was
    // running hears Aborted when `notify` is set, nothing otherwise.
    void Stop(bool notify = true);

    // A play has been asked for and has not ended.
    bool Playing() const;
    // The next sector to be played, or where the last play ended.
    qint64 Position() const;
    // Why the last play that failed did.
    QString Failure() const;
    // The context of the play that is running; null when none runs.
    QObject* Owner() const;

private:
    struct Request {
        qint64 From = 0;
        qint64 To = 0;
        bool Play = false;
        bool Fast = false;
    };

    enum class Outcome { Ended, Failed, Cut };

    void Run();
    // Plays one request on the play thread, unlocked.
    Outcome PlayRange(const Request& request, quint64 generation);
    Outcome PlayFast(const Request& request, quint64 generation);
    // Cuts short whatever the play thread waits for. Locked.
    void Interrupt();
    // Ends the current play with `result` if it is still the one of `generation`. Locked.
    void End(quint64 generation, CDNotify result);
    void Post(CDNotify result); // locked

    std::unique_ptr<SectorSource> FSource;
    std::unique_ptr<SoundOutput> FOutput;
    CDLine& FLine;
    // Lives on the GUI thread; the play thread queues notices to it.
    std::unique_ptr<QObject> FRelay;

    mutable std::mutex FMutex;
    std::condition_variable FWake; // a new request, or quit
    std::condition_variable FIdle; // the thread finished a play
    // Counts requests, Stop's included; written locked, read unlocked where the line waits.
    std::atomic<quint64> FGeneration = 0;
    Request FRequest;
    bool FQuit = false;
    bool FBusy = false;   // the thread is playing (or about to)
    bool FActive = false; // the current play has yet to end
    qint64 FPosition = 0;
    QString FFailure;
    QPointer<QObject> FContext;
    Notice FNotice;

    std::thread FThread;
};

} // namespace platform
