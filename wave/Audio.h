#pragma once

// The wave audio component. Its recorder captures PCM audio from the wave input service into
// a ring of four buffers; every buffer that comes back is tested against a trigger level,
// appended to the open wave file, offered to OnRecord and queued again. The player carries
// settings only (nothing is played), and the mixer settings hold lines that nothing lists.
// Everything here runs on the GUI thread; the service's notices arrive as queued events to a
// hidden receiver object.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/WaveIn.h"
#include "wave/WaveFile.h"

// Scoped, so that the names beginning with an underscore stay inside the enumeration.
enum class TBPS : quint8 { _8 = 0, _16 = 1 };
enum class TChannels : quint8 { Mono = 0, Stereo = 1 };

// LP: the sample data; RP: the right channel's samples or null; BufferSize: bytes at LP.
using TNotifyAudioRecordEvent =
    std::function<void(QObject* Sender, const char* LP, const char* RP, quint16 BufferSize)>;
using TNotifyBufferPlayedEvent = std::function<void(QObject* Sender)>;
using TNotifyPlayedEvent = std::function<void(QObject* Sender)>;
// The wave file could not be written (a full disk): capture has stopped, the file is
// finalised with what it holds and LastError says what happened.
using TNotifyWriteErrorEvent = std::function<void(QObject* Sender)>;

class TAudio;
class TAudioReceiver;

// Every buffer and record of the component is asked for through this hook, so that a test
// can make an allocation fail; empty lets every allocation through.
std::function<bool()>& AudioAllocationHook();

// The format and the buffers of one direction (recording or playing).
class TAudioSettings {
public:
    static constexpr int BufferCount = 4;

    explicit TAudioSettings(TAudio* owner);
    virtual ~TAudioSettings();
    TAudioSettings(const TAudioSettings&) = delete;
    TAudioSettings& operator=(const TAudioSettings&) = delete;

    // A format written here goes to both objects unless the component's SeparateCtrls is set.
    TBPS BitsPerSample() const { return FBitsPerSample; }
    void SetBitsPerSample(TBPS value);
    TChannels Channels() const { return FChannels; }
    void SetChannels(TChannels value);
    quint16 SampleRate() const { return FSampleRate; }
    void SetSampleRate(quint16 value);

    // Whether the last build of the buffers succeeded.
    bool HasBuffers() const { return FBuilt; }
    // Bytes per buffer: frames × block align, in 16 bits.
    quint16 BufferSize() const { return FBufSize; }
    // The format record; null when it could not be allocated.
    const TWaveFormatEx* WaveFormat() const { return FWaveFmt.get(); }

protected:
    friend class TAudio;
    friend class TRecorder;

    // The format record that the current properties describe.
    TWaveFormatEx MakeFormat() const;
    bool BuildBuffers();
    void ReleaseBuffers();
    // Release and build anew; postponed while a device fills the buffers.
    void Rebuild();
    virtual bool BuffersInUse() const { return false; }

    // These change this object alone and rebuild it when the value changed.
    void StoreBitsPerSample(TBPS value);
    void StoreChannels(TChannels value);
    void StoreSampleRate(quint16 value);
    void StoreNoSamples(quint16 value);

    void SetLastError(const QString& text);

    TAudio* FOwner;
    TBPS FBitsPerSample = TBPS::_8;
    TChannels FChannels = TChannels::Mono;
    quint16 FSampleRate = 11025;
    quint16 FNoSamples = 8192;

    std::unique_ptr<TWaveFormatEx> FWaveFmt;
    std::unique_ptr<platform::WaveHeader> FWaveHdr[BufferCount];
    std::unique_ptr<char[]> FWaveBuffer[BufferCount];
    std::unique_ptr<char[]> FSplitBuffer[BufferCount];
    quint16 FBufSize = 0;
    bool FBuilt = false;
    bool FRebuildPending = false;

    int FBufIndex = 0; // next buffer to queue
    int FRetIndex = 0; // next buffer to come back
    bool FOpen = false;
    bool FActive = false;
    // Declared after the buffers, so that it is closed before they are freed.
    std::unique_ptr<platform::WaveInDevice> FDevice;
};

class TPlayer : public TAudioSettings {
public:
    using TAudioSettings::TAudioSettings;
};

class TRecorder : public TAudioSettings {
public:
    explicit TRecorder(TAudio* owner);
    ~TRecorder() override;

    // Frames per buffer; always applied to the player too.
    quint16 NoSamples() const { return FNoSamples; }
    void SetNoSamples(quint16 value);
    // True only while the recorder is stereo.
    bool SplitChannels() const { return FSplitChannels; }
    void SetSplitChannels(bool value);
    quint16 TrigLevel() const { return FTrigLevel; }
    void SetTrigLevel(quint16 value) { FTrigLevel = value; }
    // The latch: once set, every buffer passes; nothing clears it but a write. It waits out
    // the noise of a sound card's input before the CD starts; from the CD line, which carries
    // the track's own samples and nothing before them, every buffer passes.
    bool Triggered() const { return FTriggered; }
    void SetTriggered(bool value) { FTriggered = value; }

    // For one capture: Open, CreateWaveFile, Start; later Stop, then Close. Failures set
    // the component's LastError and answer false; none throws but CreateWaveFile.
    bool Open();
    // An empty name opens no file: captures then only feed OnRecord. Throws EFCreateError.
    void CreateWaveFile(const QString& FileName);
    bool Start();
    // Ends capture, keeps what the device hands back, closes it and finalises the file.
    // The result is that of closing the device.
    bool Stop();
    bool Close();

