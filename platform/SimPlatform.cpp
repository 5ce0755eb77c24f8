#include "platform/SimPlatform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QPrinter>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/WaveInCDLine.h"

namespace platform {

void SimDialogs::Record(Shown shown) {
    Log.push_back(shown);
    if (OnShow) OnShow(Log.back());
    Hold();
}

void SimDialogs::Hold() {
    if (!HoldUntil) return;
    const size_t entry = Log.size() - 1;
    const std::function<bool()> until = HoldUntil;
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    bool limit = false;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (until()) {
            loop.quit();
        } else if (waited.elapsed() > HoldLimitMs) {
            limit = true;
            loop.quit();
        }
    });
    ++Open;
    poll.start(1);
    loop.exec();
    --Open;
    Log[entry].HeldToLimit = limit;
}

SimDialogs::Answer SimDialogs::Next() {
    if (Script.empty()) return {false, {}};
    Answer a = Script.front();
    Script.pop_front();
    return a;
}

void SimDialogs::Message(MessageKind kind, const QString& text) {
    Record({QStringLiteral("message"), kind, text});
}

bool SimDialogs::Prompt(MessageKind kind, const QString& text) {
    Record({QStringLiteral("prompt"), kind, text});
    const Answer a = Next();
    return !(a.Ok && a.Value == QLatin1String("Abort"));
}

int SimDialogs::Ask(MessageKind kind, const QString& text, const QStringList& choices, int escape) {
    Record({QStringLiteral("question"), kind, text});
    const Answer a = Next();
    for (int i = 0; a.Ok && i < choices.size(); ++i)
        if (QString(choices[i]).remove(QLatin1Char('&')) == a.Value) return i;
    return escape;
}

int SimDialogs::Choose(const QString& caption, const QString& prompt, const QStringList& columns,
                       const std::vector<QStringList>& rows) {
    Shown shown{QStringLiteral("choose"), MessageKind::Information,
                caption + QLatin1Char('|') + prompt};
    shown.Rows.push_back(columns);
    shown.Rows.insert(shown.Rows.end(), rows.begin(), rows.end());
    Record(std::move(shown));
    const Answer a = Next();
    for (size_t i = 0; a.Ok && i < rows.size(); ++i)
        if (rows[i].contains(a.Value)) return int(i);
    return -1;
}

bool SimDialogs::InputQuery(const QString& caption, const QString& prompt, QString& value) {
    Record(
        {QStringLiteral("input"), MessageKind::Information, caption + QLatin1Char('|') + prompt});
    Answer a = Next();
    if (a.Ok) value = a.Value;
    return a.Ok;
}

QString SimDialogs::OpenFile(const QString& title, const QString&, const QString&) {
    Record({QStringLiteral("open"), MessageKind::Information, title});
    Answer a = Next();
    return a.Ok ? a.Value : QString();
}

QString SimDialogs::SaveFile(const QString& title, const QString& path, const QString&) {
    Record({QStringLiteral("save"), MessageKind::Information, title + QLatin1Char('|') + path});
    Answer a = Next();
    return a.Ok ? a.Value : QString();
}

bool SimDialogs::Print(QPrinter& printer) {
    Record({QStringLiteral("print"), MessageKind::Information, printer.docName()});
    const Answer a = Next();
    if (!a.Ok) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(a.Value);
    return true;
}

QStringList SimDialogs::OpenFiles(const QString& title, const QString&, const QString&) {
    Record({QStringLiteral("open"), MessageKind::Information, title});
    Answer a = Next();
    return a.Ok && !a.Value.isEmpty() ? a.Value.split(QLatin1Char('\n')) : QStringList();
}

QString SimDialogs::BrowseFolder(const QString& title, const QString&) {
    Record({QStringLiteral("folder"), MessageKind::Information, title});
    Answer a = Next();
    return a.Ok ? a.Value : QString();
}

void SimDialogs::ErrorBox(const QString& text) {
    Record({QStringLiteral("error"), MessageKind::Error, text});
}

QStringList SimDialogs::Texts(const QString& kind) const {
    QStringList texts;
    for (const Shown& s : Log)
        if (s.Kind == kind) texts << s.Text;
    return texts;
}

void SimTopmost::SetTopmost(QWidget* window, bool topmost) {
    if (topmost)
        FTopmost.insert(window);
    else
        FTopmost.remove(window);
    Changes.emplace_back(window->objectName(), topmost);
}

bool SimTopmost::IsTopmost(const QWidget* window) const {
    return FTopmost.contains(window);
}

void SimTopmost::NormalizeTopMosts() {
    std::vector<QWidget*> lowered;
    for (const QWidget* w : FTopmost)
        lowered.push_back(const_cast<QWidget*>(w));
    for (QWidget* w : lowered)
        SetTopmost(w, false);
    FLowered.push_back(std::move(lowered));
    ++Normalized;
}

void SimTopmost::RestoreTopMosts() {
    if (FLowered.empty()) return;
    for (QWidget* w : FLowered.back())
        SetTopmost(w, true);
    FLowered.pop_back();
    --Normalized;
}

