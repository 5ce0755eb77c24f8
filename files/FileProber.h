#pragma once

// Files looked at off the window's thread: each opened and measured and its tags read
// (ProbeFile) by a worker thread of its own, so that a list of a hundred thousand files shows
// at once and fills in as they are measured.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "files/FileList.h"

namespace files {

class TFileProber : public QObject {
    Q_OBJECT
public:
    struct Request {
        quint64 Id = 0; // the asker's, given back with the answer
        QString Path;
        QString Name; // kept in place of the tags' name when not empty
    };
    struct Answer {
        quint64 Id = 0;
        FileRow Row;
    };

    explicit TFileProber(QObject* parent = nullptr);
    // Waits for the file the worker is at; the others asked for are dropped.
    ~TFileProber() override;

    // Files to probe after those asked for before, in this order.
    void Probe(std::vector<Request> requests);
    // Drops the files asked for and not probed yet, and the answers not taken.
    void Forget();
    // Files asked for and not answered yet, or answers not taken.
    bool Busy() const;
    // The answers since the last take, in the order they came.
    std::vector<Answer> Take();
    // Returns once every file asked for is answered; those the worker has not begun are
    // probed on the calling thread meanwhile. Take() then has every answer.
    void Finish();
    // For tests: while held, the worker begins no further file (Finish still probes them).
    void Hold(bool held);

signals:
    // Answers wait for Take(); told once until they are taken.
    void Answered();

private:
    void Work();
    // Probes one request taken from the queue under `lock`, which it lets go meanwhile.
    void ProbeOne(std::unique_lock<std::mutex>& lock);

    mutable std::mutex FMutex;
    std::condition_variable FWake;   // the worker: there is work, it is let go, or it is to end
    std::condition_variable FAnswer; // Finish: a file being probed is answered
    std::deque<Request> FQueue;
    std::vector<Answer> FAnswers;
    int FProbing = 0;        // files being probed now, on any thread
    quint64 FGeneration = 0; // raised by Forget: answers of files asked for before are dropped
    bool FHeld = false;
    bool FStop = false;
    bool FTold = false; // Answered() is on its way
    std::thread FWorker;
};

} // namespace files