    // Frames the last capture (since Start) could not record, for want of a free buffer:
    // the program was too busy to hand them back in time. Still there after Stop.
    qint64 FramesLost() const;

    // The audio in the wave file made last (or being made), in frames at 44100 Hz whatever
    // its format: what it holds of its track. Still there after Stop.
    qint64 FileCDFrames() const;

    // A write to the wave file failed since it was created.
    bool WriteFailed() const { return FWriteFailed; }
    bool IsOpen() const { return FOpen; }
    bool Active() const { return FActive; }
    bool WaveFileOpen() const { return FWaveFileOpen; }

protected:
    bool BuffersInUse() const override { return FOpen; }

private:
    friend class TAudio;
    friend class TAudioReceiver;

    void HandleNotice(const platform::WaveInEvent& notice);
    void HandleData(platform::WaveHeader* header);
    bool QueueBuffer();
    bool CloseDevice(bool keepReturned);
    void KeepReturned();
    bool PassesTrigger(const char* data, quint32 size);
    void SplitBuffer(int index, quint32 size);
    bool AppendToFile(const char* data, quint32 size);
    // Finalises an open file; a failure there counts as a write failure.
    void FinishWaveFile();
    void NoteWriteFailure();
    void ReportWriteFailure();

    quint16 FTrigLevel = 0;
    bool FTriggered = false;
    bool FSplitChannels = false;
    bool FHandling = false;
    qint64 FFramesLost = 0;

    std::unique_ptr<TWaveFile> FWaveFile;
    bool FWaveFileOpen = false;
    // The format of the last wave file and its sample bytes once it is finished.
    TWaveFormatEx FFileFormat{};
    quint64 FFileBytes = 0;
    bool FWriteFailed = false;
    bool FWriteFailurePending = false;
    QString FWriteError;
};

// One mixer line.
struct TMixDetails {
    quint32 Destination = 0;
    quint32 Source = 0;
    QString Name;
    quint32 ComponentType = 0;
    bool Mono = false;
    quint32 VolumeControl = 0;
    quint32 VolumeLeft = 0;
    quint32 VolumeRight = 0; // unused when the line is mono
    quint32 MuteControl = 0;
    bool Muted = false;
    bool Speaker = false; // the line belongs to the speaker destination
    std::unique_ptr<TMixDetails> Next;
};

class TMixerSettings {
public:
    TMixerSettings();
    ~TMixerSettings();
    TMixerSettings(const TMixerSettings&) = delete;
    TMixerSettings& operator=(const TMixerSettings&) = delete;

    // Lists the lines of mixer `id` in place of the old list; true when every destination
    // was listed.
    bool List(int id);
    const TMixDetails* First() const { return FFirst.get(); }
    QStringList& Strings() { return FStrings; }
    bool HandleOpen() const { return FHandle != 0; }

private:
    void Clear();
    void CloseHandle();

    quintptr FHandle = 0;
    std::unique_ptr<TMixDetails> FFirst;
    QStringList FStrings;
};

class TAudio : public QObject {
    Q_OBJECT
public:
    explicit TAudio(QObject* owner = nullptr);
    ~TAudio() override;

    // -1 is the wave mapper; values above 9 are stored as -1.
    int AudioDeviceID() const { return FAudioDeviceID; }
    void SetAudioDeviceID(int value);
    int MixerDeviceID() const { return FMixerDeviceID; }
    void SetMixerDeviceID(int value);
    bool SeparateCtrls() const { return FSeparateCtrls; }
    void SetSeparateCtrls(bool value) { FSeparateCtrls = value; }
    TPlayer* Player() const { return FPlayer.get(); }
    TRecorder* Recorder() const { return FRecorder.get(); }
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& value);
    // The wave input the recorder captures: the platform's (null, at first), or another
    // service such as the CD line that the program plays into itself. Set while no capture
    // runs.
    platform::WaveIn& Input() const;
    void SetInput(platform::WaveIn* input);
    // The input set in place of the platform's; null for the platform's own.
    platform::WaveIn* InputOverride() const { return FInput; }

    TNotifyAudioRecordEvent OnRecord;
    TNotifyBufferPlayedEvent OnBufferPlayed; // never raised: nothing is played
    TNotifyPlayedEvent OnPlayed;             // never raised
    TNotifyWriteErrorEvent OnWriteError;

    // The text of the last recorder failure; success never clears it.
    const QString& LastError() const { return FLastError; }
    TMixerSettings& MixerSettings() { return *FMixer; }
    bool MixerListed() const { return FMixerListed; }
    int FormatSize() const { return FFormatSize; }

private:
    friend class TAudioSettings;
    friend class TRecorder;

    // message, a blank and the service's text for `error`; the message alone without one.
    QString Compose(const QString& message, int error) const;
    QObject* Receiver() const;

    platform::WaveIn* FInput = nullptr;
    int FAudioDeviceID = -1;
    int FMixerDeviceID = 0;
    bool FSeparateCtrls = false;
    QString FVersion;
    std::unique_ptr<TPlayer> FPlayer;
    std::unique_ptr<TRecorder> FRecorder;
    std::unique_ptr<TAudioReceiver> FWindow;
    int FFormatSize = 0;
    std::unique_ptr<TMixerSettings> FMixer;
    bool FMixerListed = false;
    QString FLastError;
};
