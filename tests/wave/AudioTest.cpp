#include <QDir>
#include <functional>
#include <string>
#include <vector>

#include "RecorderFixture.h"

using namespace Qt::Literals::StringLiterals;
using platform::wieBadDeviceId;
using platform::wieBadFormat;
using platform::wieError;
using platform::wieInvalidHandle;

namespace {

// What OnRecord was given, copied while the pointers were valid.
struct Recorded {
    QByteArray Left;
    QByteArray Right;
    bool HasRight = false;
    quint16 Size = 0;
};

void Listen(TAudio& audio, std::vector<Recorded>& calls) {
    audio.OnRecord = [&audio, &calls](QObject* sender, const char* lp, const char* rp,
                                      quint16 size) {
        EXPECT_EQ(sender, &audio);
        Recorded r;
        r.Left = QByteArray(lp, size);
        r.HasRight = rp != nullptr;
        if (rp) r.Right = QByteArray(rp, size);
        r.Size = size;
        calls.push_back(r);
    };
}

} // namespace

// ---- creation and the property rules ----

TEST_F(RecorderTest, CreationSetsTheDocumentedState) {
    TAudio& a = Audio();
    EXPECT_EQ(a.AudioDeviceID(), -1);
    EXPECT_EQ(a.MixerDeviceID(), 0);
    EXPECT_FALSE(a.SeparateCtrls());
    EXPECT_EQ(a.Version(), u""_s);
    EXPECT_EQ(a.LastError(), u""_s);
    EXPECT_EQ(a.FormatSize(), 20);
    EXPECT_FALSE(a.MixerListed());
    EXPECT_FALSE(a.MixerSettings().HandleOpen());
    EXPECT_EQ(a.MixerSettings().First(), nullptr);
    EXPECT_TRUE(a.MixerSettings().Strings().isEmpty());
    EXPECT_FALSE(a.OnRecord || a.OnBufferPlayed || a.OnPlayed || a.OnWriteError);
    for (TAudioSettings* s :
         {static_cast<TAudioSettings*>(a.Player()), static_cast<TAudioSettings*>(a.Recorder())}) {
        EXPECT_EQ(s->BitsPerSample(), TBPS::_8);
        EXPECT_EQ(s->Channels(), TChannels::Mono);
        EXPECT_EQ(s->SampleRate(), 11025);
        EXPECT_TRUE(s->HasBuffers());
        EXPECT_EQ(s->BufferSize(), 8192);
    }
    TRecorder& r = *a.Recorder();
    EXPECT_EQ(r.NoSamples(), 8192);
    EXPECT_EQ(r.TrigLevel(), 0);
    EXPECT_FALSE(r.Triggered());
    EXPECT_FALSE(r.SplitChannels());
    EXPECT_FALSE(r.IsOpen());
    EXPECT_FALSE(r.Active());
    EXPECT_FALSE(r.WaveFileOpen());
    const TWaveFormatEx* f = r.WaveFormat();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FormatTag, 1);
    EXPECT_EQ(f->Channels, 1);
    EXPECT_EQ(f->SamplesPerSec, 11025u);
    EXPECT_EQ(f->AvgBytesPerSec, 11025u);
    EXPECT_EQ(f->BlockAlign, 1);
    EXPECT_EQ(f->BitsPerSample, 8);
    EXPECT_EQ(f->ExtraSize, 0);
}

TEST_F(RecorderTest, BuffersAreBuiltOnlyForDevicesThatExist) {
    Fake().InDevs = 1;
    Fake().OutDevs = 0;
    EXPECT_TRUE(Rec().HasBuffers());
    EXPECT_FALSE(Audio().Player()->HasBuffers());
    DestroyAudio();

    // With no input device, Open fails before it asks the service for anything.
    Fake().InDevs = 0;
    Fake().OutDevs = 1;
    EXPECT_FALSE(Rec().HasBuffers());
    EXPECT_FALSE(Audio().Player()->HasBuffers());
    EXPECT_FALSE(Rec().Open());
    EXPECT_EQ(Audio().LastError(), u"No buffers for recording"_s);
    EXPECT_TRUE(Fake().Log.empty());
    EXPECT_FALSE(Rec().IsOpen());
}

