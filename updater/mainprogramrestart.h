#pragma once

#include <functional>

namespace update {

// Restarts nimbra once at the end of an updater run, whichever way the run ends: after the last
// package, at a failure, at the deadline, at a termination signal, or when the user quits (the
// run's window is then destroyed without having restarted it). nimbra quit for the update: every
// end of the run brings it back, and none brings it twice.
class MainProgramRestart
{
public:
    explicit MainProgramRestart(std::function<void()> restart);
    ~MainProgramRestart();
    MainProgramRestart(const MainProgramRestart&) = delete;
    MainProgramRestart& operator=(const MainProgramRestart&) = delete;

    // Restarts nimbra unless this run has already done so.
    void run();
    bool hasRun() const { return done; }

private:
    std::function<void()> restart;
    bool done = false;
};

} // namespace update
