// Quitting while requests wait on their host-name lookup, in a probe program run over and over:
// nothing of the network may outlive the application object, nor speak after it has gone.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include "support/QtWait.h"

namespace gridmoor::net {
namespace {

TEST(ShutdownTest, QuittingDuringALookupLeavesNothingBehind) {
    testing::ensureCoreApplication();
    // Qt's own lookups, left running, crashed the probe now and then as it exited, and printed
    // teardown warnings more often; under the sanitizers nearly every run failed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString sanitizer = environment.value("LSAN_OPTIONS");
    environment.insert("LSAN_OPTIONS",
                       sanitizer + (sanitizer.isEmpty() ? "" : ":") + "print_suppressions=0");
    for (int run = 0; run < 10; ++run) {
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(GRIDMOOR_QUIT_PROBE), {QStringLiteral("30")});
        ASSERT_TRUE(probe.waitForFinished(60'000)) << "run " << run;
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << "run " << run;
        EXPECT_EQ(probe.exitCode(), 0) << "run " << run;
        EXPECT_EQ(probe.readAll().toStdString(), "") << "run " << run;
    }
}

}  // namespace
}  // namespace gridmoor::net
