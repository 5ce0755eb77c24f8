#pragma once

// The virtual CD drive: a tray, perhaps a disc image in it, and a drive that plays one range
// at a time on the simulated clock into the CD line, exactly as a real drive with an audio
// cable would. A fast play reads the image on a thread of its own instead, as fast as the
// line's listeners take the audio, and needs no clock. Its test controls stand for a person at the
// drive; the program cannot reach them.

#include <memory>

#include "platform/CDAudio.h"
#include "platform/CDLine.h"
#include "platform/DiscDrive.h"
#include "platform/DiscImage.h"
#include "platform/SimClock.h"

namespace platform {

class VirtualDrive : public DiscDrive {
public:
    VirtualDrive(SimClock& clock, CDLine& line);
    ~VirtualDrive() override;

    std::unique_ptr<CDAudioDevice> Open(bool shareable, int& error) override;
    bool IsCDDrive(QChar letter) override;
    bool MediumPresent(QChar letter) override;
    // The disc in the closed tray, read beside the plays.
    std::unique_ptr<SectorSource> OpenSectorReader() override;

    static constexpr QChar Letter = QChar(u'A');

    // The disc in the closed tray when the machine starts: no notice.
    void Load(std::unique_ptr<DiscImage> disc) override;
    // The drive's own eject button: an open tray closes, a closed one opens (a play stops
    // and a removal notice follows when a disc was in).
    void PressEject();
    // A person pushes the open tray in: an arrival notice follows when a disc is in it.
    void CloseTrayByHand();
    // Puts a disc into the open tray (false, the disc dropped, when the tray is closed or
    // holds one), or takes the one there out (nothing from a closed tray).
    bool PutDisc(std::unique_ptr<DiscImage> disc);
    std::unique_ptr<DiscImage> TakeDisc();

    // Every open of the device fails with `error` (cdeNone: opens work again), as for a user
    // without rights on the drive.
    void RefuseOpens(int error);

    bool TrayOpen() const;
    bool HasDisc() const;
    bool Playing() const;
    // Sample frames of the current play still to come.
    qint64 FramesLeft() const;

private:
    class Device;
    struct State;
    std::unique_ptr<State> FState;
};

} // namespace platform