FileSystemKind SimFileSystems::KindOf(const QString& folder) {
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    FileSystemKind kind = FileSystemKind::Other;
    qsizetype longest = -1;
    for (const auto& [root, rootKind] : Kinds) {
        const QString clean = QDir::cleanPath(root);
        const bool below = path == clean || path.startsWith(clean + QLatin1Char('/')) ||
                           clean == QLatin1String("/");
        if (below && clean.size() > longest) {
            kind = rootKind;
            longest = clean.size();
        }
    }
    return kind;
}

struct SimSoundDevices::Machine {
    explicit Machine(double scale) : Scale(scale > 0 ? scale : 1.0) {}
    const double Scale;
    mutable std::mutex Lock;
    std::vector<SoundDevice> Present;
    QSet<QString> Busy;
    std::vector<SoundDevice> Listed;
    bool EverListed = false; // a play before any listing lists the devices itself
    int Listings = 0;
    int Open = 0;
    std::vector<Play> Plays;

    bool Opens(const QString& name) const {
        if (Busy.contains(name)) return false;
        return std::any_of(Present.begin(), Present.end(),
                           [&](const SoundDevice& d) { return d.Name == name; });
    }
};

namespace {

class SimSoundOutput : public SoundOutput {
public:
    SimSoundOutput(std::shared_ptr<SimSoundDevices::Machine> machine,
                   std::shared_ptr<SoundShared> shared)
        : FMachine(std::move(machine)), FShared(std::move(shared)) {}
    ~SimSoundOutput() override { End(); }

    void Begin() override {
        End();
        {
            std::lock_guard lock(FMutex);
            FInterrupted = false;
            FStart = std::chrono::steady_clock::now();
            FFrames = 0;
        }
        FFilter = FShared->CurrentFilter();
        if (FFilter) FFilter->Begin();
        QString message;
        std::lock_guard lock(FMachine->Lock);
        if (!FMachine->EverListed) {
            FMachine->Listed = FMachine->Present;
            FMachine->EverListed = true;
        }
        const std::vector<SoundDevice>& listed = FMachine->Listed;
        const SoundRoute route = RouteSound(listed, FShared->CurrentChoice(), [&](int index) {
            return FMachine->Opens(listed[size_t(index)].Name);
        });
        SimSoundDevices::Play play;
        if (route.Device >= 0) play.Device = listed[size_t(route.Device)].Name;
        FMachine->Plays.push_back(std::move(play));
        FPlay = FMachine->Plays.size() - 1;
        ++FMachine->Open;
        FOpen = true;
        message = route.Message;
        FShared->FellBack(message);
    }

    bool Write(const qint16* frames, qsizetype count) override {
        if (FFilter) {
            FScratch.assign(frames, frames + count * 2);
            FFilter->Process(FScratch.data(), count);
            frames = FScratch.data();
        }
        {
            std::lock_guard lock(FMachine->Lock);
            if (FOpen) {
                SimSoundDevices::Play& play = FMachine->Plays[FPlay];
                const qsizetype keep =
                    std::clamp<qsizetype>(SimSoundDevices::KeptFrames - play.Frames, 0, count);
                play.Samples.insert(play.Samples.end(), frames, frames + keep * 2);
                play.Frames += count;
            }
        }
        std::unique_lock lock(FMutex);
        if (FInterrupted) return false;
        // Paced as the audio plays, at the time scale.
        FFrames += count;
        const auto due = FStart + std::chrono::nanoseconds(
                                      qint64(double(FFrames) * 1e9 / (44100.0 * FMachine->Scale)));
        FWake.wait_until(lock, due, [this] { return FInterrupted; });
        return !FInterrupted;
    }

    bool Finish(bool drain) override {
        End();
        FFilter.reset();
        (void)drain;
        std::lock_guard lock(FMutex);
        return !FInterrupted;
    }

    void Interrupt() override {
        {
            std::lock_guard lock(FMutex);
            FInterrupted = true;
        }
        FWake.notify_all();
    }

private:
    void End() {
        std::lock_guard lock(FMachine->Lock);
        if (!FOpen) return;
        FMachine->Plays[FPlay].Ended = true;
        --FMachine->Open;
        FOpen = false;
    }

    std::shared_ptr<SimSoundDevices::Machine> FMachine;
    std::shared_ptr<SoundShared> FShared;
    std::shared_ptr<PlayFilter> FFilter;
    std::vector<qint16> FScratch;
    size_t FPlay = 0;
    bool FOpen = false;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::chrono::steady_clock::time_point FStart;
    qint64 FFrames = 0;
    bool FInterrupted = false;
};

} // namespace

SimSoundDevices::SimSoundDevices(double scale)
    : SoundDevices(std::make_shared<SoundShared>()), FMachine(std::make_shared<Machine>(scale)) {}

SimSoundDevices::~SimSoundDevices() = default;

void SimSoundDevices::Plug(const SoundDevice& device) {
    std::lock_guard lock(FMachine->Lock);
    FMachine->Present.push_back(device);
}

void SimSoundDevices::Unplug(const QString& name) {
    std::lock_guard lock(FMachine->Lock);
    std::erase_if(FMachine->Present, [&](const SoundDevice& d) { return d.Name == name; });
}

