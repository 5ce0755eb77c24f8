#include "app/PlanOfWindows.h"

#include <QCheckBox>

#include "app/dmDataModule.h"
#include "app/dmMain.h"
#include "cassette/dmCass.h"
#include "cd/dmCD.h"
#include "compressed/dmCompress.h"
#include "files/dmFiles.h"
#include "realaudio/RealAudioOutput.h"
#include "realaudio/dmReal.h"
#include "run/CopyRun.h"
#include "wave/dmWave.h"
#include "widgets/SortGrid.h"

run::TPlan PlanOfWindows() {
    run::TPlan plan;
    bool ready = false;
    if (dmData->FromFiles()) {
        // The files as they are now: one deleted since it was listed is passed over, and the
        // tape is planned without it.
        if (frmFiles->Recheck() && frmCass) frmCass->Rebuild();
        plan.Source = run::TPlan::TSource::Files;
        plan.Files = frmFiles->RunRows();
        for (int n = 1; n <= int(plan.Files.size()); ++n)
            plan.Names << frmFiles->TrackName(n);
        plan.TotalTracks = int(plan.Files.size());
        ready = !plan.Files.empty();
    } else {
        const TCDStatus s = dmData->CD->Status();
        ready = s == csReady || s == csPlaying || s == csPaused;
        if (frmCD)
            for (int row = 1; row < frmCD->gridCD->RowCount(); ++row)
                plan.Names << frmCD->TrackName(row);
        if (frmCD) plan.Album = frmCD->Album();
        plan.TotalTracks = ready ? dmData->CD->TotalTracks() : 0;
    }

    if (frmMain->cbDestWave->isChecked() && frmWave) {
        const TRecorder* recorder = dmData->Wave->Recorder();
        plan.Wave = run::TWavePlan{
            frmWave->OutputFolder(),
            {recorder->BitsPerSample(), recorder->Channels(), recorder->SampleRate()}};
    }
    if (frmMain->cbDestCompressed->isChecked() && frmCompress)
        plan.Compressed = run::TCompressedPlan{frmCompress->Format(), frmCompress->Quality(),
                                               frmCompress->Pattern(), frmCompress->OutputFolder(),
                                               frmCompress->ReplayGain()};
    if (frmMain->cbDestRA->isChecked() && frmRA) {
        plan.RealAudio = realaudio::RealAudioPlanOf(*dmData->RA);
        plan.RealAudio->Folder = frmRA->OutputFolder();
    }
    if (frmMain->cbDestCass->isChecked() && frmCass)
        plan.Cassette = run::TCassettePlan{frmCass->Plan(), frmCass->Spacing()};

    // A tape's run goes side by side; without a disc there is nothing to put on it.
    plan.Order = ready && plan.Cassette
                     ? cassette::CassetteTrackList(plan.Cassette->Plan, plan.Records())
                     : WantedTracks(ready, plan.Names, plan.TotalTracks);
    plan.Fast = dmData->FastCopy();
    plan.ReadOffset = dmData->ReadOffset();
    plan.DisableScreenSaver = dmData->DisableScreenSaver();
    plan.LogFolder = run::LogFolderOf(plan);
    return plan;
}

QString FilesFolderOfWindows() {
    if (!frmMain) return {};
    if (frmMain->cbDestWave->isChecked() && frmWave) return frmWave->OutputFolder();
    if (frmMain->cbDestRA->isChecked() && frmRA) return frmRA->OutputFolder();
    return frmCompress ? frmCompress->OutputFolder() : QString();
}
