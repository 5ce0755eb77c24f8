#include "intro/MidiPlayer.h"

#include <QFile>
#include <QFileInfo>
#include <alsa/asoundlib.h>
#include <atomic>
#include <fluidsynth.h>
#include <jack/jack.h>
#include <portaudio.h>

struct TMidiPlayer::TSynth {
    fluid_settings_t* Settings = nullptr;
    fluid_synth_t* Synth = nullptr;
    fluid_player_t* Player = nullptr;
    std::atomic<int> Loops{0};
    int LastTick = 0;

    ~TSynth() {
        if (Player) {
            fluid_player_stop(Player);
            delete_fluid_player(Player);
        }
        if (Synth) delete_fluid_synth(Synth);
        if (Settings) delete_fluid_settings(Settings);
    }
};

TMidiPlayer::TMidiPlayer(std::unique_ptr<TAudioSink> sink) : FSink(std::move(sink)) {}

TMidiPlayer::~TMidiPlayer() {
    Close();
}

QString TMidiPlayer::SoundFont() {
    const QString chosen = qEnvironmentVariable("CORVELLE_SOUNDFONT");
    if (!chosen.isEmpty()) return chosen;
    for (const char* path :
         {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/default-GM.sf2",
          "/usr/share/sounds/sf2/FluidR3_GM.sf2"})
        if (QFileInfo(QString::fromLatin1(path)).isFile()) return QString::fromLatin1(path);
    return {};
}

bool TMidiPlayer::Open(QString& error) {
    Close();
    const QString font = SoundFont();
    if (font.isEmpty() || !QFileInfo(font).isFile()) {
        error =
            QStringLiteral("There is no MIDI sequencer: the General MIDI soundfont is missing.");
        return false;
    }
    const QByteArray file = QFile::encodeName(FFileName);
    if (!QFileInfo(FFileName).isFile()) {
        error =
            QStringLiteral("The MIDI file %1 cannot be opened: it does not exist.").arg(FFileName);
        return false;
    }
    if (!fluid_is_midifile(file.constData())) {
        error = QStringLiteral("The file %1 is not a MIDI sequence.").arg(FFileName);
        return false;
    }
    auto synth = std::make_unique<TSynth>();
    synth->Settings = new_fluid_settings();
    // Time follows the samples rendered, so the music keeps its tempo in any sink.
    fluid_settings_setstr(synth->Settings, "player.timing-source", "sample");
    fluid_settings_setnum(synth->Settings, "synth.sample-rate", SampleRate);
    fluid_settings_setint(synth->Settings, "synth.reverb.active", 0);
    synth->Synth = new_fluid_synth(synth->Settings);
    if (!synth->Synth ||
        fluid_synth_sfload(synth->Synth, QFile::encodeName(font).constData(), 1) == FLUID_FAILED) {
        error = QStringLiteral("There is no MIDI sequencer: the soundfont %1 cannot be loaded.")
                    .arg(font);
        return false;
    }
    synth->Player = new_fluid_player(synth->Synth);
    if (!synth->Player || fluid_player_add(synth->Player, file.constData()) != FLUID_OK) {
        error = QStringLiteral("The MIDI file %1 cannot be read.").arg(FFileName);
        return false;
    }
    fluid_player_set_loop(synth->Player, -1);
    FSynth = std::move(synth);
    return true;
}

namespace {

QString NoSink() {
    return QStringLiteral("There is no sound device: the music is not played.");
}

} // namespace

bool TMidiPlayer::Play(QString& error) {
    if (FPlaying) return true;
    if (!FSynth) {
        error = QStringLiteral("There is no music to play.");
        return false;
    }
    fluid_player_seek(FSynth->Player, 0);
    if (fluid_player_play(FSynth->Player) != FLUID_OK) {
        error = QStringLiteral("The MIDI file %1 cannot be played.").arg(FFileName);
        return false;
    }
    if (!FSink) error = NoSink();
    FPlaying =
        FSink && FSink->Start([this](int16_t* stereo, int frames) { Render(stereo, frames); },
                              SampleRate, error);
    if (!FPlaying) fluid_player_stop(FSynth->Player);
    return FPlaying;
}

