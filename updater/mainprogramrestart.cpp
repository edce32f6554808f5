/*
 * Calls the restart function at most once: on the first run(), or from the destructor if run()
 * never came.
 */
#include "mainprogramrestart.h"

#include <utility>

namespace update {

MainProgramRestart::MainProgramRestart(std::function<void()> restart)
    : restart(std::move(restart))
{ }

MainProgramRestart::~MainProgramRestart()
{
    run();
}

void MainProgramRestart::run()
{
    if (done)
        return;
    done = true;
    restart();
}

} // namespace update
