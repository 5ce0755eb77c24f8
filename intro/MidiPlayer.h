#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// Where rendered music goes: the sound card, or a file in tests. A sink pulls frames of
// interleaved stereo 16-bit samples from `render`, on a thread of its own if it likes.
class TAudioSink {
public:
    using Render = std::function<void(int16_t* stereo, int frames)>;
    virtual ~TAudioSink() = default;
    // False, with the reason in `error`, when there is nothing to play to or it cannot play
    // this format; the music is then silent.
    virtual bool Start(Render render, int sampleRate, QString& error) = 0;
    // Returns once `render` is no longer called.
    virtual void Stop() = 0;
    // Whether Start could play this format, without playing anything; false with the reason
    // in `error`.
    virtual bool Check(int sampleRate, QString& error) = 0;
};

// The default output device through PortAudio.
std::unique_ptr<TAudioSink> CreateSoundCardSink();

// The intro's MIDI sequencer: FluidSynth renders the file with the General MIDI soundfont
// and loops it for as long as it plays.
class TMidiPlayer {
public:
    explicit TMidiPlayer(std::unique_ptr<TAudioSink> sink);
    ~TMidiPlayer();

    static constexpr int SampleRate = 44100;

    QString FileName() const { return FFileName; }
    void SetFileName(const QString& name) { FFileName = name; }
    // Loads the soundfont and the file; false with the reason in `error`.
    bool Open(QString& error);
    // Starts the music from the start; it starts over each time it reaches its end. False,
    // with the reason in `error`, when it cannot be played (no sound device, say).
    bool Play(QString& error);
    void Stop();
    bool Playing() const { return FPlaying; }
    // Times the music has reached its end and started over.
    int Loops() const;
    // Whether the sound device could play the music, without playing; false with the reason
    // in `error`.
    bool CheckSound(QString& error) const;

    // The soundfont: $CORVELLE_SOUNDFONT, or the General MIDI soundfont of the system.
    static QString SoundFont();

private:
    void Render(int16_t* stereo, int frames);
    void Close();

    struct TSynth;
    std::unique_ptr<TAudioSink> FSink;
    std::unique_ptr<TSynth> FSynth;
    QString FFileName;
    bool FPlaying = false;
};
