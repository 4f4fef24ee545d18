// A test fixture with a simulated desktop, a manual clock and private XDG folders.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "platform/sim/ManualClock.h"
#include "platform/sim/SimDesktop.h"

namespace gridmoor::test {

class SimFixture : public ::testing::Test {
  protected:
    SimFixture();
    ~SimFixture() override;

    // A 1440x900 main display whose top 25 points are taken by a panel.
    void addMainScreen();
    QString dataPath(const QString& name) const;
    QByteArray readData(const QString& name) const;
    void writeData(const QString& name, const QByteArray& bytes) const;
    bool dataExists(const QString& name) const;

    SimDesktop desk;
    ManualClock clock;
    std::unique_ptr<QTemporaryDir> home;
};

}  // namespace gridmoor::test