bool TMidiPlayer::CheckSound(QString& error) const {
    if (FSink) return FSink->Check(SampleRate, error);
    error = NoSink();
    return false;
}

void TMidiPlayer::Stop() {
    if (!FPlaying) return;
    FSink->Stop();
    fluid_player_stop(FSynth->Player);
    FPlaying = false;
}

void TMidiPlayer::Close() {
    Stop();
    FSynth.reset();
}

int TMidiPlayer::Loops() const {
    return FSynth ? FSynth->Loops.load() : 0;
}

void TMidiPlayer::Render(int16_t* stereo, int frames) {
    fluid_synth_write_s16(FSynth->Synth, frames, stereo, 0, 2, stereo, 1, 2);
    // The player's tick falls back when it starts the file over.
    const int tick = fluid_player_get_current_tick(FSynth->Player);
    if (tick < FSynth->LastTick) ++FSynth->Loops;
    FSynth->LastTick = tick;
}

namespace {

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}
void QuietJack(const char*) {}

class TSoundCardSink : public TAudioSink {
public:
    ~TSoundCardSink() override {
        Stop();
        if (FInitialised) Pa_Terminate();
    }

    bool Start(Render render, int sampleRate, QString& error) override {
        Stop();
        if (!Check(sampleRate, error)) return false;
        FRender = std::move(render);
        PaError e = Pa_OpenDefaultStream(&FStream, 0, 2, paInt16, sampleRate, 1024,
                                         &TSoundCardSink::Callback, this);
        if (e != paNoError) {
            FStream = nullptr;
            error = Unusable(e);
            return false;
        }
        e = Pa_StartStream(FStream);
        if (e != paNoError) {
            Pa_CloseStream(FStream);
            FStream = nullptr;
            error = Unusable(e);
            return false;
        }
        return true;
    }

    bool Check(int sampleRate, QString& error) override {
        if (!FInitialised) {
            // ALSA and JACK report each device they fail to reach on standard error.
            snd_lib_error_set_handler(QuietAlsa);
            jack_set_error_function(QuietJack);
            jack_set_info_function(QuietJack);
            const PaError e = Pa_Initialize();
            FInitialised = e == paNoError;
            if (!FInitialised) {
                error = Unusable(e);
                return false;
            }
        }
        const PaDeviceIndex device = Pa_GetDefaultOutputDevice();
        if (device == paNoDevice) {
            error = NoSink();
            return false;
        }
        PaStreamParameters out{};
        out.device = device;
        out.channelCount = 2;
        out.sampleFormat = paInt16;
        out.suggestedLatency = Pa_GetDeviceInfo(device)->defaultHighOutputLatency;
        const PaError e = Pa_IsFormatSupported(nullptr, &out, sampleRate);
        if (e != paFormatIsSupported) {
            error = Unusable(e);
            return false;
        }
        return true;
    }

    void Stop() override {
        if (!FStream) return;
        Pa_StopStream(FStream);
        Pa_CloseStream(FStream);
        FStream = nullptr;
    }

private:
    static QString Unusable(PaError e) {
        return QStringLiteral("The sound device cannot play the music (%1).")
            .arg(QString::fromLocal8Bit(Pa_GetErrorText(e)));
    }

    static int Callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* self) {
        static_cast<TSoundCardSink*>(self)->FRender(static_cast<int16_t*>(output), int(frames));
        return paContinue;
    }

    bool FInitialised = false;
    PaStream* FStream = nullptr;
    Render FRender;
};

} // namespace

std::unique_ptr<TAudioSink> CreateSoundCardSink() {
    return std::make_unique<TSoundCardSink>();
}
