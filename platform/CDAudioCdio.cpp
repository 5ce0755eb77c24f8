#include "platform/CDAudioCdio.h"

#include <QFile>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cdio/cdio.h>
#include <cdio/logging.h>
#include <cdio/mmc.h>
#include <cdio/mmc_ll_cmds.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>
#include <cdio/util.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/PlayEngine.h"
#include "platform/SoundOut.h"
#include "platform/SubchannelGaps.h"

namespace platform {

bool CdToc::Valid() const {
    if (Starts.empty() || Starts.front() < 0) return false;
    for (std::size_t i = 1; i < Starts.size(); ++i)
        if (Starts[i] <= Starts[i - 1]) return false;
    return LeadOut > Starts.back();
}

CdToc AudioToc(const std::vector<qint64>& starts, const std::vector<bool>& audio, qint64 leadOut,
               int first) {
    CdToc toc;
    toc.FirstTrack = first;
    toc.LeadOut = leadOut;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const bool isAudio = i < audio.size() && audio[i];
        if (!isAudio && i == 0) {
            toc.LeadingData = starts[i];
            toc.FirstTrack = first + 1;
            continue;
        }
        if (!isAudio && !toc.Starts.empty()) {
            toc.DataStart = starts[i];
            toc.DiscEnd = leadOut;
            // A disc written without the gap still ends its audio before the data.
            const qint64 end = starts[i] - SessionGapFrames;
            toc.LeadOut = end > toc.Starts.back() ? end : starts[i];
            break;
        }
        toc.Starts.push_back(starts[i]);
    }
    return toc;
}

qint64 CdToc::LengthMs(int track) const {
    const qint64 start = Starts.at(track - 1);
    const qint64 next = track < Tracks() ? Starts.at(track) : LeadOut;
    return cdtime::FramesToMs(next - start);
}

DiscToc CdToc::Sectors() const {
    DiscToc toc;
    toc.FirstTrack = FirstTrack;
    for (const qint64 start : Starts)
        toc.Starts.push_back(start - cdtime::LeadIn);
    toc.LeadOut = LeadOut - cdtime::LeadIn;
    toc.DataStart = DataStart < 0 ? -1 : DataStart - cdtime::LeadIn;
    toc.DiscEnd = DiscEnd < 0 ? -1 : DiscEnd - cdtime::LeadIn;
    toc.LeadingData = LeadingData < 0 ? -1 : LeadingData - cdtime::LeadIn;
    return toc;
}

CDMode ModeFromAudioStatus(int status) {
    switch (status) {
    case CDIO_MMC_READ_SUB_ST_PLAY:
        return CDMode::Playing;
    case CDIO_MMC_READ_SUB_ST_PAUSED:
        return CDMode::Paused;
    default:
        return CDMode::Stopped;
    }
}

AnalogProgress AnalogProgressOf(int status, qint64 position, qint64 end) {
    switch (status) {
    case CDIO_MMC_READ_SUB_ST_PLAY:
    case CDIO_MMC_READ_SUB_ST_PAUSED:
        return AnalogProgress::Running;
    // A drive reports the completion once and then that it has nothing to report.
    case CDIO_MMC_READ_SUB_ST_COMPLETED:
    case CDIO_MMC_READ_SUB_ST_NO_STATUS:
        return AnalogProgress::Ended;
    case CDIO_MMC_READ_SUB_ST_ERROR:
        return AnalogProgress::Failed;
    default:
        // A drive without an audio status: the position tells when the last frame is out.
        return position >= end - 1 ? AnalogProgress::Ended : AnalogProgress::Running;
    }
}

void SecureReads::SetPregapStart(const std::vector<qint64>& disc, int track, qint64 lsn) {
    const std::lock_guard lock(FGapLock);
    if (FGapDisc != disc) {
        FGapDisc = disc;
        FPregapStarts.clear();
    }
    FPregapStarts[track] = lsn;
}

std::map<int, qint64> SecureReads::PregapStarts(const std::vector<qint64>& disc) const {
    const std::lock_guard lock(FGapLock);
    return FGapDisc == disc ? FPregapStarts : std::map<int, qint64>();
}

MediaWatch::Change MediaWatch::Feed(const MediaSample& sample) {
    const bool loaded = sample.Medium && sample.Tray != 1;
    const std::optional<bool> before = FLoaded;
    FLoaded = loaded;
    if (!before || *before == loaded) return Change::None;
    return loaded ? Change::Arrived : Change::Removed;
}

