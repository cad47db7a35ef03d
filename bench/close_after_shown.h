#pragma once
// Ends a start-up benchmark's run by itself: closes the first window that
// Matches, the normal way (as the operator would), a set time after it was
// shown. Lives in the benchmark programs only, never in the shipped one.

#include <QObject>
#include <functional>

class QWidget;

class TCloseAfterShown : public QObject {
  public:
    // Watches every object of the application until the window is shown.
    TCloseAfterShown(std::function<bool(QWidget* window)> matches, int ms);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::function<bool(QWidget*)> matches_;
    int ms_;
};

// The milliseconds of a benchmark program's first argument; exits with a
// usage line naming Usage when it is missing or not a whole number.
int IdleMsArgument(int argc, char** argv, const char* usage);
