#pragma once

// The sound devices that plays go to: the list the sound system gives, the one the user chose,
// and outputs that play to it. The choice holds for every output of the process, the disc's
// digital play and the cassette's among them; a play that cannot have the chosen device gets
// the default one and the program hears why.

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/SoundOut.h"

namespace platform {

struct SoundDevice {
    QString Name;    // as the sound system names it: "USB Audio CODEC: Audio (hw:2,0)"
    QString HostApi; // the sound system's way to it: "ALSA", "JACK Audio Connection Kit"
    bool Default = false;
    bool operator==(const SoundDevice&) const = default;
};

// A device as the user chose it and the settings keep it: its name without the "(hw:N,M)"
// that ALSA puts after it (the card's number changes with the order things are plugged in),
// and its host API. An empty name is the default device, whatever it is.
struct SoundChoice {
    QString Name;
    QString HostApi;
    bool IsDefault() const { return Name.isEmpty(); }
    bool operator==(const SoundChoice&) const = default;
};

// "USB Audio CODEC: Audio (hw:2,0)" without its " (hw:2,0)".
QString StableDeviceName(const QString& name);
SoundChoice ChoiceOf(const SoundDevice& device);
// The device of `devices` that `choice` names (the same stable name and host API); -1 when
// none does, or the choice is the default.
int FindDevice(const std::vector<SoundDevice>& devices, const SoundChoice& choice);
// The default one of `devices`; -1 when none is marked so.
int DefaultDevice(const std::vector<SoundDevice>& devices);

// Where a play goes, and when that is not the chosen device, the message that says so.
struct SoundRoute {
    int Device = -1; // in the list; -1: nowhere (there is no device that opens)
    QString Message;
};
// The chosen device when it is listed and `open` opens it, else the default one when that
// opens. `open` is asked for an index of `devices` and opens it for the play.
SoundRoute RouteSound(const std::vector<SoundDevice>& devices, const SoundChoice& choice,
                      const std::function<bool(int)>& open);

// What every output does to the samples of a play before they go to the device: during a
// cassette run, the tape's gain and its level meter. Called on the play thread.
class PlayFilter {
public:
    virtual ~PlayFilter() = default;
    // A play starts.
    virtual void Begin() {}
    // `count` stereo frames about to be played, changed in place.
    virtual void Process(qint16* frames, qsizetype count) = 0;
};

// What the service and its outputs share: outputs may outlive the service.
struct SoundShared {
    std::mutex Lock;
    SoundChoice Choice;
    std::shared_ptr<PlayFilter> Filter;
    QPointer<QObject> Listener; // hears of fall-backs; null once the service has gone
    QString Told;               // the fall-back said last, not to be said again

    SoundChoice CurrentChoice();
    std::shared_ptr<PlayFilter> CurrentFilter();
    // Any thread. Said once, until the choice or the list changes.
    void FellBack(const QString& message);
};

class SoundDevices : public QObject {
    Q_OBJECT
public:
    ~SoundDevices() override;

    // The output devices as the sound system lists them now. The system lists its devices
    // only as it starts, so this starts it again, unless a stream of it is open: then it is
    // the list it gave last. GUI thread.
    virtual std::vector<SoundDevice> List() = 0;
    // The device plays go to, from the next play on.
    void Choose(const SoundChoice& choice);
    SoundChoice Choice() const;
    // The filter of every output's plays from the next play on; empty for none.
    void SetFilter(std::shared_ptr<PlayFilter> filter);
    std::shared_ptr<PlayFilter> Filter() const;

    // An output that plays to the chosen device. It opens the device as each play begins and
    // closes it as the play ends, so that a listing in between sees the machine as it is. A
    // device that is gone or busy gives way to the default one, and FellBack says so; with no
    // device at all, the output keeps the pace of the audio by the clock.
    virtual std::unique_ptr<SoundOutput> CreateOutput() = 0;

signals:
    // A play went to another device than the chosen one: the message names both. Once for a
    // choice and a listing.
    void FellBack(const QString& message);

protected:
    explicit SoundDevices(std::shared_ptr<SoundShared> shared);
    // A listing was made: what was said of the last one may be said again.
    void Listed();
    const std::shared_ptr<SoundShared>& Shared() const { return FShared; }

private:
    std::shared_ptr<SoundShared> FShared;
};

// The devices of the sound card through PortAudio. The choice and filter are the process's,
// shared with OpenSoundCardOutput(): PortAudio is one for the process.
std::unique_ptr<SoundDevices> CreatePortAudioDevices();

} // namespace platform
