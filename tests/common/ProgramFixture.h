#pragma once

#include <QTest>

#include "app/Application.h"
#include "common/SimFixture.h"

// The whole program started in this process on the simulated platform, at a time scale
// that makes the splash waits short.
class ProgramTest : public SimTest {
protected:
    double Scale() const override { return 1000.0; }

    void StartProgram() {
        FProgram = std::make_unique<TApplication>();
        ASSERT_TRUE(FProgram->Start());
    }
    // Closes the control panel as the user would and waits for the program to end.
    void EndProgram() {
        ASSERT_TRUE(FProgram);
        if (!FProgram->Terminated()) CloseMainWindow();
        ASSERT_TRUE(QTest::qWaitFor([this] { return FProgram->Terminated(); }, 5000));
        FProgram->Finish();
    }
    void Restart() {
        EndProgram();
        StartProgram();
    }
    void TearDown() override {
        FProgram.reset();
        SimTest::TearDown();
    }
    virtual void CloseMainWindow();

    TApplication& Program() { return *FProgram; }

private:
    std::unique_ptr<TApplication> FProgram;
};

#include "app/dmMain.h"

inline void ProgramTest::CloseMainWindow() {
    frmMain->close();
}