void SimSoundDevices::SetBusy(const QString& name, bool busy) {
    std::lock_guard lock(FMachine->Lock);
    if (busy)
        FMachine->Busy.insert(name);
    else
        FMachine->Busy.remove(name);
}

std::vector<SimSoundDevices::Play> SimSoundDevices::Plays() const {
    std::lock_guard lock(FMachine->Lock);
    return FMachine->Plays;
}

int SimSoundDevices::Listings() const {
    std::lock_guard lock(FMachine->Lock);
    return FMachine->Listings;
}

std::vector<SoundDevice> SimSoundDevices::List() {
    bool fresh = false;
    std::vector<SoundDevice> listed;
    {
        std::lock_guard lock(FMachine->Lock);
        ++FMachine->Listings;
        fresh = FMachine->Open == 0 || !FMachine->EverListed;
        if (fresh) FMachine->Listed = FMachine->Present;
        FMachine->EverListed = true;
        listed = FMachine->Listed;
    }
    if (fresh) Listed();
    return listed;
}

std::unique_ptr<SoundOutput> SimSoundDevices::CreateOutput() {
    return std::make_unique<SimSoundOutput>(FMachine, Shared());
}

SimPlatform::SimPlatform(const QString& root, double scale)
    : FRoot(root), FClock(scale, SimClock::Mode::Stepped) {
    FTime = std::make_unique<TimeScale>(scale);
    FHive = CreateFileHive(root);
    FDialogs = std::make_unique<SimDialogs>();
    FTopmost = std::make_unique<SimTopmost>();
    FSaver = std::make_unique<SimScreenSaver>();
    FAutoPlay = std::make_unique<SimAutoPlay>();
    auto shell = std::make_unique<SimShell>();
    shell->Temp = QDir(root).filePath(QStringLiteral("tmp"));
    QDir().mkpath(shell->Temp);
    QDir().mkpath(QDir(root).filePath(QStringLiteral("program")));
    shell->Program = QDir(root).filePath(QStringLiteral("program/Corvelle"));
    FShell = std::move(shell);
    FHelp = std::make_unique<SimHelpViewer>();
    // Tests run fake encoders, small scripts, as real processes.
    FProcesses = CreatePosixProcesses();
    FFileSystems = std::make_unique<SimFileSystems>();
    auto sound = std::make_unique<SimSoundDevices>(scale);
    sound->Plug({QStringLiteral("Speakers"), QStringLiteral("ALSA"), true});
    FSound = std::move(sound);
    FLine = std::make_unique<CDLine>();
    auto drive = std::make_unique<VirtualDrive>(FClock, *FLine);
    FDrive = drive.get();
    FCD = std::move(drive);
    FFilesDrive = std::make_unique<VirtualDrive>(FClock, *FLine);
    // The simulated machine's sound card has one output, for the player's buffers.
    FWaveIn = std::make_unique<WaveInCDLine>(*FLine, 1);
}

// The base class destroys the devices after our members, and they run on our clock.
SimPlatform::~SimPlatform() {
    FFilesDrive.reset();
    FCD.reset();
}

VirtualDrive& SimPlatform::Drive() {
    if (!FDrive) qFatal("SimPlatform::Drive: the machine has no drive (UseNoDrive)");
    return *FDrive;
}

void SimPlatform::UseNoDrive() {
    FDrive = nullptr;
    FCD = CreateNoCDAudio();
}

namespace {

// A sound card's wave input on a machine without one, as the PortAudio backend is there.
class NoWaveIn : public WaveIn {
public:
    int NumDevs() override { return 0; }
    int OutNumDevs() override { return 0; }
    int Open(std::unique_ptr<WaveInDevice>&, int id, const WaveFormat&, QObject*) override {
        return id == WaveMapper ? wieNoDriver : wieBadDeviceId;
    }
};

} // namespace

void SimPlatform::UseNoWaveInput() {
    FLineIn.reset();
    FWaveIn = std::make_unique<NoWaveIn>();
}

void SimPlatform::SetTimeScale(double scale) {
    FTime = std::make_unique<TimeScale>(scale);
    FClock.SetScale(FTime->Scale());
}

void SimPlatform::After(int ms, QObject* context, std::function<void()> done) {
    const qint64 until = FClock.Frames() + qint64(std::max(0, ms)) * 441 / 10;
    if (ms <= 0) {
        QTimer::singleShot(0, context, std::move(done));
        return;
    }
    FClock.Hold();
    auto id = std::make_shared<int>(0);
    QPointer<QObject> guard(context);
    *id = FClock.AddClient([this, id, until, guard, done](qint64 first, int frames) {
        if (first + frames < until) return;
        FClock.RemoveClient(*id);
        FClock.Release();
        // Not from inside the clock's step: the program may start a play, which steps it.
        if (guard) QTimer::singleShot(0, guard.data(), done);
    });
}

SimPlatform& InstallSimPlatform(const QString& root, double scale) {
    auto sim = std::make_unique<SimPlatform>(root, scale);
    SimPlatform& ref = *sim;
    Platform::Install(std::move(sim));
    return ref;
}

} // namespace platform