TEST_F(RecorderTest, PropertyWritesFollowTheirRules) {
    struct Case {
        const char* Why;
        std::function<void(TAudio&)> Write;
        std::function<void(TAudio&)> Check;
    };
    const Case cases[] = {
        {"Mono drops SplitChannels",
         [](TAudio& a) {
             a.Recorder()->SetChannels(TChannels::Stereo);
             a.Recorder()->SetSplitChannels(true);
             EXPECT_TRUE(a.Recorder()->SplitChannels());
             a.Recorder()->SetChannels(TChannels::Mono);
         },
         [](TAudio& a) { EXPECT_FALSE(a.Recorder()->SplitChannels()); }},
        {"SplitChannels on a mono recorder stays False",
         [](TAudio& a) { a.Recorder()->SetSplitChannels(true); },
         [](TAudio& a) { EXPECT_FALSE(a.Recorder()->SplitChannels()); }},
        {"a player channel write re-checks the recorder's SplitChannels",
         [](TAudio& a) {
             a.Recorder()->SetChannels(TChannels::Stereo);
             a.Recorder()->SetSplitChannels(true);
             a.SetSeparateCtrls(true);
             a.Player()->SetChannels(TChannels::Mono);
         },
         [](TAudio& a) {
             EXPECT_TRUE(a.Recorder()->SplitChannels());
             EXPECT_EQ(a.Player()->Channels(), TChannels::Mono);
             EXPECT_EQ(a.Recorder()->Channels(), TChannels::Stereo);
         }},
        {"joined controls: a recorder format reaches the player, both rebuilt",
         [](TAudio& a) {
             a.Recorder()->SetBitsPerSample(TBPS::_16);
             a.Recorder()->SetChannels(TChannels::Stereo);
             a.Recorder()->SetSampleRate(44100);
         },
         [](TAudio& a) {
             for (TAudioSettings* s : {static_cast<TAudioSettings*>(a.Player()),
                                       static_cast<TAudioSettings*>(a.Recorder())}) {
                 EXPECT_EQ(s->SampleRate(), 44100);
                 EXPECT_EQ(s->BufferSize(), 32768);
                 ASSERT_NE(s->WaveFormat(), nullptr);
                 EXPECT_EQ(s->WaveFormat()->AvgBytesPerSec, 176400u);
                 EXPECT_EQ(s->WaveFormat()->BlockAlign, 4);
                 EXPECT_EQ(s->WaveFormat()->BitsPerSample, 16);
                 EXPECT_EQ(s->WaveFormat()->Channels, 2);
             }
         }},
        {"joined controls: a value equal to the recorder's still reaches the player",
         [](TAudio& a) {
             a.SetSeparateCtrls(true);
             a.Player()->SetSampleRate(22050);
             a.SetSeparateCtrls(false);
             a.Recorder()->SetSampleRate(11025);
         },
         [](TAudio& a) { EXPECT_EQ(a.Player()->SampleRate(), 11025); }},
        {"separate controls: only the object written changes",
         [](TAudio& a) {
             a.SetSeparateCtrls(true);
             a.Recorder()->SetSampleRate(22050);
             a.Recorder()->SetBitsPerSample(TBPS::_16);
         },
         [](TAudio& a) {
             EXPECT_TRUE(a.SeparateCtrls());
             EXPECT_EQ(a.Recorder()->SampleRate(), 22050);
             EXPECT_EQ(a.Recorder()->BufferSize(), 16384);
             EXPECT_EQ(a.Player()->SampleRate(), 11025);
             EXPECT_EQ(a.Player()->BitsPerSample(), TBPS::_8);
             EXPECT_EQ(a.Player()->BufferSize(), 8192);
         }},
        {"NoSamples reaches both whatever SeparateCtrls says",
         [](TAudio& a) {
             a.SetSeparateCtrls(true);
             a.Recorder()->SetNoSamples(4096);
         },
         [](TAudio& a) {
             EXPECT_EQ(a.Recorder()->NoSamples(), 4096);
             EXPECT_EQ(a.Recorder()->BufferSize(), 4096);
             EXPECT_EQ(a.Player()->BufferSize(), 4096);
         }},
        {"the buffer length is kept in 16 bits",
         [](TAudio& a) {
             a.Recorder()->SetBitsPerSample(TBPS::_16);
             a.Recorder()->SetChannels(TChannels::Stereo);
             a.Recorder()->SetNoSamples(16500); // 66000 bytes
         },
         [](TAudio& a) { EXPECT_EQ(a.Recorder()->BufferSize(), 66000 - 65536); }},
        {"AudioDeviceID 10 is stored as -1", [](TAudio& a) { a.SetAudioDeviceID(10); },
         [](TAudio& a) { EXPECT_EQ(a.AudioDeviceID(), -1); }},
        {"AudioDeviceID 9 stays 9", [](TAudio& a) { a.SetAudioDeviceID(9); },
         [](TAudio& a) {
             EXPECT_EQ(a.AudioDeviceID(), 9);
             EXPECT_TRUE(a.Recorder()->HasBuffers());
         }},
        {"AudioDeviceID -5 stays -5", [](TAudio& a) { a.SetAudioDeviceID(-5); },
         [](TAudio& a) { EXPECT_EQ(a.AudioDeviceID(), -5); }},
        {"Version keeps its label", [](TAudio& a) { a.SetVersion(u"anything"_s); },
         [](TAudio& a) { EXPECT_EQ(a.Version(), u"3.2 (32bit)"_s); }},
        {"a mixer listing without a mixer service fails", [](TAudio& a) { a.SetMixerDeviceID(1); },
         [](TAudio& a) {
             EXPECT_EQ(a.MixerDeviceID(), 1);
             EXPECT_FALSE(a.MixerListed());
             EXPECT_EQ(a.MixerSettings().First(), nullptr);
             EXPECT_EQ(a.LastError(), u""_s);
         }},
        {"TrigLevel and Triggered are stored",
         [](TAudio& a) {
             a.Recorder()->SetTrigLevel(300);
             a.Recorder()->SetTriggered(true);
         },
         [](TAudio& a) {
             EXPECT_EQ(a.Recorder()->TrigLevel(), 300);
             EXPECT_TRUE(a.Recorder()->Triggered());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TAudio audio;
        c.Write(audio);
        c.Check(audio);
    }
}

TEST_F(RecorderTest, AFailedAllocationLeavesNoBuffersUntilTheNextBuild) {
    struct Case {
        int FailingAllocation; // counted from 1 within one build
        QString Text;
    };
    const Case cases[] = {
        {1, u"Not enough memory to allocate WaveFormat"_s},
        {2, u"Not enough memory to allocate WaveHeader"_s},
        {3, u"Not enough memory to allocate Wave Buffer"_s},
        {4, u"Not enough memory to allocate Wave Buffer"_s},
        {11, u"Not enough memory to allocate WaveHeader"_s}, // the fourth header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.FailingAllocation);
        int count = 0;
        AudioAllocationHook() = [&] { return ++count != c.FailingAllocation; };
        TAudio audio;
        EXPECT_EQ(audio.LastError(), c.Text);
        EXPECT_FALSE(audio.Recorder()->HasBuffers());
        // The player is built only after the recorder succeeded.
        EXPECT_FALSE(audio.Player()->HasBuffers());
        const int calls = int(Fake().Log.size());
        EXPECT_FALSE(audio.Recorder()->Open());
        EXPECT_EQ(audio.LastError(), u"No buffers for recording"_s);
        EXPECT_EQ(int(Fake().Log.size()), calls);

        AudioAllocationHook() = nullptr;
        audio.Recorder()->SetSampleRate(22050);
        EXPECT_TRUE(audio.Recorder()->HasBuffers());
        ASSERT_TRUE(audio.Recorder()->Open());
        EXPECT_TRUE(audio.Recorder()->Close());
    }
}

TEST_F(RecorderTest, ABufferLengthOfZeroCannotBeOpened) {
    CdFormat();
    Rec().SetNoSamples(16384); // 65536 bytes, 0 in 16 bits
    EXPECT_EQ(Rec().BufferSize(), 0);
    EXPECT_FALSE(Rec().Open());
    EXPECT_EQ(Audio().LastError(), u"No buffers for recording"_s);
}

// ---- capture ----

TEST_F(RecorderTest, OpenQueuesOneBufferAndStartTheOtherThree) {
    CdFormat();
    ASSERT_TRUE(Rec().Open());
    EXPECT_EQ(Fake().Format.Channels, 2);
    EXPECT_EQ(Fake().Format.SampleRate, 44100);
    EXPECT_EQ(Fake().Format.BitsPerSample, 16);
    EXPECT_EQ(Fake().DeviceId, -1);
    EXPECT_EQ(Fake().Queued(), 1);
    EXPECT_FALSE(Rec().Active());
    Dispatch();
    EXPECT_TRUE(Rec().Active()); // the open notice
    ASSERT_TRUE(Rec().Start());
    EXPECT_EQ(Fake().Queued(), 4);
    EXPECT_EQ(Fake().Log, (std::vector<std::string>{"Open", "Prepare", "Prepare", "Prepare",
                                                    "Prepare", "AddBuffer", "Start", "AddBuffer",
                                                    "AddBuffer", "AddBuffer"}));
    EXPECT_TRUE(Rec().Stop());
    EXPECT_FALSE(Rec().IsOpen());
    EXPECT_EQ(Fake().Device(), nullptr);
}

TEST_F(RecorderTest, TheTriggerLatchDropsQuietBuffersUntilOnePasses) {
    struct Case {
        const char* Why;
        bool Sixteen;
        quint16 Level;
        QByteArray Quiet;     // dropped
        QByteArray Triggers;  // passes whole
        QByteArray QuietLate; // passes once latched
    };
    const int samples = 8192; // mono: one sample per frame
    QByteArray zerosAndNegatives = Samples16(samples, 0);
    Put16(zerosAndNegatives, 10, -1);
    Put16(zerosAndNegatives, 20, -32768); // would pass if read unsigned
    Put16(zerosAndNegatives, 30, -300);
    QByteArray one = Samples16(samples, -5);
    Put16(one, samples - 1, 1); // the last sample
    QByteArray level300 = Samples16(samples, 300);
    Put16(level300, 4000, 301);
    const QByteArray silence8(samples, char(128));
    QByteArray one129 = silence8;
    one129[samples / 2] = char(129);
    const Case cases[] = {
        {"16-bit, level 0: zeros and negatives drop, a single 1 passes", true, 0, zerosAndNegatives,
         one, Samples16(samples, 0)},
        {"16-bit, level 300: 300 drops, 301 passes", true, 300, Samples16(samples, 300), level300,
         Samples16(samples, 0)},
        {"8-bit, level 128: silence drops, a single 129 passes", false, 128, silence8, one129,
         silence8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        DestroyAudio();
        if (c.Sixteen) Rec().SetBitsPerSample(TBPS::_16);
        Rec().SetTrigLevel(c.Level);
        std::vector<Recorded> calls;
        Listen(Audio(), calls);
        const QString file = Path(u"trigger.wav"_s);
        Begin(file);
        ASSERT_EQ(Rec().BufferSize(), c.Quiet.size());

        Feed(c.Quiet);
        EXPECT_FALSE(Rec().Triggered());
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(Slurp(file).size(), 44);
        EXPECT_EQ(Fake().Queued(), 4); // queued again all the same

        Feed(c.Triggers);
        EXPECT_TRUE(Rec().Triggered());
        Feed(c.QuietLate);
        ASSERT_EQ(calls.size(), 2u);
        EXPECT_EQ(calls[0].Left, c.Triggers);
        EXPECT_EQ(calls[1].Left, c.QuietLate);
        EXPECT_FALSE(calls[0].HasRight);
        EXPECT_TRUE(Rec().Stop());
        EXPECT_EQ(Slurp(file).mid(44), c.Triggers + c.QuietLate);

        // The latch holds for the next capture too.
        Begin(file);
        Feed(c.Quiet);
        EXPECT_TRUE(Rec().Stop());
        EXPECT_EQ(Slurp(file).mid(44), c.Quiet);
        EXPECT_EQ(calls.size(), 3u);
    }
}

TEST_F(RecorderTest, SplitChannelsHandsLeftAndRightApartButWritesThemInterleaved) {
    struct Case {
        TBPS Bits;
        bool Split;
        int BufferBytes;
        quint16 RecordSize;
    };
    const Case cases[] = {
        {TBPS::_8, true, 16384, 8192},
        {TBPS::_16, true, 32768, 16384},
        {TBPS::_8, false, 16384, 16384},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Bits) * 10 + int(c.Split));
        DestroyAudio();
        Rec().SetBitsPerSample(c.Bits);
        Rec().SetChannels(TChannels::Stereo);
        Rec().SetSplitChannels(c.Split);
        Rec().SetTriggered(true);
        std::vector<Recorded> calls;
        Listen(Audio(), calls);
        const QString file = Path(u"split.wav"_s);
        Begin(file);
        const QByteArray buffer = Pattern(c.BufferBytes, 3);
        ASSERT_EQ(Rec().BufferSize(), buffer.size());
        Feed(buffer);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Size, c.RecordSize);
        const int width = c.Bits == TBPS::_16 ? 2 : 1;
        QByteArray left, right;
        for (int i = 0; i < buffer.size(); i += 2 * width) {
            left += buffer.mid(i, width);
            right += buffer.mid(i + width, width);
        }
        if (c.Split) {
            EXPECT_EQ(calls[0].Left, left);
            ASSERT_TRUE(calls[0].HasRight);
            EXPECT_EQ(calls[0].Right, right);
        } else {
            EXPECT_EQ(calls[0].Left, buffer);
            EXPECT_FALSE(calls[0].HasRight);
        }
        EXPECT_EQ(Fake().Queued(), 4);
        EXPECT_TRUE(Rec().Stop());
        EXPECT_EQ(Slurp(file).mid(44), buffer);
    }
}

