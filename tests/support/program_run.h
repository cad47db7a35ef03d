#pragma once
// The program (or a copy of it) run to its end as a process of its own, as
// an admin or a script runs it.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

struct TProgramRun {
    int ExitCode = -1; // -1: did not end normally
    std::string Out;
    std::string Err;
};

// Runs Exe with Args in Environment, Input on its standard input. One that has
// not ended within a minute is killed, and the test fails.
TProgramRun
RunToEnd(const QStringList& args,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
         const std::string& input = {}, const QString& exe = QStringLiteral(KOVRIN_ROBOT_EXE));