namespace {

Q_LOGGING_CATEGORY(lcCdio, "corvelle.cdio", QtCriticalMsg)

// libcdio keeps one unguarded flag while it formats a log message, and two threads logging
// at once make it abort: every call into it takes this lock, held for one call at a time.
std::mutex& CdioLock() {
    static std::mutex lock;
    return lock;
}

// libcdio prints on standard output; its warnings go to a category that is off by default.
void LogToCategory(cdio_log_level_t level, const char message[]) {
    switch (level) {
    case CDIO_LOG_ASSERT:
        // Past a failed assertion libcdio would go on into undefined ground.
        qFatal("libcdio: %s", message);
    case CDIO_LOG_WARN:
    case CDIO_LOG_ERROR:
        qCWarning(lcCdio) << message;
        return;
    default:
        qCDebug(lcCdio) << message;
        return;
    }
}

// Opened, used and destroyed under CdioLock.
struct CdioCloser {
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdioHandle = std::unique_ptr<CdIo_t, CdioCloser>;

// Locked by the caller. A drive, or for tests a CUE sheet through libcdio's image driver.
CdioHandle OpenCdio(const QByteArray& path, driver_id_t driver = DRIVER_DEVICE) {
    return CdioHandle(cdio_open(path.constData(), driver));
}

int ErrorFromDriver(int code) {
    switch (code) {
    case DRIVER_OP_SUCCESS:
        return cdeNone;
    case DRIVER_OP_UNSUPPORTED:
    case DRIVER_OP_NO_DRIVER:
        return cdeNotSupported;
    case DRIVER_OP_NOT_PERMITTED:
        return cdeNoPermission;
    default:
        return cdeHardware;
    }
}

// libcdio opens the device without saying why it could not; an open of our own does.
int CheckAccess(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return cdeNone;
    }
    switch (errno) {
    case EACCES:
    case EPERM:
        return cdeNoPermission;
    case ENOENT:
    case ENXIO:
    case ENODEV:
        return cdeNoDrive;
    case EBUSY:
        return cdeDeviceInUse;
    default:
        return cdeHardware;
    }
}

// The drive takes and gives MSF addresses in BCD.
msf_t ToMsf(qint64 lba) {
    const cdtime::Msf msf = cdtime::FramesToMsf(lba);
    return {cdio_to_bcd8(uint8_t(msf.M)), cdio_to_bcd8(uint8_t(msf.S)),
            cdio_to_bcd8(uint8_t(msf.F))};
}

qint64 FromMsf(const msf_t& msf) {
    return cdtime::MsfToFrames(
        {cdio_from_bcd8(msf.m), cdio_from_bcd8(msf.s), cdio_from_bcd8(msf.f)});
}

// One CD drive as the GUI thread asks it about itself, through a handle kept open for that.
class Drive {
public:
    explicit Drive(QByteArray path, driver_id_t driver = DRIVER_DEVICE)
        : FPath(std::move(path)), FDriver(driver) {}
    ~Drive() {
        std::lock_guard lock(CdioLock());
        FControl.reset();
    }
    Drive(const Drive&) = delete;
    Drive& operator=(const Drive&) = delete;

    const QByteArray& Path() const { return FPath; }
    driver_id_t Driver() const { return FDriver; }
    bool Image() const { return FDriver != DRIVER_DEVICE; }

    // The handle of the GUI thread, opened when first needed. Locked by the caller.
    CdIo_t* Control() {
        if (!FControl) FControl = OpenCdio(FPath, FDriver);
        return FControl.get();
    }
    // The kernel refuses to eject while another handle of the drive is open. Locked by the
    // caller.
    void CloseControl() { FControl.reset(); }

    // The tray where the drive can tell, and whether a TOC can be read. The disc mode comes
    // from the drive afresh on every call (the handle keeps only the TOC it read first).
    MediaSample Sample() {
        MediaSample sample;
        std::lock_guard lock(CdioLock());
        CdIo_t* cdio = Control();
        if (!cdio) return sample;
        sample.Tray = mmc_get_tray_status(cdio);
        if (sample.Tray == 1) return sample;
        const discmode_t mode = cdio_get_discmode(cdio);
        if (mode == CDIO_DISC_MODE_ERROR) return sample;
        if (mode != CDIO_DISC_MODE_NO_INFO) {
            sample.Medium = true;
            return sample;
        }
        // Some drives give no disc mode: a track count from a fresh TOC does as well.
        CdioHandle fresh = OpenCdio(FPath, FDriver);
        const int tracks = fresh ? cdio_get_num_tracks(fresh.get()) : int(CDIO_INVALID_TRACK);
        sample.Medium = tracks != CDIO_INVALID_TRACK && tracks > 0;
        return sample;
    }

    // "HL-DT-ST DVDRAM GH24NSD1 (/dev/sr0)", or the image's sheet.
    QString Describe() {
        if (Image()) return QStringLiteral("disc image ") + QFile::decodeName(FPath);
        cdio_hwinfo_t info{};
        std::lock_guard lock(CdioLock());
        CdIo_t* cdio = Control();
        const QString name =
            cdio && cdio_get_hwinfo(cdio, &info)
                ? QStringLiteral("%1 %2").arg(QString::fromLatin1(info.psz_vendor).trimmed(),
                                              QString::fromLatin1(info.psz_model).trimmed())
                : QStringLiteral("CD drive");
        return QStringLiteral("%1 (%2)").arg(name.trimmed(), QFile::decodeName(FPath));
    }

private:
    QByteArray FPath;
    driver_id_t FDriver;
    CdioHandle FControl;
};

// The table of the disc behind an open handle. Locked by the caller.
std::optional<CdToc> TocOf(const CdIo_t* cdio) {
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0)
        return std::nullopt;
    std::vector<qint64> starts;
    std::vector<bool> audio;
    for (int t = first; t < first + count; ++t) {
        const lba_t start = cdio_get_track_lba(cdio, track_t(t));
        if (start == CDIO_INVALID_LBA) return std::nullopt;
        starts.push_back(start);
        audio.push_back(cdio_get_track_format(cdio, track_t(t)) == TRACK_FORMAT_AUDIO);
    }
    const lba_t leadOut = cdio_get_track_lba(cdio, CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LBA) return std::nullopt;
    CdToc toc = AudioToc(starts, audio, leadOut, first);
    if (!toc.Valid()) return std::nullopt;
    return toc;
}

// The TOC read through a handle of its own, so that it is never one cached before a disc
// change.
std::optional<CdToc> ReadToc(const QByteArray& path, driver_id_t driver) {
    std::lock_guard lock(CdioLock());
    const CdioHandle handle = OpenCdio(path, driver);
    if (!handle) return std::nullopt;
    return TocOf(handle.get());
}