TEST_F(RecorderTest, BuffersComeBackInQueueOrderRoundTheRing) {
    CdFormat();
    Rec().SetTriggered(true);
    std::vector<Recorded> calls;
    Listen(Audio(), calls);
    Begin();
    std::vector<QByteArray> fed;
    for (int i = 0; i < 9; ++i) {
        fed.push_back(Pattern(32768, i));
        Fake().Feed(fed.back());
        // Two at a time before the notices are handled, so that more than one is out.
        if (i % 2) Dispatch();
    }
    Dispatch();
    ASSERT_EQ(calls.size(), fed.size());
    for (size_t i = 0; i < fed.size(); ++i)
        EXPECT_EQ(calls[i].Left, fed[i]) << i;
    EXPECT_EQ(Fake().Queued(), 4);
    EXPECT_EQ(Rec().FramesLost(), 0);
}

TEST_F(RecorderTest, NoticesOfAStoppedDeviceAreIgnored) {
    CdFormat();
    Rec().SetTriggered(true);
    std::vector<Recorded> calls;
    Listen(Audio(), calls);
    Begin();
    Fake().Feed(Pattern(32768, 1)); // its notice is still waiting
    EXPECT_TRUE(Rec().Stop());
    EXPECT_TRUE(Rec().Close()); // finds the device closed
    // The next track opens at once: the old notices still come first.
    ASSERT_TRUE(Rec().Open());
    ASSERT_TRUE(Rec().Start());
    Dispatch();
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(Rec().Active());
    const QByteArray next = Pattern(32768, 2);
    Feed(next);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Left, next);
    EXPECT_EQ(Fake().Queued(), 4);
}

