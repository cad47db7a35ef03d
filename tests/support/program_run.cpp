#include "support/program_run.h"

#include <QProcess>
#include <gtest/gtest.h>

TProgramRun RunToEnd(const QStringList& args, const QProcessEnvironment& environment,
                     const std::string& input, const QString& exe) {
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(exe, args);
    p.write(input.data(), static_cast<qint64>(input.size()));
    p.closeWriteChannel();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << exe.toStdString() << " " << args.join(' ').toStdString() << " did not end";
        return {};
    }
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}