// The texts of the block libcdio has selected; libcdio hands them out in UTF-8.
CDText SelectedText(const cdtext_t* cdtext, const CdToc& toc) {
    auto get = [cdtext](cdtext_field_t field, int track) {
        const char* value = cdtext_get_const(cdtext, field, track_t(track));
        return value ? QString::fromUtf8(value) : QString();
    };
    CDText text;
    text.Title = get(CDTEXT_FIELD_TITLE, 0);
    text.Performer = get(CDTEXT_FIELD_PERFORMER, 0);
    text.Songwriter = get(CDTEXT_FIELD_SONGWRITER, 0);
    for (int n = toc.FirstTrack; n < toc.FirstTrack + toc.Tracks(); ++n)
        text.Tracks.push_back({get(CDTEXT_FIELD_TITLE, n), get(CDTEXT_FIELD_PERFORMER, n),
                               get(CDTEXT_FIELD_SONGWRITER, n)});
    while (!text.Tracks.empty() && text.Tracks.back() == CDTextTrack())
        text.Tracks.pop_back();
    return text;
}

// A disc may carry its text in up to eight languages; the first block that names anything
// is the one to show. Locked by the caller.
CDText TextOf(CdIo_t* cdio, const CdToc& toc) {
    cdtext_t* cdtext = cdio_get_cdtext(cdio);
    if (!cdtext) return {};
    if (const cdtext_lang_t* languages = cdtext_list_languages_v2(cdtext)) {
        for (int block = 0; block < 8; ++block) {
            if (languages[block] == CDTEXT_LANGUAGE_BLOCK_UNUSED) continue;
            if (!cdtext_set_language_index(cdtext, block)) continue;
            CDText text = SelectedText(cdtext, toc);
            if (text.HasNames()) return text;
        }
    }
    cdtext_set_language_index(cdtext, 0);
    return SelectedText(cdtext, toc);
}

// The reader whose paranoia callback runs: libcdio-paranoia's callback carries no pointer of
// ours, and a read calls it on the reading thread only.
thread_local SecureReads* tCounting = nullptr;

void CountParanoia(long, paranoia_cb_mode_t mode) {
    if (!tCounting) return;
    switch (mode) {
    case PARANOIA_CB_READERR:
        ++tCounting->ReReads;
        return;
    case PARANOIA_CB_FIXUP_EDGE:
    case PARANOIA_CB_FIXUP_ATOM:
    case PARANOIA_CB_FIXUP_DROPPED:
    case PARANOIA_CB_FIXUP_DUPED:
    case PARANOIA_CB_SCRATCH:
    case PARANOIA_CB_REPAIR:
        ++tCounting->Corrected;
        return;
    default:
        return;
    }
}

