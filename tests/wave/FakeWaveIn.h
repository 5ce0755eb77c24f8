#pragma once

// A wave input service that a test scripts: it fills the queued buffers with the bytes the
// test feeds it, as a sound card would, and any call can be made to fail with a chosen error
// number. It keeps a log of the calls the recorder made.

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/SimPlatform.h"
#include "platform/WaveIn.h"

class FakeWaveIn;

class FakeWaveInDevice : public platform::WaveInDevice {
public:
    FakeWaveInDevice(FakeWaveIn& service, QObject* receiver);
    ~FakeWaveInDevice() override;

    int Prepare(platform::WaveHeader* header) override;
    int Unprepare(platform::WaveHeader* header) override;
    int AddBuffer(platform::WaveHeader* header) override;
    int Start() override;
    int Reset() override;
    int Close() override;
    qint64 FramesLost() const override { return FLost; }

    // Fills queued buffers in order; each one that is full comes back with a data notice.
    // Bytes that find no queued buffer are lost (and counted), as are those that come to a
    // device not started (not counted: nothing is being captured).
    void Feed(const char* data, qsizetype size);
    int Queued() const { return int(FQueue.size()); }
    bool Started() const { return FStarted; }

private:
    void Post(platform::WaveInEvent::Kind kind, platform::WaveHeader* header);
    void ReturnFront();
    void ResetQueue();

    FakeWaveIn& FService;
    QPointer<QObject> FReceiver;
    std::deque<platform::WaveHeader*> FQueue;
    bool FStarted = false;
    bool FClosed = false;
    qint64 FLost = 0;
};

class FakeWaveIn : public platform::WaveIn {
public:
    int InDevs = 1;
    int OutDevs = 1;
    // Texts that replace the service's own for these error numbers (an empty one too).
    std::map<int, QString> Texts;
    // Every call in order: "Open", "Prepare", "Unprepare", "AddBuffer", "Start", "Reset",
    // "Close".
    std::vector<std::string> Log;
    // What the last successful Open asked for.
    platform::WaveFormat Format;
    int DeviceId = 0;

    // The `nth` call of that name, counted from 1 over the service's life, answers `error`.
    void FailCall(const std::string& call, int nth, int error) { FFaults[call][nth] = error; }
    int Count(const std::string& call) const;
    // The device that is open now, or null.
    FakeWaveInDevice* Device() const { return FDevice; }
    // Feeds the open device; nothing happens without one.
    void Feed(const QByteArray& bytes);
    int Queued() const { return FDevice ? FDevice->Queued() : 0; }

    int NumDevs() override { return InDevs; }
    int OutNumDevs() override { return OutDevs; }
    int Open(std::unique_ptr<platform::WaveInDevice>& device, int id,
             const platform::WaveFormat& format, QObject* receiver) override;
    QString ErrorText(int error) const override;

private:
    friend class FakeWaveInDevice;
    // Logs the call and answers its scripted error, 0 when there is none.
    int Call(const std::string& name);

    std::map<std::string, std::map<int, int>> FFaults;
    std::map<std::string, int> FCounts;
    FakeWaveInDevice* FDevice = nullptr;
};

// The simulated platform with the fake wave input service in place.
class WaveTestPlatform : public platform::SimPlatform {
public:
    explicit WaveTestPlatform(const QString& root);
    FakeWaveIn& Fake() { return *FFake; }

private:
    FakeWaveIn* FFake;
};
