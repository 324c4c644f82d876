// A program that dials and stays online until it is killed: the test of what a killed program
// leaves behind runs it. Usage: dialup_crash_helper <configuration folder> <entry> <number>
#include "core/TimeSource.h"
#include "platform/credentials/FakeCredentialStore.h"
#include "platform/dialup/LinuxDialupLink.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    FakeCredentialStore credentials;
    TimeSource time;
    LinuxDialupLink link(LinuxDialupDirectory(args[1]), credentials, time);
    QObject::connect(&link, &DialupLink::progress, &app, [](int state, int error) {
        std::printf("progress %d %d\n", state, error);
        std::fflush(stdout);
    });
    if (link.dial(args[2], args[3], {}, {}) != 0)
        return 1;
    return app.exec();
}
