/*
 * Tells the main page of each change in the push connection's liveness, holding changes back until
 * the page has loaded and then telling it only of a live connection.
 */
#include "connectionnotice.h"

#include "pagescripts.h"

#include <QString>

#include <utility>

ConnectionNotice::ConnectionNotice(std::function<void(const QString&)> runScript)
    : runScript(std::move(runScript))
{ }

void ConnectionNotice::liveChanged(bool now)
{
    if (now == live)
        return;
    live = now;
    if (loaded)
        runScript(pagescripts::connectionScript(live));
}

void ConnectionNotice::pageLoaded()
{
    loaded = true;
    if (live)
        runScript(pagescripts::connectionScript(true));
}
