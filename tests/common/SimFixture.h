#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/SimPlatform.h"

// A test on the simulated platform, with its settings in a temporary folder.
class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FSim = &platform::InstallSimPlatform(FDir.path(), Scale());
    }
    void TearDown() override { platform::Platform::Uninstall(); }
    virtual double Scale() const { return 1.0; }

    platform::SimPlatform& Sim() { return *FSim; }
    QString Folder() const { return FDir.path(); }

private:
    QTemporaryDir FDir;
    platform::SimPlatform* FSim = nullptr;
};