qint64 FloorDiv(qint64 a, qint64 b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// What names a disc among others for the gaps found on it.
std::vector<qint64> DiscKeyOf(const CdToc& toc) {
    std::vector<qint64> key = toc.Starts;
    key.push_back(toc.LeadOut);
    return key;
}

// The Q sub-channel of one sector, read with its audio (the form of READ CD that drives
// support most widely). Locked by the caller; a drive's handle only, since libcdio's MMC
// calls crash on an image's.
std::optional<QPosition> ReadQ(const CdIo_t* cdio, qint64 lsn) {
    constexpr int Bytes = CDIO_CD_FRAMESIZE_RAW + 16;
    std::uint8_t buffer[Bytes];
    if (mmc_read_cd(cdio, buffer, lsn_t(lsn), CDIO_MMC_READ_TYPE_CDDA, false, false, 0, true, false,
                    0, 2, Bytes, 1) != DRIVER_OP_SUCCESS)
        return std::nullopt;
    return ParseQPosition(buffer + CDIO_CD_FRAMESIZE_RAW);
}

// Audio sectors read plainly, where paranoia reads none: it holds its reads to the audio
// tracks, and the pregap of track 1 lies before them. A few tries, as the drive may need
// them after a seek. Locked by the caller.
bool ReadPlain(const CdIo_t* cdio, qint64 lsn, qint64 count, char* out) {
    for (int attempt = 0; attempt < 3; ++attempt)
        if (cdio_read_audio_sectors(cdio, out, lsn_t(lsn), uint32_t(count)) == DRIVER_OP_SUCCESS)
            return true;
    return false;
}

// The play thread's own handle (libcdio handles are not shared between threads), read through
// libcdio-paranoia. Every call into libcdio is made under CdioLock.
class ParanoiaSource : public SectorSource {
public:
    // Retries of a sector before paranoia gives it up and goes on.
    static constexpr int MaxRetries = 20;

    ParanoiaSource(QByteArray path, driver_id_t driver, std::shared_ptr<SecureReads> shared)
        : FPath(std::move(path)), FDriver(driver), FShared(std::move(shared)) {}
    ~ParanoiaSource() override { Close(); }

    bool Read(qint64 lsn, int count, char* buffer) override {
        std::lock_guard lock(CdioLock());
        if (!FParanoia && !OpenLocked()) return false;
        // True sample n lies at the drive's n + offset: the window read is shifted by it,
        // and takes one sector more when it does not start on a sector's edge.
        const qint64 start = lsn * SectorFrames + FShared->OffsetSamples.load();
        const qint64 first = FloorDiv(start, SectorFrames);
        const qint64 shift = start - first * SectorFrames;
        const qint64 sectors = count + (shift ? 1 : 0);
        FWindow.resize(std::size_t(sectors * SectorBytes));
        tCounting = FShared.get();
        bool ok = true;
        for (qint64 i = 0; i < sectors && ok; ++i)
            ok = SectorLocked(first + i, FWindow.data() + i * SectorBytes);
        tCounting = nullptr;
        if (!ok) return false;
        std::memcpy(buffer, FWindow.data() + shift * 4, std::size_t(count) * SectorBytes);
        FindGapsLocked(first, first + sectors);
        return true;
    }

    void Close() override {
        std::lock_guard lock(CdioLock());
        CloseLocked();
    }

private:
    bool OpenLocked() {
        FCdio = OpenCdio(FPath, FDriver);
        if (!FCdio) return false;
        const std::optional<CdToc> toc = TocOf(FCdio.get());
        if (!toc) {
            FCdio.reset();
            return false;
        }
        FToc = *toc;
        FSearched.clear();
        FAudioStart = toc->Starts.front() - cdtime::LeadIn;
        FAudioEnd = toc->LeadOut - cdtime::LeadIn;
        // An audio disc's first sectors are track 1's pregap, audio too; a mixed-mode disc's
        // are its data.
        FPlainFrom = toc->LeadingData >= 0 ? FAudioStart : 0;
        FDrive = cdio_cddap_identify_cdio(FCdio.get(), CDDA_MESSAGE_FORGETIT, nullptr);
        if (!FDrive || cdio_cddap_open(FDrive) != 0) {
            CloseLocked();
            return false;
        }
        FParanoia = cdio_paranoia_init(FDrive);
        if (!FParanoia) {
            CloseLocked();
            return false;
        }
        // Everything but giving up: a sector that cannot be read after the retries is
        // passed over, so that a scratch costs a click and not the whole copy.
        cdio_paranoia_modeset(FParanoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
        FNext = -1;
        FCached = -1;
        return true;
    }

    void CloseLocked() {
        if (FParanoia) cdio_paranoia_free(FParanoia);
        FParanoia = nullptr;
        if (FDrive) cdio_cddap_close_no_free_cdio(FDrive);
        FDrive = nullptr;
        FCdio.reset();
    }

    // One sector of the drive into `out`: silence outside the audio (the lead-in and the
    // lead-out, which an offset reaches into), the last sector again from memory, since
    // windows that do not start on an edge share one.
    bool SectorLocked(qint64 sector, char* out) {
        if (sector < FPlainFrom || sector >= FAudioEnd) {
            std::memset(out, 0, SectorBytes);
            return true;
        }
        if (sector < FAudioStart) {
            if (sector != FCached && !ReadPlain(FCdio.get(), sector, 1, FLast)) return false;
            // Paranoia's own place is left, so that its next read seeks.
            FNext = -1;
            FCached = sector;
            std::memcpy(out, FLast, SectorBytes);
            return true;
        }
        if (sector != FCached) {
            if (sector != FNext) cdio_paranoia_seek(FParanoia, int32_t(sector), SEEK_SET);
            const int16_t* data = cdio_paranoia_read_limited(FParanoia, CountParanoia, MaxRetries);
            if (!data) {
                FNext = -1;
                FCached = -1;
                return false;
            }
            std::memcpy(FLast, data, SectorBytes);
            FCached = sector;
            FNext = sector + 1;
        }
        std::memcpy(out, FLast, SectorBytes);
        return true;
    }

    // A read that has come to a track's start looks for that track's pregap in the sectors
    // before it, asking the sub-channel (a drive's only: an image's sheet has its gaps).
    void FindGapsLocked(qint64 from, qint64 to) {
        if (FDriver != DRIVER_DEVICE) return;
        const std::vector<qint64> disc = DiscKeyOf(FToc);
        const std::map<int, qint64> known = FShared->PregapStarts(disc);
        for (int n = 0; n < FToc.Tracks(); ++n) {
            if (n == 0 && FToc.LeadingData < 0) continue; // all before it is its pregap
            const qint64 start = FToc.Starts[std::size_t(n)] - cdtime::LeadIn;
            if (start < from || start - 1 >= to || FSearched.count(n + 1) || known.count(n + 1))
                continue;
            FSearched.insert(n + 1);
            const qint64 before =
                (n > 0 ? FToc.Starts[std::size_t(n) - 1] : FToc.LeadingData) - cdtime::LeadIn;
            const CdIo_t* cdio = FCdio.get();
            const qint64 gap = FindPregapStart([cdio](qint64 lsn) { return ReadQ(cdio, lsn); },
                                               FToc.FirstTrack + n, before, start);
            if (gap >= 0) FShared->SetPregapStart(disc, n + 1, gap);
            FNext = -1; // the sub-channel reads moved the drive
        }
    }

    QByteArray FPath;
    driver_id_t FDriver;
    std::shared_ptr<SecureReads> FShared;
    CdToc FToc;
    qint64 FPlainFrom = 0;   // the first sector read, plainly up to FAudioStart
    std::set<int> FSearched; // tracks whose pregap was looked for
    CdioHandle FCdio;
    cdrom_drive_t* FDrive = nullptr;
    cdrom_paranoia_t* FParanoia = nullptr;
    qint64 FAudioStart = 0;
    qint64 FAudioEnd = 0;
    qint64 FNext = -1;   // the sector paranoia reads next without a seek
    qint64 FCached = -1; // the sector in FLast
    char FLast[SectorBytes];
    std::vector<char> FWindow;
};

void PostNotice(const QPointer<CDAudioDevice>& device, CDNotify result) {
    if (!device) return;
    QMetaObject::invokeMethod(
        device.data(),
        [device, result] {
            if (device) emit device->Notify(result);
        },
        Qt::QueuedConnection);
}

// Analog play: the drive plays through its own audio output. It says nothing when a range
// is over, so its sub-channel is asked about four times a second.
class AnalogPlayer {
public:
    explicit AnalogPlayer(Drive& drive) : FDrive(drive) {
        FPoll.setInterval(250);
        QObject::connect(&FPoll, &QTimer::timeout, &FPoll, [this] { Poll(); });
    }

    int Play(qint64 from, qint64 to, CDAudioDevice* owner, bool notify) {
        msf_t start = ToMsf(from);
        msf_t end = ToMsf(to);
        int code;
        {
            std::lock_guard lock(CdioLock());
            CdIo_t* cdio = FDrive.Control();
            code = cdio ? cdio_audio_play_msf(cdio, &start, &end) : DRIVER_OP_ERROR;
        }
        if (FActive) End(CDNotify::Superseded);
        if (code != DRIVER_OP_SUCCESS) return ErrorFromDriver(code);
        FActive = true;
        FOwner = owner;
        FNotify = notify;
        FEnd = to;
        FPoll.start();
        return cdeNone;
    }

    int Stop(bool notify) {
        int code = DRIVER_OP_SUCCESS;
        CDMode mode = CDMode::Stopped;
        if (FActive || (Mode(mode) == cdeNone && mode != CDMode::Stopped)) {
            std::lock_guard lock(CdioLock());
            CdIo_t* cdio = FDrive.Control();
            code = cdio ? cdio_audio_stop(cdio) : DRIVER_OP_ERROR;
        }
        if (FActive) {
            if (!notify) FNotify = false;
            End(CDNotify::Aborted);
        }
        return ErrorFromDriver(code);
    }

    CDAudioDevice* Owner() const { return FActive ? FOwner.data() : nullptr; }
    QString Failure() const { return FFailure; }

    int Mode(CDMode& mode) {
        cdio_subchannel_t sub{};
        const int code = ReadSubchannel(sub);
        if (code == cdeNone) mode = ModeFromAudioStatus(sub.audio_status);
        return code;
    }

    int Position(qint64& lba) {
        cdio_subchannel_t sub{};
        const int code = ReadSubchannel(sub);
        if (code == cdeNone) lba = FromMsf(sub.abs_addr);
        return code;
    }

private:
    int ReadSubchannel(cdio_subchannel_t& sub) {
        std::lock_guard lock(CdioLock());
        CdIo_t* cdio = FDrive.Control();
        return ErrorFromDriver(cdio ? cdio_audio_read_subchannel(cdio, &sub) : DRIVER_OP_ERROR);
    }

    void Poll() {
        cdio_subchannel_t sub{};
        if (ReadSubchannel(sub) != cdeNone) {
            FFailure = QStringLiteral("the drive no longer answers");
            End(CDNotify::Failure); // the disc went, or the drive
            return;
        }
        switch (AnalogProgressOf(sub.audio_status, FromMsf(sub.abs_addr), FEnd)) {
        case AnalogProgress::Running:
            return;
        case AnalogProgress::Ended:
            End(CDNotify::Successful);
            return;
        case AnalogProgress::Failed:
            FFailure = QStringLiteral("the drive reported an error while playing");
            End(CDNotify::Failure);
            return;
        }
    }

    void End(CDNotify result) {
        FPoll.stop();
        FActive = false;
        if (FNotify) PostNotice(FOwner, result);
        FOwner.clear();
    }

    Drive& FDrive;
    QTimer FPoll;
    bool FActive = false;
    QPointer<CDAudioDevice> FOwner;
    bool FNotify = false;
    qint64 FEnd = 0;
    QString FFailure;
};

// The device on the first drive, shared by its open handles. GUI thread only.
class CdioDeviceState {
public:
    CdioDeviceState(std::shared_ptr<Drive> drive, CDLine& line, bool analog,
                    SoundOutputMaker makeOutput)
        : FDrive(std::move(drive)), FLine(line), FAnalog(analog),
          FMakeOutput(std::move(makeOutput)), FAnalogPlayer(*FDrive) {}

    Drive& TheDrive() { return *FDrive; }
    bool FExclusiveOpen = false;

    // The program sets the time format before it reads the table and before it plays: the
    // table is read from the disc afresh after it.
    void Forget() { FToc.reset(); }

    // CD-Text comes from the disc's lead-in, which takes a drive a while to read: it is kept
    // for as long as the disc's table stays the same.
    int Text(CDText& text) {
        int error = cdeNone;
        const CdToc* toc = Table(error);
        if (!toc) return error;
        if (!FText || FText->first != *toc) {
            std::lock_guard lock(CdioLock());
            const CdioHandle handle = OpenCdio(FDrive->Path(), FDrive->Driver());
            if (!handle) return cdeNotReady;
            FText.emplace(*toc, TextOf(handle.get(), *toc));
        }
        text = FText->second;
        return cdeNone;
    }

    const CdToc* Table(int& error) {
        if (!FToc) {
            const MediaSample sample = FDrive->Sample();
            if (!sample.Medium || sample.Tray == 1) {
                error = cdeNotReady;
                return nullptr;
            }
            FToc = ReadToc(FDrive->Path(), FDrive->Driver());
        }
        if (!FToc) error = cdeNotReady;
        return FToc ? &*FToc : nullptr;
    }

    int Mode(CDMode& mode) {
        const MediaSample sample = FDrive->Sample();
        if (sample.Tray == 1) {
            mode = CDMode::Open;
            return cdeNone;
        }
        if (!sample.Medium) {
            Forget();
            mode = CDMode::NotReady;
            return cdeNone;
        }
        if (FAnalog) return FAnalogPlayer.Mode(mode);
        mode = FEngine && FEngine->Playing() ? CDMode::Playing : CDMode::Stopped;
        return cdeNone;
    }

    int Position(qint64& ms) {
        qint64 lba = cdtime::LeadIn;
        if (FAnalog) {
            const int error = FAnalogPlayer.Position(lba);
            if (error != cdeNone) return error;
        } else if (FEngine) {
            lba = FEngine->Position() + cdtime::LeadIn;
        } else if (FToc) {
            lba = FToc->Starts.front();
        }
        ms = cdtime::FramesToMs(lba);
        return cdeNone;
    }

    int Play(qint64 fromMs, qint64 toMs, bool notify, CDAudioDevice* owner, bool fast) {
        const MediaSample sample = FDrive->Sample();
        if (!sample.Medium || sample.Tray == 1) {
            Forget();
            return cdeNotReady;
        }
        int error = cdeNone;
        const CdToc* toc = Table(error);
        if (!toc) return error;
        const qint64 from = cdtime::MsToFrames(fromMs);
        const qint64 to = std::min(cdtime::MsToFrames(toMs), toc->LeadOut);
        // An audio disc plays from its first sector, track 1's pregap; a mixed-mode disc's
        // first sectors are data.
        const qint64 first = toc->LeadingData >= 0 ? toc->Starts.front() : cdtime::LeadIn;
        if (fromMs < 0 || toMs < fromMs || from < first || from >= toc->LeadOut)
            return cdeOutOfRange;
        if (FAnalog) return FAnalogPlayer.Play(from, to, owner, notify);

        PlayEngine::Notice notice;
        if (notify) notice = [owner](CDNotify result) { emit owner->Notify(result); };
        Engine().Play(from - cdtime::LeadIn, to - cdtime::LeadIn, toc->LeadOut - cdtime::LeadIn,
                      owner, std::move(notice), fast);
        return cdeNone;
    }

    int Pregaps(std::vector<qint64>& sectors) {
        sectors.clear();
        int error = cdeNone;
        const CdToc* toc = Table(error);
        if (!toc) return error;
        const bool audioFirst = toc->LeadingData < 0;
        auto startOf = [toc](int n) { return toc->Starts[std::size_t(n)] - cdtime::LeadIn; };
        if (FDrive->Image()) {
            // libcdio's image driver takes the gaps from the sheet; its sub-channel query
            // does not work on an image.
            std::lock_guard lock(CdioLock());
            CdIo_t* cdio = FDrive->Control();
            if (!cdio) return cdeNotReady;
            for (int n = 0; n < toc->Tracks(); ++n) {
                const lsn_t gap = cdio_get_track_pregap_lsn(cdio, track_t(toc->FirstTrack + n));
                sectors.push_back(n == 0 && audioFirst                          ? startOf(0)
                                  : gap == CDIO_INVALID_LSN || gap > startOf(n) ? 0
                                                                                : startOf(n) - gap);
            }
            return cdeNone;
        }
        const std::map<int, qint64> found = FReads->PregapStarts(DiscKeyOf(*toc));
        for (int n = 0; n < toc->Tracks(); ++n) {
            const auto gap = found.find(n + 1);
            sectors.push_back(n == 0 && audioFirst ? startOf(0)
                              : gap == found.end() ? -1
                                                   : startOf(n) - gap->second);
        }
        return cdeNone;
    }

    // Sectors straight from the drive, shifted by its read offset as the secure reader's are;
    // what lies outside the disc's audio reads as silence.
    int ReadAudio(qint64 lsn, qint64 count, char* buffer) {
        int error = cdeNone;
        const CdToc* toc = Table(error);
        if (!toc) return error;
        const qint64 end = toc->LeadOut - cdtime::LeadIn;
        if (lsn < 0 || count < 0 || lsn > end - count) return cdeOutOfRange;
        const qint64 begin = toc->LeadingData >= 0 ? toc->Starts.front() - cdtime::LeadIn : 0;
        constexpr qint64 Frames = SectorSource::SectorFrames;
        const qint64 startFrame = lsn * Frames + FReads->OffsetSamples.load();
        const qint64 first = FloorDiv(startFrame, Frames);
        const qint64 shift = startFrame - first * Frames;
        const qint64 sectors = count + (shift ? 1 : 0);
        std::vector<char> window(std::size_t(sectors) * SectorSource::SectorBytes, '\0');
        std::lock_guard lock(CdioLock());
        CdIo_t* cdio = FDrive->Control();
        if (!cdio) return cdeNotReady;
        // The drive's own reads, a transfer's worth at a time, inside the audio.
        const qint64 from = std::max(first, begin);
        const qint64 to = std::min(first + sectors, end);
        for (qint64 at = from; at < to;) {
            const qint64 n = std::min<qint64>(to - at, 26);
            if (!ReadPlain(cdio, at, n, window.data() + (at - first) * SectorSource::SectorBytes))
                return cdeReadFailed;
            at += n;
        }
        std::memcpy(buffer, window.data() + shift * 4,
                    std::size_t(count) * SectorSource::SectorBytes);
        return cdeNone;
    }

    void SetReadOffset(int samples) { FReads->OffsetSamples = samples; }
    // A reader beside the play's own, at the same offset; what it reads counts apart, so the
    // copy log's counts stay the copy's.
    std::unique_ptr<SectorSource> Reader() {
        auto reads = std::make_shared<SecureReads>();
        reads->OffsetSamples = FReads->OffsetSamples.load();
        return std::make_unique<ParanoiaSource>(FDrive->Path(), FDrive->Driver(), reads);
    }
    QString SourceText() {
        const QString drive = FDrive->Describe();
        if (FAnalog) return drive + QStringLiteral(", played through its audio output");
        return drive + QStringLiteral(", read offset %1%2 samples, secure reads (paranoia)")
                           .arg(FReads->OffsetSamples > 0 ? QStringLiteral("+") : QString())
                           .arg(FReads->OffsetSamples.load());
    }
    CDAudioDevice::ReadCounts ReadStats() const {
        return {FReads->ReReads.load(), FReads->Corrected.load()};
    }

    QString PlayFailure() const {
        if (FAnalog) return FAnalogPlayer.Failure();
        return FEngine ? FEngine->Failure() : QString();
    }

    int Stop(bool notify = true) {
        if (FAnalog) return FAnalogPlayer.Stop(notify);
        if (FEngine) FEngine->Stop(notify);
        return cdeNone;
    }

    // A handle goes: a digital play of its own cannot go on without it.
    void Release(CDAudioDevice* device) {
        if (FEngine && FEngine->Owner() == device) FEngine->Stop(false);
    }

    int SetDoor(bool open) {
        // The drive stops playing when its tray moves; say so to the play that ran.
        if (open) Stop();
        Forget();
        std::lock_guard lock(CdioLock());
        FDrive->CloseControl();
        if (open) return ErrorFromDriver(cdio_eject_media_drive(FDrive->Path().constData()));
        driver_id_t driver = DRIVER_DEVICE;
        return ErrorFromDriver(cdio_close_tray(FDrive->Path().constData(), &driver));
    }

private:
    PlayEngine& Engine() {
        if (!FEngine) {
            QString why;
            std::unique_ptr<SoundOutput> output =
                FMakeOutput ? FMakeOutput() : OpenSoundCardOutput(&why);
            if (!output) {
                qCDebug(lcCdio) << "Digital CD play without sound:" << why;
                output = CreateClockOutput();
            }
            FEngine = std::make_unique<PlayEngine>(
                std::make_unique<ParanoiaSource>(FDrive->Path(), FDrive->Driver(), FReads),
                std::move(output), FLine);
        }
        return *FEngine;
    }

    std::shared_ptr<Drive> FDrive;
    CDLine& FLine;
    bool FAnalog;
    SoundOutputMaker FMakeOutput;
    std::optional<CdToc> FToc;
    std::optional<std::pair<CdToc, CDText>> FText;
    std::unique_ptr<PlayEngine> FEngine;
    AnalogPlayer FAnalogPlayer;
    std::shared_ptr<SecureReads> FReads = std::make_shared<SecureReads>();
};

class CdioDevice : public CDAudioDevice {
public:
    CdioDevice(std::shared_ptr<CdioDeviceState> state, bool shareable)
        : FState(std::move(state)), FExclusive(!shareable) {
        if (FExclusive) FState->FExclusiveOpen = true;
    }

    ~CdioDevice() override {
        FState->Release(this);
        if (FExclusive) FState->FExclusiveOpen = false;
    }

    int SetTimeFormatMs() override {
        FState->Forget();
        return cdeNone;
    }

    int NumberOfTracks(int& tracks) override {
        int error = cdeNone;
        const CdToc* toc = FState->Table(error);
        if (toc) tracks = toc->Tracks();
        return error;
    }

    int TrackStart(int track, qint64& ms) override {
        int error = cdeNone;
        const CdToc* toc = FState->Table(error);
        if (!toc) return error;
        if (track < 1 || track > toc->Tracks()) return cdeBadTrack;
        ms = toc->StartMs(track);
        return cdeNone;
    }

    int TrackLength(int track, qint64& ms) override {
        int error = cdeNone;
        const CdToc* toc = FState->Table(error);
        if (!toc) return error;
        if (track < 1 || track > toc->Tracks()) return cdeBadTrack;
        ms = toc->LengthMs(track);
        return cdeNone;
    }

    int Mode(CDMode& mode) override { return FState->Mode(mode); }
    int Position(qint64& ms) override { return FState->Position(ms); }
    void SetFastPlay(bool fast) override { FFast = fast; }

    int Play(qint64 fromMs, qint64 toMs, bool notify) override {
        return FState->Play(fromMs, toMs, notify, this, FFast);
    }
    int Stop() override { return FState->Stop(); }
    int SetDoor(bool open) override { return FState->SetDoor(open); }
    QString PlayFailure() const override { return FState->PlayFailure(); }

    int TableOfContents(DiscToc& toc) override {
        int error = cdeNone;
        const CdToc* table = FState->Table(error);
        if (table) toc = table->Sectors();
        return error;
    }

    int ReadText(CDText& text) override { return FState->Text(text); }
    int Pregaps(std::vector<qint64>& sectors) override { return FState->Pregaps(sectors); }
    int ReadAudio(qint64 lsn, qint64 count, char* buffer) override {
        return FState->ReadAudio(lsn, count, buffer);
    }
    QString SourceText() const override { return FState->SourceText(); }
    void SetReadOffset(int samples) override { FState->SetReadOffset(samples); }
    ReadCounts ReadStats() const override { return FState->ReadStats(); }

private:
    std::shared_ptr<CdioDeviceState> FState;
    bool FExclusive;
    bool FFast = false;
};

class CdioCDAudio : public CDAudio {
public:
    CdioCDAudio(const std::vector<QByteArray>& paths, CDLine& line, bool analog,
                driver_id_t driver = DRIVER_DEVICE, SoundOutputMaker makeOutput = {}) {
        for (const QByteArray& path : paths)
            FDrives.push_back({std::make_shared<Drive>(path, driver), {}});
        FDevice = std::make_shared<CdioDeviceState>(FDrives.front().TheDrive, line, analog,
                                                    std::move(makeOutput));
        // Where things stand at start-up is no change.
        for (Watched& watched : FDrives)
            watched.Watch.Feed(watched.TheDrive->Sample());
        FPoll.setInterval(500);
        QObject::connect(&FPoll, &QTimer::timeout, this, &CdioCDAudio::Poll);
        FPoll.start();
    }

    std::unique_ptr<CDAudioDevice> Open(bool shareable, int& error) override {
        error = cdeNone;
        if (!shareable && FDevice->FExclusiveOpen) {
            error = cdeDeviceInUse;
            return nullptr;
        }
        error = CheckAccess(FDevice->TheDrive().Path());
        if (error != cdeNone) return nullptr;
        {
            std::lock_guard lock(CdioLock());
            if (!FDevice->TheDrive().Control()) error = cdeHardware;
        }
        if (error != cdeNone) return nullptr;
        return std::make_unique<CdioDevice>(FDevice, shareable);
    }

    bool IsCDDrive(QChar letter) override { return Index(letter) >= 0; }

    std::unique_ptr<SectorSource> OpenSectorReader() override {
        const MediaSample sample = FDevice->TheDrive().Sample();
        if (!sample.Medium || sample.Tray == 1) return nullptr;
        return FDevice->Reader();
    }

    bool MediumPresent(QChar letter) override {
        const int index = Index(letter);
        if (index < 0) return false;
        const MediaSample sample = FDrives[std::size_t(index)].TheDrive->Sample();
        return sample.Medium && sample.Tray != 1;
    }

private:
    struct Watched {
        std::shared_ptr<Drive> TheDrive;
        MediaWatch Watch;
    };

    int Index(QChar letter) const {
        const int index = letter.toUpper().unicode() - u'A';
        return index >= 0 && index < int(FDrives.size()) ? index : -1;
    }

    void Poll() {
        for (std::size_t i = 0; i < FDrives.size(); ++i) {
            const QChar letter(char16_t(u'A' + i));
            switch (FDrives[i].Watch.Feed(FDrives[i].TheDrive->Sample())) {
            case MediaWatch::Change::None:
                break;
            case MediaWatch::Change::Arrived:
                if (i == 0) FDevice->Forget();
                emit MediumArrived(letter);
                break;
            case MediaWatch::Change::Removed:
                if (i == 0) FDevice->Forget();
                emit MediumRemoved(letter);
                break;
            }
        }
    }

    std::vector<Watched> FDrives;
    std::shared_ptr<CdioDeviceState> FDevice;
    QTimer FPoll;
};

// The drives libcdio lists, each once: /dev/cdrom and the node it links to are one drive.
std::vector<QByteArray> ListDrives() {
    std::vector<QByteArray> paths;
    std::vector<dev_t> seen;
    std::lock_guard lock(CdioLock());
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    if (!devices) return paths;
    for (char** device = devices; *device && paths.size() < 26; ++device) {
        struct stat info {};
        if (::stat(*device, &info) == 0 && S_ISBLK(info.st_mode)) {
            if (std::find(seen.begin(), seen.end(), info.st_rdev) != seen.end()) continue;
            seen.push_back(info.st_rdev);
        }
        paths.emplace_back(*device);
    }
    cdio_free_device_list(devices);
    return paths;
}

} // namespace

std::optional<CDText> ReadCdioText(const QByteArray& source, bool image) {
    cdio_log_set_handler(LogToCategory);
    std::lock_guard lock(CdioLock());
    const CdioHandle handle(cdio_open(source.constData(), image ? DRIVER_BINCUE : DRIVER_DEVICE));
    if (!handle) return std::nullopt;
    const std::optional<CdToc> toc = TocOf(handle.get());
    if (!toc) return std::nullopt;
    return TextOf(handle.get(), *toc);
}

std::unique_ptr<CDAudio> CreateCdioImageCDAudio(const QString& cuePath, CDLine& line, QString* why,
                                                SoundOutputMaker output) {
    cdio_log_set_handler(LogToCategory);
    const QByteArray path = QFile::encodeName(cuePath);
    {
        std::lock_guard lock(CdioLock());
        if (!OpenCdio(path, DRIVER_BINCUE)) {
            if (why) *why = QStringLiteral("libcdio cannot open the disc image ") + cuePath;
            return nullptr;
        }
    }
    return std::make_unique<CdioCDAudio>(std::vector<QByteArray>{path}, line, false, DRIVER_BINCUE,
                                         std::move(output));
}

std::unique_ptr<SectorSource> CreateParanoiaSource(const QByteArray& source, bool image,
                                                   std::shared_ptr<SecureReads> shared) {
    cdio_log_set_handler(LogToCategory);
    return std::make_unique<ParanoiaSource>(source, image ? DRIVER_BINCUE : DRIVER_DEVICE,
                                            std::move(shared));
}

namespace {

bool AnalogPlay() {
    return qEnvironmentVariable("CORVELLE_CD_PLAY").compare(u"analog", Qt::CaseInsensitive) == 0;
}

} // namespace

std::unique_ptr<CDAudio> CreateCdioCDAudio(CDLine& line, QString* why) {
    cdio_log_set_handler(LogToCategory);
    const std::vector<QByteArray> paths = ListDrives();
    if (paths.empty()) {
        if (why) *why = QStringLiteral("No CD drive was found.");
        return nullptr;
    }
    return std::make_unique<CdioCDAudio>(paths, line, AnalogPlay());
}

std::unique_ptr<CDAudio> CreateCdioDriveCDAudio(CDLine& line, const QString& device, QString* why) {
    cdio_log_set_handler(LogToCategory);
    const QByteArray path = QFile::encodeName(device);
    struct stat info {};
    if (device.isEmpty() || ::stat(path.constData(), &info) != 0) {
        if (why) *why = QStringLiteral("%1: %2").arg(device, qt_error_string(errno));
        return nullptr;
    }
    return std::make_unique<CdioCDAudio>(std::vector<QByteArray>{path}, line, AnalogPlay());
}

} // namespace platform