TEST_F(RecorderTest, AHandlerThatStopsTheCaptureQueuesNothing) {
    CdFormat();
    Rec().SetTriggered(true);
    int calls = 0;
    Audio().OnRecord = [&](QObject*, const char*, const char*, quint16) {
        ++calls;
        EXPECT_TRUE(Rec().Stop());
    };
    Begin(Path(u"stop.wav"_s));
    Feed(Pattern(32768, 1));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(Rec().IsOpen());
    EXPECT_EQ(Fake().Device(), nullptr);
    EXPECT_EQ(Fake().Count("AddBuffer"), 4);
    EXPECT_EQ(Slurp(Path(u"stop.wav"_s)).size(), 44 + 32768);
}

TEST_F(RecorderTest, StopAndCloseOnAClosedRecorderChangeNothing) {
    Fake().FailCall("Open", 1, wieError);
    Fake().Texts[wieError] = u"device error"_s;
    EXPECT_FALSE(Rec().Open());
    const QString error = Audio().LastError();
    const size_t calls = Fake().Log.size();
    EXPECT_TRUE(Rec().Stop());
    EXPECT_TRUE(Rec().Close());
    EXPECT_EQ(Fake().Log.size(), calls);
    EXPECT_EQ(Audio().LastError(), error);
    EXPECT_TRUE(QDir(Folder()).entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(RecorderTest, DestroyingTheComponentClosesAnOpenDevice) {
    CdFormat();
    Begin();
    Feed(Pattern(10000, 1));
    DestroyAudio();
    EXPECT_EQ(Fake().Device(), nullptr);
    EXPECT_EQ(Fake().Count("Reset"), 1);
    EXPECT_EQ(Fake().Count("Unprepare"), 4);
    EXPECT_EQ(Fake().Count("Close"), 1);
    Dispatch(); // the notices of the reset find no receiver
}

// ---- failures ----

namespace {

struct Failure {
    const char* Name;
    const char* Call; // the fake's call that fails
    int Nth;
    int Error;
    // Runs the operations; answers the result of the one that should fail.
    std::function<bool(RecorderTest&, TRecorder&, FakeWaveIn&)> Act;
    QString Text;
    bool StaysOpen;
};

bool OpenOnly(RecorderTest&, TRecorder& r, FakeWaveIn&) {
    return r.Open();
}

bool OpenStart(RecorderTest&, TRecorder& r, FakeWaveIn&) {
    return r.Open() && r.Start();
}

bool OpenClose(RecorderTest&, TRecorder& r, FakeWaveIn&) {
    return r.Open() && r.Close();
}

const QString Text1 = u"device error"_s;

void PrintTo(const Failure& f, std::ostream* os) {
    *os << f.Name;
}

} // namespace

class RecorderFailure : public RecorderTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(RecorderFailure, SetsItsTextAndLeavesTheDocumentedState) {
    const Failure& f = GetParam();
    Fake().Texts[wieError] = Text1;
    Fake().Texts[wieBadFormat] = u"format not supported"_s;
    CdFormat();
    Rec().SetTriggered(true);
    if (f.Call[0]) Fake().FailCall(f.Call, f.Nth, f.Error);
    EXPECT_FALSE(f.Act(*this, Rec(), Fake()));
    EXPECT_EQ(Audio().LastError(), f.Text);
    EXPECT_EQ(Rec().IsOpen(), f.StaysOpen);
    EXPECT_EQ(Fake().Device() != nullptr, f.StaysOpen);
    // A device left open can still be closed once the fault has passed.
    EXPECT_TRUE(Rec().Close());
    EXPECT_EQ(Fake().Device(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecorderFailure,
    ::testing::Values(
        Failure{"OpenFails", "Open", 1, wieBadFormat, OpenOnly,
                u"Could not open the input device for recording:  format not supported"_s, false},
        Failure{"OpenOfAMissingDevice", "", 0, 0,
                [](RecorderTest& t, TRecorder& r, FakeWaveIn& fake) {
                    fake.Texts.clear();
                    t.Audio().SetAudioDeviceID(-5);
                    return r.Open();
                },
                u"Could not open the input device for recording:  "_s +
                    FakeWaveIn().ErrorText(wieBadDeviceId),
                false},
        Failure{"PrepareFails", "Prepare", 3, wieError, OpenOnly,
                u"Error preparing header for recording:  device error"_s, false},
        Failure{"AddFailsInOpen", "AddBuffer", 1, wieError, OpenOnly,
                u"Error adding next input buffer"_s, false},
        Failure{"StartFails", "Start", 1, wieError, OpenStart,
                u"Error starting wave record:  device error"_s, false},
        Failure{"StartWithoutADevice", "Open", 1, wieError,
                [](RecorderTest&, TRecorder& r, FakeWaveIn&) {
                    EXPECT_FALSE(r.Open());
                    return r.Start();
                },
                u"Error starting wave record:  "_s + FakeWaveIn().ErrorText(wieInvalidHandle),
                false},
        Failure{"StartFailsThenCloseFails", "Start", 1, wieError,
                [](RecorderTest&, TRecorder& r, FakeWaveIn& fake) {
                    fake.FailCall("Close", 1, wieError);
                    return r.Open() && r.Start();
                },
                u"Error closing input device"_s, true},
        Failure{"AddFailsInStart", "AddBuffer", 3, wieError,
                [](RecorderTest& t, TRecorder& r, FakeWaveIn& fake) {
                    const bool ok = r.Open() && (r.CreateWaveFile(t.Path(u"s.wav"_s)), r.Start());
                    EXPECT_EQ(fake.Count("AddBuffer"), 3); // no further buffer queued
                    EXPECT_FALSE(r.WaveFileOpen());        // finalised
                    return ok;
                },
                u"Error adding next input buffer"_s, false},
        Failure{"AddFailsOnRequeue", "AddBuffer", 5, wieError,
                [](RecorderTest& t, TRecorder& r, FakeWaveIn&) {
                    const QString file = t.Path(u"r.wav"_s);
                    t.Begin(file);
                    t.Feed(Pattern(32768, 1));
                    EXPECT_FALSE(r.WaveFileOpen());
                    EXPECT_EQ(Slurp(file).size(), 44 + 32768);
                    return r.IsOpen();
                },
                u"Error adding input buffer device error"_s, false},
        Failure{"ResetFails", "Reset", 1, wieError, OpenClose, u"Error in waveInReset"_s, true},
        Failure{"UnprepareFails", "Unprepare", 2, wieError, OpenClose,
                u"Error in waveInUnprepareHeader device error"_s, true},
        Failure{"CloseFails", "Close", 1, wieError, OpenClose, u"Error closing input device"_s,
                true},
        Failure{"EmptyServiceText", "Start", 1, wieError,
                [](RecorderTest&, TRecorder& r, FakeWaveIn& fake) {
                    fake.Texts[wieError] = QString();
                    return r.Open() && r.Start();
                },
                u"Error starting wave record: "_s, false},
        Failure{"LongServiceTextIsCut", "Start", 1, wieError,
                [](RecorderTest&, TRecorder& r, FakeWaveIn& fake) {
                    fake.Texts[wieError] = QString(300, u'x');
                    return r.Open() && r.Start();
                },
                u"Error starting wave record:  "_s + QString(255, u'x'), false}),
    [](const ::testing::TestParamInfo<Failure>& info) { return std::string(info.param.Name); });
